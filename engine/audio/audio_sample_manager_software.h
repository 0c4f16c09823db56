#ifndef AUDIO_SAMPLE_MANAGER_SOFTWARE_H
#define AUDIO_SAMPLE_MANAGER_SOFTWARE_H

#include "audio/audio_sample_manager.h"
#include "types/pool_allocator.h"

class AudioServer;

// The sample store of the software mixer: up to MAX_SAMPLES samples, each in
// one chunk of a fixed arena. A chunk is the data with ZERO_BEFORE zero bytes
// before it and ZERO_AFTER after it, so the interpolation's read of the frame
// after the last one (a whole 16-bit stereo frame) yields silence.
//
// Every change of a record or of the arena (create, free, data, rate, loop)
// happens under the owning server's audio lock, so the mixer, which runs
// under that lock, never sees a chunk move or a record half written. The
// lock is never taken twice: no locked section calls another.
class AudioSampleManagerSoftware : public AudioSampleManager {
public:
	enum {
		MAX_SAMPLES = 256,
		ZERO_BEFORE = 4,
		ZERO_AFTER = 8
	};

private:
	static AudioSampleManagerSoftware *singleton;
	AudioSampleManagerSoftware *replaced;

	// A free record has chunk -1, active false and the other fields as they
	// were (loop end and rate survive a free, as create leaves them).
	struct SampleData {
		PoolAllocator::ID chunk = PoolAllocator::POOL_ALLOCATOR_INVALID_ID;
		bool active = false;
		bool stereo = false;
		AudioSampleFormat format = AUDIO_SAMPLE_FORMAT_PCM8;
		AudioSampleLoop loop_type = AUDIO_SAMPLE_LOOP_NONE;
		int loop_begin = 0;
		int loop_end = 0; // exclusive
		int mix_rate = 1;
		int length = 0; // frames
	};

	AudioServer *server; // whose lock guards the records and the arena
	int arena_size;
	PoolAllocator arena;
	SampleData sample_data[MAX_SAMPLES];

	static int bytes_per_frame(AudioSampleFormat p_format, bool p_stereo);
	int data_size(const SampleData &p_sample) const;
	int find_free_record() const;
	void set_loop_points(SampleData &r_sample, int p_begin, int p_end);

public:
	static AudioSampleManagerSoftware *get_singleton();

	AudioSampleID create_sample(AudioSampleFormat p_format, bool p_stereo, int p_len) override;
	void store_sample_data(AudioSampleID p_id, const void *p_data) override;
	void get_sample_data(AudioSampleID p_id, void *p_buffer) override;
	void free_sample(AudioSampleID p_id) override;
	bool check(AudioSampleID p_id) const override;

	void set_mix_rate(AudioSampleID p_id, int p_freq) override;
	void set_loop_begin(AudioSampleID p_id, int p_begin) override;
	void set_loop_end(AudioSampleID p_id, int p_end) override;
	void set_loop_type(AudioSampleID p_id, AudioSampleLoop p_type) override;

	int get_loop_begin(AudioSampleID p_id) const override;
	int get_loop_end(AudioSampleID p_id) const override;
	AudioSampleLoop get_loop_type(AudioSampleID p_id) const override;
	int get_mix_rate(AudioSampleID p_id) const override;
	int get_length(AudioSampleID p_id) const override;
	AudioSampleFormat get_format(AudioSampleID p_id) const override;
	bool is_stereo(AudioSampleID p_id) const override;

	// First data byte of the sample, for the mixer on the audio thread (under
	// the audio lock); valid until the lock is released.
	const void *get_data_ptr(AudioSampleID p_id) const;

	// p_server's lock guards the store; p_arena_size bytes hold the chunks.
	AudioSampleManagerSoftware(int p_arena_size, AudioServer *p_server);
	~AudioSampleManagerSoftware() override;
};

#endif
