#include "audio/ogg_test_support.h"
#include "audio/xm_test_support.h"
#include "drivers/sdl_display_test_support.h"
#include "engine_test.h"
#include "fileio/wav_test_support.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "test_paths.h"

// Game scripts play samples, effects and Ogg Vorbis music and implement
// streams, samples and servers in Lua, run by the engine program. Each
// script prints one "ok" or "FAIL" line per check and "done" at its end;
// what reaches the sound card is captured by SDL's disk driver.

namespace {

const std::string SCRIPTS = test_data_path("/lua/audio");
const int TONE_RATE = 22050;
const int MIX_RATE = 44100; // the engine's default mixing rate

// 0.5 s of a 440 Hz sine, 16-bit mono.
WavBytes tone_wav() {
	WavBytes samples;
	for (int i = 0; i < TONE_RATE / 2; i++)
		wav_put16(samples, uint16_t(int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * i / TONE_RATE)))));
	return wav_file({ wav_fmt(1, 16, TONE_RATE), wav_data(samples) });
}

// 0.5 s at the mixing rate of a half-scale square (100-frame period),
// 16-bit mono.
const int SQUARE_FRAMES = MIX_RATE / 2;
WavBytes square_wav() {
	WavBytes samples;
	for (int i = 0; i < SQUARE_FRAMES; i++)
		wav_put16(samples, uint16_t(int16_t((i / 50) % 2 ? -16384 : 16384)));
	return wav_file({ wav_fmt(1, 16, MIX_RATE), wav_data(samples) });
}

// Zero crossings per second of the left channel of a 16-bit stereo capture
// at MIX_RATE: the count of intervals between neighbouring crossings over
// their summed length, leaving out intervals with a quiet run longer than a
// tenth of the tone's period (silence before, after and between the sounds).
double crossings_per_second(const Bytes &p_capture) {
	std::vector<Sint16> left(p_capture.size() / 4);
	for (size_t i = 0; i < left.size(); i++)
		memcpy(&left[i], &p_capture[i * 4], 2);
	size_t last_crossing = 0, frames = 0;
	int intervals = 0, quiet_run = 0, longest_quiet_run = 0;
	for (size_t i = 1; i < left.size(); i++) {
		quiet_run = std::abs(int(left[i])) < 100 ? quiet_run + 1 : 0;
		longest_quiet_run = std::max(longest_quiet_run, quiet_run);
		if ((left[i] >= 0) == (left[i - 1] >= 0))
			continue;
		if (last_crossing && longest_quiet_run <= 10) {
			frames += i - last_crossing;
			intervals++;
		}
		last_crossing = i;
		longest_quiet_run = quiet_run;
	}
	return frames ? intervals * double(MIX_RATE) / double(frames) : 0;
}

class AudioBindingsScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const char *p_name, const std::vector<std::string> &p_args, const EngineEnvironment &p_environment) {
		std::vector<std::string> args = { std::string(SCRIPTS) + "/" + p_name };
		args.insert(args.end(), p_args.begin(), p_args.end());
		return run_engine(args, tmp.get(), p_environment);
	}

	// The disk driver writing into capture.raw at about the pace of the
	// sound card (a 1024-frame buffer every 20 ms).
	EngineEnvironment disk_driver() {
		return { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", tmp / "capture.raw" }, { "SDL_DISKAUDIODELAY", "20" } };
	}
};

TEST_F(AudioBindingsScript, ASamplePlaysItsToneIntoTheCapture) {
	write_bytes(tmp / "tone.wav", tone_wav());
	EngineRun run = run_script("tone.lua", { tmp.get(), SCRIPTS }, disk_driver());
	expect_all_ok(run, 3);
	EXPECT_NEAR(crossings_per_second(read_bytes(tmp / "capture.raw")), 880, 2);
}

TEST_F(AudioBindingsScript, SamplesEffectsRecordsAndServers) {
	write_bytes(tmp / "tone.wav", tone_wav());
	EngineRun run = run_script("samples.lua", { tmp.get(), SCRIPTS }, { { "SDL_AUDIODRIVER", "dummy" } });
	expect_all_ok(run, 45);
	expect_reported(run, { "Condition ' engine_owned_and_lent ' failed.",
								 "Condition ' unlock_without_script_lock ' failed. returned: 0",
								 "Condition ' p_params.size()!=1 ' failed. returned: Variant()",
								 "Condition ' id==AUDIO_SAMPLE_INVALID_ID ' failed.",
								 "Condition ' !sample_manager->check(p_sample) ' failed. returned: AUDIO_FX_INVALID_ID" });
}

TEST_F(AudioBindingsScript, OggMusicPlaysAndBrokenFilesGiveCodes) {
	ASSERT_TRUE(write_ogg_sine(tmp / "tone.ogg", 1, MIX_RATE, MIX_RATE * 2, 440));
	Bytes ogg = read_bytes(tmp / "tone.ogg");
	write_bytes(tmp / "truncated.ogg", Bytes(ogg.begin(), ogg.begin() + 60));
	write_text(tmp / "text.ogg", "this is no Ogg Vorbis file\n");
	EngineRun run = run_script("ogg.lua", { tmp.get(), SCRIPTS }, disk_driver());
	expect_all_ok(run, 19);
	EXPECT_NEAR(crossings_per_second(read_bytes(tmp / "capture.raw")), 880, 10);
}

