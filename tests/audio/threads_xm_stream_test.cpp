#include "audio/audio_test_support.h"
#include "audio/xm_test_support.h"
#include "os/file_test_support.h"
#include "types/iapi/iapi_test_support.h"

#include "audio/audio_stream_xm.h"

#include <atomic>
#include <thread>

namespace {

// The audio thread mixes (and so ticks players) without pause while the
// main thread loads, clears, pauses and destroys XM streams.
class ThreadsXMStream : public PersistTest {};

XMFile busy_song() {
	XMFile xm;
	xm.tempo = 1; // a row per tick: many row steps while we work
	xm.length = 2;
	xm.order[1] = 1;
	std::vector<XMFileCell> cells;
	for (int row = 0; row < 2; row++)
		for (int channel = 0; channel < 4; channel++)
			cells.push_back({ row, channel, { uint8_t(37 + row * 4 + channel), 1, 0, 4, 0x48 } });
	xm.patterns.push_back(xm_pattern(2, 4, cells));
	xm.patterns.push_back(xm_pattern(2, 4, { { 1, 0, { 0x98, 11, 0 } } }));
	xm.instruments = { xm_square_instrument(64) };
	return xm;
}

TEST_F(ThreadsXMStream, StreamsComeAndGoWhileTheServerMixes) {
	TempDir tmp;
	FileAccessPosix::set_as_default();
	std::string path = tmp / "busy.xm";
	write_bytes(path, busy_song().bytes());
	String file = String::from_utf8(path.c_str());
	TestAudioServer *server = memnew(TestAudioServer);

	std::atomic<bool> done{ false };
	std::atomic<int> passes{ 0 };
	std::thread audio([&]() {
		while (!done.load()) {
			server->mix_locked(44100, 1024);
			passes++;
		}
	});
	auto wait_passes = [&](int p_count) {
		int seen = passes.load();
		while (passes.load() < seen + p_count)
			std::this_thread::yield();
	};

	int repeats = 0;
	for (int round = 0; round < 20; round++) {
		IRef<AudioStreamXM> stream = memnew(AudioStreamXM);
		stream->set("file", file);
		stream->set_status(AudioStream::PLAY);
		wait_passes(4);
		stream->set_status(AudioStream::PAUSE);
		wait_passes(1);
		stream->set_status(AudioStream::PLAY);
		stream->set("file", round % 2 ? file : String());
		wait_passes(2);
		repeats += stream->get_repeats();
		if (round % 3 == 0)
			stream->set_status(AudioStream::STOP);
	} // each stream is destroyed while the server keeps mixing
	done = true;
	audio.join();
	EXPECT_GT(repeats, 0) << "the streams ticked on the audio thread";
	memdelete(server);
	expect_no_reports();
}

} // namespace
