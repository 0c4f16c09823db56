/*
 * Tests the SDL audio server at two levels. convert_block is called on its own to check how mixed
 * samples become device bytes. Whole servers then run on SDL's disk driver, so that what a device
 * would play lands in a file that can be compared. Those tests set environment and settings first,
 * construct the server, wait for enough bytes, destroy it, shut SDL audio down and read the file.
 * SDL runs the audio callback on its own thread, hence the polling loops with a deadline.
 */
#include "engine_test.h"
#include "os/file_test_support.h"

#include "audio/audio_sample.h"
#include "drivers/sdl/audio_server_sdl.h"
#include "fileio/audio_format_loader_wav.h"
#include "fileio/wav_test_support.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iapi_persist.h"

#include <SDL/SDL.h>
#include <chrono>
#include <thread>

namespace {

typedef std::vector<Uint8> Stream;

TEST(AudioServerSDLConvert, EachFormatAndChannelCount) {
	const Sint32 a = 4660 * 256; // 0x123400
	// 16-bit stereo drops the low 8 bits: 0x123400 becomes 0x1234, stored low byte first, and -256
	// becomes -1, which is FF FF. The 16-bit mono rows expect a shift by 6: 0x123400 becomes
	// 0x48D0 and -256 becomes -4, stored as FC FF. 8-bit output shifts by 16, giving 0x12 = 18.
	struct {
		const char *name;
		Uint16 format;
		int channels;
		Sint32 left, right;
		Stream expected;
	} cases[] = {
		{ "16-bit stereo keeps bits 8 to 23", AUDIO_S16LSB, 2, a, -256, { 0x34, 0x12, 0xFF, 0xFF } },
		{ "16-bit mono takes the left sample", AUDIO_S16LSB, 1, a, 0x7FFF00, { 0xD0, 0x48 } },
		{ "16-bit mono of a negative sample", AUDIO_S16LSB, 1, -256, 5, { 0xFC, 0xFF } },
		{ "8-bit stereo keeps bits 16 to 23", AUDIO_S8, 2, a, -65536, { 18, 0xFF } },
		{ "8-bit mono takes the left sample", AUDIO_S8, 1, a, 0x7FFF00, { 18 } },
		{ "another 16-bit format converts as 16-bit", AUDIO_S16MSB, 2, a, 0, { 0x34, 0x12, 0, 0 } },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Sint32 mix[] = { c.left, c.right };
		Stream stream(c.expected.size() + 1, 0xAA);
		AudioServer_SDL::convert_block(mix, 1, c.format, c.channels, stream.data());
		Stream expected = c.expected;
		expected.push_back(0xAA); // nothing past the frame
		EXPECT_EQ(stream, expected);
	}
}

TEST(AudioServerSDLConvert, FramesFollowEachOtherAndOtherChannelCountsWriteNothing) {
	// Multiples of 256 come out as 1 to 6 after the shift by 8. Three stereo frames of 16 bits
	// fill 3 * 2 * 2 = 12 bytes.
	Sint32 mix[] = { 256, 512, 768, 1024, 1280, 1536 };
	Stream stereo(12);
	AudioServer_SDL::convert_block(mix, 3, AUDIO_S16LSB, 2, stereo.data());
	EXPECT_EQ(stereo, Stream({ 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0 }));

	Stream untouched(24, 0xAA);
	AudioServer_SDL::convert_block(mix, 3, AUDIO_S16LSB, 4, untouched.data());
	EXPECT_EQ(untouched, Stream(24, 0xAA));
}

// A server over SDL's disk driver: SDL writes every buffer the callback
// fills to a file.
class AudioServerSDLTest : public EngineTest {
protected:
	TempDir dir;
	GlobalVars *settings = nullptr;

	void SetUp() override {
		EngineTest::SetUp();
		settings = memnew(GlobalVars);
	}
	void TearDown() override {
		memdelete(settings);
		unsetenv("SDL_AUDIODRIVER");
		EngineTest::TearDown();
	}

	// Must run before the server is made, because SDL reads these variables when it starts and
	// opens audio. The delay of 1 ms replaces the wait for real playback time, which keeps the
	// tests short.
	void use_disk_driver(const std::string &p_file) {
		setenv("SDL_AUDIODRIVER", "disk", 1);
		setenv("SDL_DISKAUDIOFILE", p_file.c_str(), 1);
		setenv("SDL_DISKAUDIODELAY", "1", 1);
	}

