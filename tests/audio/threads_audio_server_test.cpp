#include "engine_test.h"

#include "audio/audio_test_support.h"

#include <atomic>
#include <thread>

namespace {

// The audio thread mixes without pause while the main thread sends effect
// commands and creates and frees samples, which compacts the arena.
class ThreadsAudioServer : public EngineTest {};

TEST_F(ThreadsAudioServer, CommandsArriveInOrderAndCompactionLeavesPlayingDataAlone) {
	TestAudioServer *server = memnew(TestAudioServer(1 << 16));
	AudioSampleManagerSoftware *store = server->store();
	AudioMixerSoftware *mixer = server->software_mixer();

	const Sint16 level = 12345;
	AudioSampleID filler = store->create_sample(AUDIO_SAMPLE_FORMAT_PCM16, false, 1000);
	AudioSampleID steady = make_sample_16(store, std::vector<Sint16>(256, level), false, 44100);
	store->set_loop_type(steady, AUDIO_SAMPLE_LOOP_FORWARD);
	store->set_loop_end(steady, 256);
	store->free_sample(filler); // the steady sample moves down when the arena compacts

	AudioServer::FxParams left;
	left.pan = 0.0f;
	AudioServer::FxParams right;
	right.pan = 1.0f;
	right.volume = 0.0f;
	ASSERT_EQ(server->play_fx(steady, left), 32);
	int changed = server->play_fx(steady, right);
	const int changed_voice = 1 + 64 * 2; // voice 1, second allocation
	const Sint32 full = ((Sint32(level) * 65025 >> 8) >> 8) * 178; // after the default gain

	std::atomic<bool> done{ false };
	std::atomic<int> passes{ 0 };
	std::atomic<int> wrong_left{ 0 };
	std::vector<int> volumes; // the changed voice's volume after each pass
	std::thread audio([&]() {
		while (!done.load()) {
			std::vector<Sint32> out(512);
			{
				AudioServer::ScopedLock lock(server);
				server->mix(44100, out.data(), 256);
				if (mixer->is_voice_active(changed_voice))
					volumes.push_back(mixer->get_voice_volume(changed_voice));
			}
			for (int i = 0; i < 256; i++) {
				// Frame 256 of the loop reads the silence after the data.
				if (out[2 * i] != full && out[2 * i] != 0)
					wrong_left++;
			}
			passes++;
		}
	});

	std::vector<AudioSampleID> made;
	for (int i = 0; i < 10000; i++) {
		right.volume = float(i) / 10000.0f;
		server->change_fx(changed, right);
		if (i % 32 != 31)
			continue;
		// At most 32 commands wait: each pass drains them all.
		int seen = passes.load();
		while (passes.load() < seen + 2)
			std::this_thread::yield();
		made.push_back(store->create_sample(AUDIO_SAMPLE_FORMAT_PCM8, (i / 32) % 2 == 0, 100 + (i * 7) % 900));
		if (made.size() > 3) {
			store->free_sample(made.front());
			made.erase(made.begin());
		}
	}
	int seen = passes.load();
	while (passes.load() < seen + 2)
		std::this_thread::yield();
	done = true;
	audio.join();

	expect_no_reports();
	EXPECT_EQ(wrong_left.load(), 0);
	ASSERT_FALSE(volumes.empty());
	for (size_t i = 1; i < volumes.size(); i++)
		ASSERT_LE(volumes[i - 1], volumes[i]) << "pass " << i;
	EXPECT_EQ(volumes.back(), 254);
	memdelete(server);
}

} // namespace
