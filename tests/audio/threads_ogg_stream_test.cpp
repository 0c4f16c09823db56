/*
 * Runs a mixing thread against the whole life of Ogg streams on the main thread, from load to
 * destruction. The sound itself is not checked: the test passes when the rounds finish without a
 * report. wait_passes watches the mixer's pass counter, so that mixing falls between the main
 * thread's steps.
 */
#include "audio/audio_test_support.h"
#include "audio/ogg_test_support.h"
#include "os/file_test_support.h"
#include "types/iapi/iapi_test_support.h"

#include "audio/audio_stream_ogg_vorbis.h"

#include <atomic>
#include <thread>

namespace {

// The audio thread mixes without pause while the main thread loads, polls,
// pauses, clears and destroys streams.
class ThreadsOggStream : public PersistTest {};

TEST_F(ThreadsOggStream, StreamsComeAndGoWhileTheServerMixes) {
	TempDir tmp;
	FileAccessPosix::set_as_default();
	std::string path = tmp / "tone.ogg";
	ASSERT_TRUE(write_ogg_sine(path, 2, 44100, 8000, 440));
	TestAudioServer *server = memnew(TestAudioServer);

	std::atomic<bool> done{ false };
	std::atomic<int> passes{ 0 };
	std::thread audio([&]() {
		while (!done.load()) {
			server->mix_locked(44100, 512);
			passes++;
		}
	});
	auto wait_passes = [&](int p_count) {
		int seen = passes.load();
		while (passes.load() < seen + p_count)
			std::this_thread::yield();
	};

	for (int round = 0; round < 20; round++) {
		IRef<AudioStreamOGGVorbis> stream = memnew(AudioStreamOGGVorbis);
		stream->set_loop(round % 2 == 0);
		stream->set("file", String::from_utf8(path.c_str()));
		stream->set_status(AudioStream::PLAY);
		for (int step = 0; step < 6; step++) {
			stream->poll(0);
			wait_passes(1);
		}
		stream->set_status(AudioStream::PAUSE);
		wait_passes(1);
		stream->set_status(AudioStream::PLAY);
		stream->poll(0);
		// Rounds end in three ways: an empty path, clear_stream, or, when round % 3 is 2,
		// destruction with the file still set.
		if (round % 3 == 0)
			stream->set("file", "");
		else if (round % 3 == 1)
			stream->clear_stream();
		wait_passes(1);
	} // each stream is destroyed while the server keeps mixing
	// The thread uses the server, so it has to be joined before the server is deleted.
	done = true;
	audio.join();
	memdelete(server);
	expect_no_reports();
}

} // namespace