	static size_t file_size(const std::string &p_path) {
		return read_bytes(p_path).size();
	}
};

TEST_F(AudioServerSDLTest, DiskDriverCapturesTheMixInTheConfiguredFormat) {
	const int frames = 300;
	// Bytes per buffer are frames * channels * bytes per sample, so 300 * 2 * 2 = 1200 for 16-bit
	// stereo.
	struct {
		const char *name;
		int bits;
		bool stereo;
		size_t bytes_per_buffer;
	} cases[] = {
		{ "8-bit mono", 8, false, frames },
		{ "8-bit stereo", 8, true, frames * 2 },
		{ "16-bit mono", 16, false, frames * 2 },
		{ "24 bits ask for 16-bit stereo", 24, true, frames * 4 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::string file = dir / (std::string(c.name) + ".raw");
		use_disk_driver(file);
		settings->set("audio/sw_mixing_rate", 22050);
		settings->set("audio/sw_bits", c.bits);
		settings->set("audio/sw_stereo", c.stereo);
		settings->set("audio/sw_buffer_size", frames);

		AudioServer_SDL *server = memnew(AudioServer_SDL(1024));
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		// Waits for four buffers, 4800 bytes in the widest case. The deadline turns a stalled
		// device into a failed size check below instead of a hang.
		while (file_size(file) < 4 * c.bytes_per_buffer && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		server->lock(); // the callback does not run while the lock is held
		server->unlock();
		memdelete(server);
		// With the subsystem closed, SDL chooses its driver afresh from the environment the next
		// time audio starts.
		SDL_QuitSubSystem(SDL_INIT_AUDIO);

		Stream captured = read_bytes(file);
		ASSERT_GE(captured.size(), 4 * c.bytes_per_buffer);
		EXPECT_EQ(captured.size() % c.bytes_per_buffer, 0u);
		EXPECT_EQ(captured, Stream(captured.size(), 0)) << "nothing plays yet: silence";
	}
	expect_no_reports();
}

TEST_F(AudioServerSDLTest, FailuresLeaveASilentServer) {
	struct {
		const char *name;
		const char *driver;
	} cases[] = {
		{ "a device that does not open", "disk" },
		// SDL starts its audio subsystem even without a driver; the open
		// fails.
		{ "an unknown driver", "no-such-driver" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The folder is never created, so the disk driver cannot open its output. Locking,
		// unlocking and destroying must all still work without a device.
		use_disk_driver(dir / "missing-folder/out.raw");
		setenv("SDL_AUDIODRIVER", c.driver, 1);
		AudioServer_SDL *server = memnew(AudioServer_SDL(1024));
		server->lock();
		server->unlock();
		memdelete(server);
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
		expect_no_reports();
		EXPECT_FALSE(path_exists(dir / "missing-folder"));
	}
}

// End to end: a sample made by type name plays through the software
// server into SDL's disk driver, which captures the device's 16-bit stereo.
TEST_F(AudioServerSDLTest, APlayedSampleReachesTheCaptureBetweenSilence) {
	const int frames = 22050; // 0.5 s at 44.1 kHz
	// A square wave: 100 frames at 16384, then 100 at -16384. The mask keeps the low 16 bits, so
	// -16384 is written as 0xC000.
	WavBytes square;
	for (int i = 0; i < frames; i++)
		wav_put16(square, uint32_t((i / 100) % 2 ? -16384 : 16384) & 0xFFFF);
	write_bytes(dir / "square.wav", wav_file({ wav_fmt(1, 16, 44100), wav_data(square) }));
	static AudioFormatLoaderWAV *wav_loader = nullptr; // the registry keeps it for the process
	if (!wav_loader) {
		wav_loader = new AudioFormatLoaderWAV;
		AudioLoader::add_audio_format_loader(wav_loader);
	}
	FileAccessPosix::set_as_default();
	IAPI_Persist *persist = memnew(IAPI_Persist);
	take_reports(); // no platform mutex for the object owner in tests
	persist->register_type("AudioSample", AudioSample::IAPI_DEFAULT_INSTANCE_FUNC, true);

	std::string capture = dir / "capture.raw";
	use_disk_driver(capture);
	settings->set("audio/sw_buffer_size", 512);
	AudioServer_SDL *server = memnew(AudioServer_SDL(1 << 20));
	{
		// The inner scope drops the sample reference before the server and the type registry are
		// deleted further down.
		Table<String, Variant> missing;
		missing.set("file", String::from_utf8((dir / "missing.wav").c_str()));
		EXPECT_TRUE(persist->instance_type("AudioSample", missing)->get("length").get_type() == Variant::NIL);

		Table<String, Variant> params;
		params.set("file", String::from_utf8((dir / "square.wav").c_str()));
		IAPIRef sample = persist->instance_type("AudioSample", params);
		ASSERT_EQ(sample->get("length").get_int(), frames);
		size_t before = file_size(capture);
		sample->call("play", List<Variant>());
		// A stereo frame takes 4 bytes. The 8192 extra frames leave room for buffers written
		// before the sample starts and for some silence after it; the total is 4 * 30242 = 120968
		// bytes beyond the size before play.
		size_t wanted = before + 4 * (frames + 8192);
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (file_size(capture) < wanted && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		server->lock();
		server->unlock();
	}
	memdelete(server);
	SDL_QuitSubSystem(SDL_INIT_AUDIO);
	memdelete(persist);

	Stream captured = read_bytes(capture);
	std::vector<Sint16> values(captured.size() / 2);
	memcpy(values.data(), captured.data(), values.size() * 2);
	size_t first = 0;
	// Skips the silence captured before the sample began. The first non-zero value has to be at an
	// even index, because left and right alternate and left comes first.
	while (first < values.size() && values[first] == 0)
		first++;
	ASSERT_LT(first + 2 * frames, values.size()) << "the capture holds the whole sample";
	ASSERT_EQ(first % 2, 0u);
	int wrong = 0;
	for (int i = 0; i < frames; i++) {
		Sint16 left = values[first + 2 * i], right = values[first + 2 * i + 1];
		// The two halves differ by one in size, as rounding down produces: a value between 5673
		// and 5674 gives 5673, and its negative gives -5674.
		bool high = (i / 100) % 2 == 0;
		// Default pan 127: left 32640, right 32385 of 65025; gain 178.
		wrong += left != (high ? 5673 : -5674) || right != (high ? 5629 : -5630);
	}
	EXPECT_EQ(wrong, 0);
	size_t after = first + 2 * frames;
	EXPECT_EQ(std::vector<Sint16>(values.begin() + after, values.end()), std::vector<Sint16>(values.size() - after, 0)) << "then silence";
	expect_no_reports();
}

} // namespace
