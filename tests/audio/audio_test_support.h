#ifndef AUDIO_TEST_SUPPORT_H
#define AUDIO_TEST_SUPPORT_H

#include "audio/audio_mixer_software.h"
#include "audio/audio_sample_manager_software.h"
#include "audio/audio_server_software.h"

#include <mutex>
#include <vector>

// The software server with a std::mutex as its audio lock; mix_locked runs
// a mix pass the way the platform's callback does, with the lock held.
class TestAudioServer : public AudioServerSoftware {
	std::mutex audio_mutex;

public:
	void lock() override { audio_mutex.lock(); }
	void unlock() override { audio_mutex.unlock(); }

	std::vector<Sint32> mix_locked(int p_rate, int p_frames) {
		std::vector<Sint32> out(size_t(p_frames) * 2);
		ScopedLock guard(this);
		mix(p_rate, out.data(), p_frames);
		return out;
	}

	AudioMixerSoftware *software_mixer() { return static_cast<AudioMixerSoftware *>(get_mixer()); }
	AudioSampleManagerSoftware *store() { return AudioSampleManagerSoftware::get_singleton(); }
	void seed_fx_check(int p_check) { fx_check_counter = p_check; }

	explicit TestAudioServer(int p_sample_memory = 1 << 20) :
			AudioServerSoftware(p_sample_memory) {}
};

// A sample in the store with p_values (interleaved when stereo) at p_rate.
inline AudioSampleID make_sample_16(AudioSampleManager *p_store, const std::vector<Sint16> &p_values, bool p_stereo, int p_rate) {
	AudioSampleID id = p_store->create_sample(AUDIO_SAMPLE_FORMAT_PCM16, p_stereo, int(p_values.size()) / (p_stereo ? 2 : 1));
	if (id >= 0) {
		p_store->set_mix_rate(id, p_rate);
		p_store->store_sample_data(id, p_values.data());
	}
	return id;
}

inline AudioSampleID make_sample_8(AudioSampleManager *p_store, const std::vector<Sint8> &p_values, bool p_stereo, int p_rate) {
	AudioSampleID id = p_store->create_sample(AUDIO_SAMPLE_FORMAT_PCM8, p_stereo, int(p_values.size()) / (p_stereo ? 2 : 1));
	if (id >= 0) {
		p_store->set_mix_rate(id, p_rate);
		p_store->store_sample_data(id, p_values.data());
	}
	return id;
}

#endif