TEST_F(AudioBindingsScript, ScriptStreamsAndSamplesOverrideTheEngine) {
	ASSERT_TRUE(write_ogg_sine(tmp / "tone.ogg", 1, MIX_RATE, MIX_RATE / 2, 440));
	EngineRun run = run_script("wrappers.lua", { SCRIPTS, tmp.get() }, { { "SDL_AUDIODRIVER", "dummy" } });
	expect_all_ok(run, 24);
}

// Music made by type name and played from a scene main loop run by Main
// (which opens a window, hence the display): a second of the Ogg's 440 Hz,
// then the XM's C-5 at 16,726 Hz on a 64-frame square.
class GLAudioMusicScript : public AudioBindingsScript {
protected:
	void SetUp() override {
		AudioBindingsScript::SetUp();
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLAudioMusicScript, OggThenXMMadeByTypeNamePlayAtTheirPitch) {
	ASSERT_TRUE(write_ogg_sine(tmp / "tone.ogg", 1, MIX_RATE, MIX_RATE * 2, 440));
	XMFile xm;
	xm.patterns.push_back(xm_pattern(64, 4, { { 0, 0, { 61, 1, 0, 0, 0 } } }));
	xm.instruments = { xm_square_instrument(64) };
	write_bytes(tmp / "c5.xm", xm.bytes());
	std::string capture = tmp / "capture.raw";
	EngineRun run = run_script("music_by_type.lua", { tmp.get(), capture }, disk_driver());
	ASSERT_EQ(run.status, 0) << run.output << run.errors;
	size_t song_at = 0;
	ASSERT_EQ(sscanf(run.output.c_str(), "song at %zu", &song_at), 1) << run.output;
	EXPECT_EQ(run.output.substr(run.output.find('\n') + 1), "file after clearing: []\ndone\n");

	Bytes captured = read_bytes(capture);
	ASSERT_GT(captured.size(), song_at + 4 * MIX_RATE);
	song_at -= song_at % 4; // a whole frame
	Bytes ogg_part(captured.begin(), captured.begin() + song_at);
	Bytes xm_part(captured.begin() + song_at, captured.end());
	EXPECT_NEAR(crossings_per_second(ogg_part), 880, 880 * 0.01);
	double square = 2 * 16726.0 / 64; // two crossings a period
	EXPECT_NEAR(crossings_per_second(xm_part), square, square * 0.01);
}

// The square made by type name lands in the capture once, each of its
// frames at the mixer's level for a centred voice, with silence before and
// after it; a missing file gives a sample without properties.
TEST_F(GLAudioMusicScript, ASampleMadeByTypeNamePlaysOnceBetweenSilences) {
	write_bytes(tmp / "square.wav", square_wav());
	std::string capture = tmp / "capture.raw";
	EngineRun run = run_script("square_by_type.lua", { tmp.get(), capture }, disk_driver());
	ASSERT_EQ(run.status, 0) << run.output << run.errors;
	EXPECT_EQ(run.output, "length 22050\nmissing length nil\ncaptured\n");

	Bytes captured = read_bytes(capture);
	std::vector<std::pair<Sint16, Sint16> > frames(captured.size() / 4);
	for (size_t i = 0; i < frames.size(); i++) {
		memcpy(&frames[i].first, &captured[i * 4], 2);
		memcpy(&frames[i].second, &captured[i * 4 + 2], 2);
	}
	auto sounding = [](const std::pair<Sint16, Sint16> &p_frame) { return p_frame.first || p_frame.second; };
	auto first = std::find_if(frames.begin(), frames.end(), sounding);
	ASSERT_NE(first, frames.end());
	auto last = std::find_if(frames.rbegin(), frames.rend(), sounding).base();
	EXPECT_EQ(last - first, SQUARE_FRAMES);
	EXPECT_GE(frames.end() - last, MIX_RATE / 4);
	std::set<Sint16> left, right;
	for (auto frame = first; frame != last; ++frame) {
		left.insert(frame->first);
		right.insert(frame->second);
	}
	EXPECT_EQ(left, (std::set<Sint16>{ -5674, 5673 }));
	EXPECT_EQ(right, (std::set<Sint16>{ -5630, 5629 }));
}

TEST_F(GLAudioMusicScript, WithoutASoundDeviceTheGameEndsNormally) {
	write_bytes(tmp / "square.wav", square_wav());
	EngineEnvironment no_device = { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", tmp / "missing-folder/capture.raw" } };
	EngineRun run = run_script("square_by_type.lua", { tmp.get(), tmp / "missing-folder/capture.raw" }, no_device);
	EXPECT_EQ(run.status, 0) << run.errors;
	EXPECT_EQ(run.output, "length 22050\nmissing length nil\nno device\n");
}

} // namespace
