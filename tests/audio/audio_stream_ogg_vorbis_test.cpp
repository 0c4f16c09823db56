/*
 * Checks Ogg Vorbis playback against sine files that the tests write and decode separately as a
 * reference. Data moves in two steps: poll decodes into the stream's ring, and mix reads from the
 * ring, resamples to the server's output rate and applies the volume. A test therefore polls
 * before it mixes, and sets the output rate before it compares single frames. Most comparisons
 * call the stream's mix directly, because the server's own pass would also apply its gain.
 */
#include "audio/audio_test_support.h"
#include "audio/ogg_test_support.h"
#include "os/file_test_support.h"
#include "types/iapi/iapi_test_support.h"

#include "audio/audio_stream_ogg_vorbis.h"
#include "drivers/posix/time_posix.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"

#include <cmath>

namespace {

const char *OGG_FILE = "audio/audio_stream_ogg_vorbis.cpp";

// Shows where the ring's two positions are.
class WatchedStream : public AudioStreamOGGVorbis {
public:
	int read_pos() const { return rb_read_pos; }
	int write_pos() const { return rb_write_pos; }
};

// Holds the stream by reference, so assigning an empty IRef is how a test drops it.
class OggStreamTest : public PersistTest {
protected:
	TempDir tmp;
	TestAudioServer *server = nullptr;
	IRef<WatchedStream> stream;

	void SetUp() override {
		PersistTest::SetUp();
		FileAccessPosix::set_as_default();
		server = memnew(TestAudioServer);
		stream = IRef<WatchedStream>(memnew(WatchedStream));
	}
	void TearDown() override {
		// Releases the stream while the server it plays through still exists.
		stream = IRef<WatchedStream>();
		memdelete(server);
		PersistTest::TearDown();
	}
	std::string sine(const std::string &p_name, int p_channels, int p_rate, int p_frames, double p_hz) {
		std::string path = tmp / p_name;
		// EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
		// returns a value.
		EXPECT_TRUE(write_ogg_sine(path, p_channels, p_rate, p_frames, p_hz));
		return path;
	}
	static String text(const std::string &p_path) { return String::from_utf8(p_path.c_str()); }

