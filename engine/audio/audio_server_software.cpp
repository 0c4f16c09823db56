#include "audio/audio_server_software.h"

#include <cstring>

void AudioServerSoftware::mix(int p_rate, Sint32 *p_buffer, int p_frames) {
	memset(p_buffer, 0, sizeof(Sint32) * 2 * p_frames);
}

AudioServerSoftware::AudioServerSoftware(int p_sample_memory) {
}
