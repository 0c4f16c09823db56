#include "audio/xm_test_support.h"
#include "engine_test.h"
#include "os/file_test_support.h"

#include "audio/audio_stream_xm.h"
#include "drivers/sdl/audio_server_sdl.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iapi_persist.h"

#include <SDL/SDL.h>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

IAPIRef create_xm_stream(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(AudioStreamXM));
}

class AudioStreamXMSDL : public EngineTest {};

// End to end: a stream made by type name plays a C-5 on the 64-frame
// square through the software server into SDL's disk driver, which
// captures the device's 16-bit stereo at 44.1 kHz.
TEST_F(AudioStreamXMSDL, ACFiveReachesTheCaptureAtItsPitch) {
	const int rate = 44100;
	TempDir dir;
	XMFile xm;
	xm.patterns.push_back(xm_pattern(64, 4, { { 0, 0, { 61, 1, 0, 0, 0 } } }));
	xm.instruments = { xm_square_instrument(64) };
	write_bytes(dir / "c5.xm", xm.bytes());
	FileAccessPosix::set_as_default();
	GlobalVars *settings = memnew(GlobalVars);
	settings->set("audio/sw_mixing_rate", rate);
	IAPI_Persist *persist = memnew(IAPI_Persist);
	take_reports(); // no platform mutex for the object owner in tests
	persist->register_type("AudioStreamXM", create_xm_stream, false, IAPI::MethodInfo(), "AudioStream");

	std::string capture = dir / "capture.raw";
	setenv("SDL_AUDIODRIVER", "disk", 1);
	setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
	setenv("SDL_DISKAUDIODELAY", "1", 1);
	AudioServer_SDL *server = memnew(AudioServer_SDL(1 << 20));
	size_t started = 0;
	{
		IAPIRef stream = persist->instance_type("AudioStreamXM", Table<String, Variant>());
		ASSERT_FALSE(stream.is_null());
		stream->set("file", String::from_utf8((dir / "c5.xm").c_str()));
		started = read_bytes(capture).size();
		stream->call("play", List<Variant>());
		size_t wanted = started + 4 * size_t(rate) * 3 / 2;
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (read_bytes(capture).size() < wanted && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		stream->set("file", ""); // while playing: the song goes, the stream stays
	} // and is dropped while the device runs
	memdelete(server);
	SDL_QuitSubSystem(SDL_INIT_AUDIO);
	unsetenv("SDL_AUDIODRIVER");
	memdelete(persist);
	memdelete(settings);

	std::vector<Uint8> captured = read_bytes(capture);
	std::vector<Sint16> values(captured.size() / 2);
	memcpy(values.data(), captured.data(), values.size() * 2);
	size_t first = started / 2;
	while (first < values.size() && values[first] == 0)
		first++;
	first += first % 2; // a left value
	ASSERT_GE(values.size(), first + 2 * size_t(rate)) << "the capture holds 1 s of the note";
	int crossings = 0;
	for (size_t i = first + 2; i < first + 2 * size_t(rate); i += 2)
		crossings += (values[i] >= 0) != (values[i - 2] >= 0);
	double expected = 2 * 16726.0 / 64; // two crossings a period of the square
	EXPECT_NEAR(crossings, expected, expected * 0.01);
	expect_no_reports();
}

} // namespace
