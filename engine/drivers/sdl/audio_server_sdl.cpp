/*
 * Feeds SDL's audio device from the software mixer. The constructor asks for a format from the
 * settings and starts playback; SDL's thread then calls audio_callback, which has fill_stream mix
 * a block into mix_buffer and convert_block write it in the device's format. The format SDL
 * granted, not the requested one, governs the conversion.
 */
#include "drivers/sdl/audio_server_sdl.h"

#include <SDL/SDL.h>
#include <cstring>

#include "types/error_macros.h"
#include "types/iapi/global_vars.h"
#include "types/script_lending.h"

namespace {

// Copied bytewise because r_stream need not be aligned for a 16-bit store.
void store_16(Uint8 *r_stream, Sint32 p_value) {
	Sint16 value = Sint16(p_value);
	memcpy(r_stream, &value, sizeof(value));
}

} // namespace

SDL_AudioSpec AudioServer_SDL::desired_spec() {
	SDL_AudioSpec spec;
	memset(&spec, 0, sizeof(spec));
	GlobalVars *settings = GlobalVars::get_singleton();
	spec.freq = settings->get("audio/sw_mixing_rate").get_int();
	spec.format = settings->get("audio/sw_bits").get_int() == 8 ? AUDIO_S8 : AUDIO_S16LSB;
	spec.channels = settings->get("audio/sw_stereo").get_bool() ? 2 : 1;
	spec.samples = Uint16(settings->get("audio/sw_buffer_size").get_int());
	return spec;
}

void AudioServer_SDL::audio_callback(void *p_server, Uint8 *p_stream, int p_length) {
	static_cast<AudioServer_SDL *>(p_server)->fill_stream(p_stream, p_length);
}

void AudioServer_SDL::fill_stream(Uint8 *p_stream, int p_length) {
	bool eight_bit = obtained.format == AUDIO_S8;
	int frame_bytes = obtained.channels * (eight_bit ? 1 : 2);
	// A 16384-byte request in 16-bit stereo is 4096 frames of 4 bytes, mixed as four blocks of
	// 1024 so that mix_buffer is never overrun.
	int frames = p_length / frame_bytes;
	while (frames > 0) {
		int block = MIN(frames, int(MIX_BLOCK_FRAMES));
		mix(obtained.freq, mix_buffer, block);
		convert_block(mix_buffer, block, obtained.format, obtained.channels, p_stream);
		p_stream += block * frame_bytes;
		frames -= block;
	}
}

void AudioServer_SDL::convert_block(const Sint32 *p_mix, int p_frames, Uint16 p_format, int p_channels, Uint8 *r_stream) {
	bool eight_bit = p_format == AUDIO_S8;
	for (int i = 0; i < p_frames; i++) {
		Sint32 left = p_mix[i * 2];
		Sint32 right = p_mix[i * 2 + 1];
		if (eight_bit && p_channels == 2) {
			*r_stream++ = Uint8(left >> 16);
			*r_stream++ = Uint8(right >> 16);
		} else if (eight_bit && p_channels == 1) {
			*r_stream++ = Uint8((left >> 17) * 2);
		} else if (p_channels == 2) {
			// Drops the low 8 of 24 bits: 0x123456 becomes 0x1234.
			store_16(r_stream, left >> 8);
			store_16(r_stream + 2, right >> 8);
			r_stream += 4;
		} else if (p_channels == 1) {
			store_16(r_stream, (left >> 7) * 2);
			r_stream += 2;
		}
	}
}

void AudioServer_SDL::lock() {
	SDL_LockAudio();
}

void AudioServer_SDL::unlock() {
	SDL_UnlockAudio();
}

AudioServer_SDL::AudioServer_SDL(int p_sample_memory) :
		AudioServerSoftware(p_sample_memory) {
	script_lend(this); // the audio thread mixes through it: scripts never free it
	memset(&obtained, 0, sizeof(obtained));
	if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
		ERR_PRINT("SDL Error initializing audio");

	SDL_AudioSpec desired = desired_spec();
	// SDL takes a plain function, so the server travels along as userdata.
	desired.callback = audio_callback;
	desired.userdata = this;
	if (SDL_OpenAudio(&desired, &obtained) < 0)
		return;
	// Set only after a successful open, so the destructor closes just a device that was opened
	// here.
	device_open = true;
	// SDL opens the device paused; callbacks begin here, once obtained is filled in.
	SDL_PauseAudio(0);
}

AudioServer_SDL::~AudioServer_SDL() {
	script_end_lending(this);
	// Closing ends the callbacks while mix_buffer and the base class's mixer still exist.
	if (device_open)
		SDL_CloseAudio();
}
