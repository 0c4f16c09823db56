#ifndef AUDIO_SAMPLE_MANAGER_H
#define AUDIO_SAMPLE_MANAGER_H

#include "types/typedefs.h"

typedef int AudioSampleID;

enum {
	AUDIO_SAMPLE_INVALID_ID = -1
};

enum AudioSampleFormat {
	AUDIO_SAMPLE_FORMAT_PCM8 = 0, // signed bytes
	AUDIO_SAMPLE_FORMAT_PCM16 = 1 // signed little-endian 16-bit values
};

// The process-wide store of PCM samples. The audio server makes one at
// set-up and it is reached through get_singleton(). Sample data is
// interleaved by channel.
class AudioSampleManager {
	static AudioSampleManager *singleton;
	AudioSampleManager *replaced;

public:
	static AudioSampleManager *get_singleton();

	// A new sample of p_len frames with zeroed data, or
	// AUDIO_SAMPLE_INVALID_ID when p_len is not positive or the store is full.
	virtual AudioSampleID sample_create(AudioSampleFormat p_format, bool p_stereo, int p_len) = 0;
	// Copies the whole sample (frames x channels x bytes per value) from
	// p_data.
	virtual void sample_set_data(AudioSampleID p_id, const void *p_data) = 0;
	virtual void sample_free(AudioSampleID p_id) = 0;
	// Playback rate in hertz, 1 to 0xFFFFFE.
	virtual void sample_set_mix_rate(AudioSampleID p_id, int p_rate) = 0;

	AudioSampleManager();
	virtual ~AudioSampleManager();
};

#endif
