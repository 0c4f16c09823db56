#ifndef AUDIO_MIXER_H
#define AUDIO_MIXER_H

#include "audio/audio_sample_manager.h"
#include "types/signals/signals.h"

enum {
	AUDIO_VOICE_INVALID_ID = -1
};

// Plays samples of the sample store on voices. A voice id is the voice
// index plus the voice count times the check the voice got when allocated;
// an id whose check no longer matches is stale and refused.
class AudioMixer {
public:
	// Emitted on the audio thread once per mix chunk, before its voices are
	// mixed, with the chunk's length in microseconds. Slots may allocate,
	// change and stop voices; the changes sound in that chunk.
	Signal<Method1<unsigned int> > mix_chunk_signal;

	// p_offset: frame to start at.
	virtual int allocate_voice(AudioSampleID p_sample, int p_offset) = 0;
	virtual void stop_voice(int p_voice) = 0;
	virtual void set_voice_volume(int p_voice, Uint8 p_volume) = 0;
	// p_pan: 0 full left .. 255 full right.
	virtual void set_voice_pan(int p_voice, Uint8 p_pan, Uint8 p_depth) = 0;
	virtual void set_voice_mix_rate(int p_voice, int p_rate) = 0;
	// Only reports an invalid id.
	virtual void check_voice(int p_voice, int p_value) = 0;
	// Filter, chorus and reverb are kept with the voice; they do not change
	// the mix.
	virtual void set_voice_filter(int p_voice, bool p_enabled, int p_cutoff, Uint8 p_resonance) = 0;
	virtual void set_voice_chorus(int p_voice, Uint8 p_level) = 0;
	virtual void set_voice_reverb(int p_voice, Uint8 p_level) = 0;

	virtual AudioSampleID get_voice_sample(int p_voice) const = 0;
	virtual Uint8 get_voice_volume(int p_voice) const = 0;
	virtual Uint8 get_voice_pan(int p_voice) const = 0;
	virtual Uint8 get_voice_depth(int p_voice) const = 0;
	virtual int get_voice_mix_rate(int p_voice) const = 0;
	virtual Uint8 get_voice_chorus(int p_voice) const = 0;
	virtual Uint8 get_voice_reverb(int p_voice) const = 0;
	// Safe from any thread; false for an invalid id, without a report.
	virtual bool is_voice_active(int p_voice) const = 0;

	AudioMixer() {}
	virtual ~AudioMixer() {}
	AudioMixer(const AudioMixer &) = delete;
	AudioMixer &operator=(const AudioMixer &) = delete;
};

#endif