	// A file that fails to open leaves the stream stopped, so the status check catches it. A
	// failed ASSERT leaves this helper only; the calling test carries on.
	void play(const std::string &p_path) {
		stream->set("file", text(p_path));
		stream->set_status(AudioStream::PLAY);
		ASSERT_EQ(stream->get_status(), AudioStream::PLAY);
	}
	// Sets the server's output rate without mixing the stream.
	void set_output_rate(int p_rate) {
		// The stream takes its output rate from the server's latest pass. Pausing keeps that
		// one-frame pass from moving the read position, so the frame numbers that tests expect
		// stay exact.
		stream->set_status(AudioStream::PAUSE);
		server->mix_locked(p_rate, 1);
		stream->set_status(AudioStream::PLAY);
	}
	// The stream's own frames, before the server's gain.
	std::vector<Sint32> mix_stream(int p_frames) {
		std::vector<Sint32> out(size_t(p_frames) * 2, 0);
		// The lock is held because this call takes the place of the server's own pass.
		AudioServer::ScopedLock lock(server);
		stream->mix(out.data(), p_frames);
		return out;
	}
	// Polls and mixes until p_frames frames came out (or nothing more does).
	std::vector<Sint32> play_out(int p_frames, int p_block = 1024) {
		std::vector<Sint32> out;
		// Polling before each block keeps the ring supplied, and the last block is trimmed so that
		// no more than p_frames come out. When the stream stops, its final block is still added
		// whole, so the result can be shorter than asked and end in silence.
		while (int(out.size()) < p_frames * 2) {
			stream->poll(0);
			std::vector<Sint32> block = mix_stream(MIN(p_block, p_frames - int(out.size()) / 2));
			out.insert(out.end(), block.begin(), block.end());
			if (stream->get_status() != AudioStream::PLAY)
				break;
		}
		return out;
	}
};

TEST_F(OggStreamTest, ASineKeepsItsPitchThroughTheServer) {
	play(sine("tone.ogg", 2, 44100, 44100 * 2, 440));
	std::vector<Sint32> out;
	// 44100 / 1024 is 43 in integers, and two more passes give 45 * 1024 = 46080 frames, enough
	// for the full second examined below.
	for (int pass = 0; pass < 44100 / 1024 + 2; pass++) {
		stream->poll(0);
		std::vector<Sint32> block = server->mix_locked(44100, 1024);
		out.insert(out.end(), block.begin(), block.end());
	}
	int crossings = 0;
	// Compares the signs of neighbouring left values. A sine crosses zero twice a period, so 440
	// Hz gives 880 crossings in a second, with 2 allowed for the edges.
	for (int i = 1; i < 44100; i++)
		crossings += (out[2 * i - 2] < 0) != (out[2 * i] < 0);
	EXPECT_NEAR(crossings, 880, 2);
	expect_no_reports();
}

TEST_F(OggStreamTest, HalfRateMonoAlternatesFramesAndMidpoints) {
	std::string path = sine("half.ogg", 1, 22050, 22050, 300);
	DecodedOgg ref = decode_ogg(path);
	ASSERT_EQ(ref.channels, 1);
	play(path);
	set_output_rate(44100);
	stream->poll(0);
	std::vector<Sint32> out = mix_stream(2000);
	for (int k = 0; k < 2000; k++) {
		// Positions carry 13 fraction bits, so 8192 is one source frame and half rate steps by
		// 4096. For k = 0 the position is 4096: index 0, fraction 4096, the midpoint of frames 0
		// and 1. For k = 1 it is 8192: frame 1 exactly.
		int position = (k + 1) * 4096; // the position moves before each read
		int index = position >> 13, fraction = position & 8191;
		Sint32 a = ref.at(index, 0), b = ref.at(index + 1, 0);
		// Interpolation is cut to an integer before the volume of 255 is applied; the other order
		// would give different low bits. A mono file puts the same value on both sides.
		Sint32 expected = (a + (((b - a) * fraction) >> 13)) * 255;
		ASSERT_EQ(out[2 * k], expected) << k;
		ASSERT_EQ(out[2 * k + 1], expected) << k;
	}
	expect_no_reports();
}

// The ring keeps one place empty, so that equal positions can mean empty and full is RB_LEN - 1
// frames. Decoding waits for 2048 free frames.
TEST_F(OggStreamTest, PollDecodesOnlyWithRoomForABatch) {
	play(sine("long.ogg", 2, 44100, 44100, 440));
	set_output_rate(44100);
	stream->poll(0);
	EXPECT_EQ(stream->write_pos(), AudioStreamOGGVorbis::RB_LEN - 1) << "full";
	mix_stream(2047);
	EXPECT_EQ(stream->read_pos(), 2047);
	stream->poll(0);
	EXPECT_EQ(stream->write_pos(), AudioStreamOGGVorbis::RB_LEN - 1) << "2047 free frames: nothing decoded";
	mix_stream(1);
	stream->poll(0);
	// 2048 frames written from RB_LEN - 1 wrap round to 2047, one place behind the reader at 2048.
	EXPECT_EQ(stream->write_pos(), 2047) << "2048 free frames: decoded up to the reader";
	expect_no_reports();
}

TEST_F(OggStreamTest, TheSceneLoopsFramesPollAPlayingStream) {
	TimePosix time;
	BroadPhaseBasic::make_default();
	SceneMainLoop *loop = memnew(SceneMainLoop);
	play(sine("frames.ogg", 2, 44100, 44100, 440));
	// Starting playback decodes nothing by itself; the ring is filled by the frame below.
	EXPECT_EQ(stream->write_pos(), 0);
	loop->iteration(0.016f);
	int decoded = stream->write_pos();
	EXPECT_GT(decoded, 0) << "the frame topped the ring up";
	stream->set_status(AudioStream::STOP);
	stream = IRef<WatchedStream>(); // a dropped stream leaves the signal
	loop->iteration(0.016f);
	memdelete(loop);
	expect_no_reports();
}

TEST_F(OggStreamTest, ALoopRestartsWithoutAGapAndTheEndPlaysOut) {
	std::string path = sine("short.ogg", 2, 44100, 11025, 441);
	DecodedOgg ref = decode_ogg(path);
	ASSERT_EQ(ref.channels, 2);
	int length = ref.frames();
	ASSERT_GT(length, 10000);

	play(path);
	set_output_rate(44100);
	EXPECT_EQ(stream->get_repeats(), 0);
	// Looping is on without being set. Three lengths take the output across the seam, where k =
	// length - 1 must give frame 0 directly after the last frame.
	std::vector<Sint32> looped = play_out(3 * length);
	ASSERT_EQ(int(looped.size()), 6 * length);
	for (int k = 0; k < 3 * length; k++) {
		int frame = (k + 1) % length; // frame 0 is the left end of the first interpolation
		ASSERT_EQ(looped[2 * k], ref.at(frame, 0) * 255) << k;
		ASSERT_EQ(looped[2 * k + 1], ref.at(frame, 1) * 255) << k;
	}
	EXPECT_GE(stream->get_repeats(), 1);

	stream->set_status(AudioStream::STOP);
	stream->set_loop(false);
	play(path);
	set_output_rate(44100);
	// Asks for twice the length so that the stream reaches its end and play_out leaves through the
	// status check.
	std::vector<Sint32> once = play_out(2 * length);
	EXPECT_EQ(stream->get_status(), AudioStream::STOP);
	std::vector<Sint32> expected;
	// Starts at 1 because the read position moves before the first read, so a single run yields
	// length - 1 frames. Whatever follows them must be silence.
	for (int frame = 1; frame < length; frame++) {
		expected.push_back(ref.at(frame, 0) * 255);
		expected.push_back(ref.at(frame, 1) * 255);
	}
	ASSERT_GE(once.size(), expected.size());
	EXPECT_EQ(std::vector<Sint32>(once.begin(), once.begin() + expected.size()), expected) << "every frame plays";
	EXPECT_EQ(std::vector<Sint32>(once.begin() + expected.size(), once.end()), std::vector<Sint32>(once.size() - expected.size(), 0));
	expect_no_reports();
}

TEST_F(OggStreamTest, ExtraChannelsAreDroppedAndTheVolumeWraps) {
	std::string path = sine("three.ogg", 3, 44100, 8000, 300);
	DecodedOgg ref = decode_ogg(path);
	ASSERT_EQ(ref.channels, 3);
	// 1.5 * 255 = 382.5 is cut to 382, and 382 - 256 = 126 is the factor expected below. Channels
	// 0 and 1 go left and right, and the third is not heard.
	server->set_music_volume(1.5f); // 382 keeps its low 8 bits
	play(path);
	set_output_rate(44100);
	std::vector<Sint32> out = play_out(1000);
	for (int k = 0; k < 1000; k++) {
		ASSERT_EQ(out[2 * k], ref.at(k + 1, 0) * 126) << k;
		ASSERT_EQ(out[2 * k + 1], ref.at(k + 1, 1) * 126) << k;
	}
	expect_no_reports();
}

TEST_F(OggStreamTest, FilesThatCannotPlayLeaveTheStreamStopped) {
	std::string junk = tmp / "junk.ogg";
	ASSERT_TRUE(write_ogg_junk(junk));
	// A good file is loaded first, so the junk case also shows that a failed load clears the file
	// that was playing.
	play(sine("good.ogg", 1, 44100, 4000, 300));
	struct {
		const char *name;
		std::string path;
		Error error;
		std::string report;
	} cases[] = {
		{ "not Vorbis", junk, ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
		{ "missing", tmp / "missing.ogg", ERR_FILE_CANT_OPEN, "Condition ' err ' failed. returned: err" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(stream->load_stream(text(c.path)), c.error);
		expect_single_report(OGG_FILE, c.report);
		EXPECT_EQ(stream->get_status(), AudioStream::STOP);
		EXPECT_EQ(str(stream->get("file").get_string()), "");
		stream->poll(0); // nothing to decode, no division by 0
		EXPECT_EQ(mix_stream(10), std::vector<Sint32>(20, 0));
		stream->set_status(AudioStream::PLAY); // reopening "" fails: stays stopped
		// Clears the reports of the failed reopening, so that the next case starts with none and
		// can expect a single one.
		take_reports();
		EXPECT_EQ(stream->get_status(), AudioStream::STOP);
	}
}

TEST_F(OggStreamTest, PauseResumesStopRestartsAndAnEmptyFileStops) {
	std::string path = sine("steps.ogg", 1, 44100, 30000, 300);
	DecodedOgg ref = decode_ogg(path);
	play(path);
	set_output_rate(44100);
	// 100 frames from the start are frames 1 to 100, so the first one after the pause must be 101.
	// A paused mix gives silence and does not advance.
	std::vector<Sint32> first = play_out(100);
	stream->set_status(AudioStream::PAUSE);
	EXPECT_EQ(mix_stream(10), std::vector<Sint32>(20, 0)) << "paused";
	stream->set_status(AudioStream::PLAY);
	std::vector<Sint32> resumed = play_out(1);
	EXPECT_EQ(resumed[0], ref.at(101, 0) * 255) << "where it paused";
	stream->set_status(AudioStream::STOP);
	stream->set_status(AudioStream::PLAY);
	// Stopping discards the position and what was already decoded; otherwise older frames would
	// come out here first.
	EXPECT_EQ(play_out(1)[0], ref.at(1, 0) * 255) << "from the start";

	stream->set("file", "");
	EXPECT_EQ(stream->get_status(), AudioStream::STOP);
	EXPECT_EQ(server->mix_locked(44100, 64), std::vector<Sint32>(128, 0)) << "the output stream is cancelled";
	List<IAPI::PropertyInfo> list;
	stream->get_property_list(&list);
	EXPECT_EQ(list.size(), 1);
	EXPECT_EQ(str(stream->get_property_hint("file").hint), ".ogg");
	EXPECT_TRUE(stream->call("needs_presave", List<Variant>()).get_bool());
	expect_no_reports();
}

} // namespace
