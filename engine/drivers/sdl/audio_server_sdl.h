#ifndef AUDIO_SERVER_SDL_H
#define AUDIO_SERVER_SDL_H

#include <SDL/SDL_audio.h>

#include "audio/audio_server_software.h"

// The software audio server on SDL's audio output: the device is opened from
// the settings "audio/sw_mixing_rate", "audio/sw_bits" (8 gives signed 8-bit
// samples, anything else signed 16-bit), "audio/sw_stereo" and
// "audio/sw_buffer_size" (frames), and SDL's audio thread mixes into it in
// blocks of at most MIX_BLOCK_FRAMES frames. A device that does not open
// leaves the server silent, without a report.
class AudioServer_SDL : public AudioServerSoftware {
public:
	enum {
		MIX_BLOCK_FRAMES = 1024
	};

private:
	SDL_AudioSpec obtained; // what SDL gave, read by the audio thread
	bool device_open = false;
	Sint32 mix_buffer[MIX_BLOCK_FRAMES * 2]; // left, right per frame

	static SDL_AudioSpec desired_spec();
	static void audio_callback(void *p_server, Uint8 *p_stream, int p_length);
	void fill_stream(Uint8 *p_stream, int p_length);

public:
	// Writes p_frames frames of the mix (24-bit range values, left and right
	// per frame) into r_stream in the device's format and channel count.
	// With a channel count other than 1 or 2 nothing is written.
	static void convert_block(const Sint32 *p_mix, int p_frames, Uint16 p_format, int p_channels, Uint8 *r_stream);

	// SDL's audio lock: while held, the audio thread does not mix.
	void lock() override;
	void unlock() override;

	// Opens the device and starts playback; the settings come from the
	// GlobalVars singleton, which must exist. p_sample_memory: bytes for
	// sample data.
	explicit AudioServer_SDL(int p_sample_memory);
	~AudioServer_SDL() override;
};

#endif
