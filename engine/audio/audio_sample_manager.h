#ifndef AUDIO_SAMPLE_MANAGER_H
#define AUDIO_SAMPLE_MANAGER_H

#include "types/typedefs.h"

// Ids of the sample store: plain record indices, reused after a free.
typedef int AudioSampleID;

enum {
	AUDIO_SAMPLE_INVALID_ID = -1
};

// Fixed underlying types: stored values outside the named ones stay defined.
enum AudioSampleFormat : int {
	AUDIO_SAMPLE_FORMAT_PCM8 = 0, // signed bytes
	AUDIO_SAMPLE_FORMAT_PCM16 = 1 // signed 16-bit values, native byte order
};

enum AudioSampleLoop : int {
	AUDIO_SAMPLE_LOOP_NONE = 0,
	AUDIO_SAMPLE_LOOP_FORWARD = 1,
	AUDIO_SAMPLE_LOOP_PING_PONG = 2
};

// The process-wide store of PCM samples that effects and module instruments
// play. The audio server makes one at set-up and it is reached through
// get_singleton(). Data is interleaved by channel (left, right); lengths and
// loop points count frames. Writers of what the mixer reads take the audio
// server's lock; getters and check() take none.
class AudioSampleManager {
	static AudioSampleManager *singleton;
	AudioSampleManager *replaced;

public:
	static AudioSampleManager *get_singleton();

	// A new sample of p_len frames of silence, without a loop, or
	// AUDIO_SAMPLE_INVALID_ID when p_len is not positive or the store is full.
	virtual AudioSampleID create_sample(AudioSampleFormat p_format, bool p_stereo, int p_len) = 0;
	// Copies the whole sample (frames x channels x bytes per value) from
	// p_data.
	virtual void store_sample_data(AudioSampleID p_id, const void *p_data) = 0;
	virtual void get_sample_data(AudioSampleID p_id, void *p_buffer) = 0;
	virtual void free_sample(AudioSampleID p_id) = 0;
	// True for an id of a sample in use; never reports.
	virtual bool check(AudioSampleID p_id) const = 0;

	// Playback rate in hertz, 1 to 0xFFFFFE.
	virtual void set_mix_rate(AudioSampleID p_id, int p_freq) = 0;
	// The loop setters keep 0 <= begin < end <= length.
	virtual void set_loop_begin(AudioSampleID p_id, int p_begin) = 0;
	virtual void set_loop_end(AudioSampleID p_id, int p_end) = 0;
	virtual void set_loop_type(AudioSampleID p_id, AudioSampleLoop p_type) = 0;

	virtual int get_loop_begin(AudioSampleID p_id) const = 0;
	virtual int get_loop_end(AudioSampleID p_id) const = 0;
	virtual AudioSampleLoop get_loop_type(AudioSampleID p_id) const = 0;
	virtual int get_mix_rate(AudioSampleID p_id) const = 0;
	virtual int get_length(AudioSampleID p_id) const = 0;
	virtual AudioSampleFormat get_format(AudioSampleID p_id) const = 0;
	virtual bool is_stereo(AudioSampleID p_id) const = 0;

	AudioSampleManager();
	virtual ~AudioSampleManager();
	AudioSampleManager(const AudioSampleManager &) = delete;
	AudioSampleManager &operator=(const AudioSampleManager &) = delete;
};

#endif
