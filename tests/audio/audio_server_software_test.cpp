/*
 * Tests AudioServerSoftware by playing both sides of it: a test sends commands with play_fx,
 * change_fx and stop_fx, then calls mix_locked to run the pass that carries them out. Commands
 * wait in a ring until such a pass, so a test must mix before it looks at voices in the mixer.
 * Errors arrive as collected reports, which a test compares and clears before it provokes the next
 * one. The fixture supplies a server with one looping and one very short sample, while
 * ConstantStream feeds known values into the gain tests.
 */
#include "engine_test.h"

#include "audio/audio_test_support.h"
#include "types/iapi/global_vars.h"
#include "types/signals/signal_target.h"

namespace {

const char *SERVER_FILE = "audio/audio_server_software.cpp";
const int FX_MAX = AudioServerSoftware::FX_MAX;

// An output stream that adds one value to every sample of the pass.
class ConstantStream : public SignalTarget {
public:
	// Read anew in add, so a test can change it between passes while the stream stays registered.
	Sint32 value = 0;
	int calls = 0;
	void add(Sint32 *p_buffer, int p_frames) {
		calls++;
		// The buffer holds left and right values in turn, so 100 frames are 200 values. Adding
		// rather than assigning keeps whatever was mixed before.
		for (int i = 0; i < p_frames * 2; i++)
			p_buffer[i] += value;
	}
	Method2<Sint32 *, int> method() {
		// The bound method points at this object, so the stream has to outlive its registration:
		// cancel it or destroy the server first.
		Method2<Sint32 *, int> m;
		m.set(this, &ConstantStream::add);
		return m;
	}
};

class AudioServerTest : public EngineTest {
protected:
	TestAudioServer *server = nullptr;
	// The mixer and the store come from the server and are not deleted on their own in TearDown.
	AudioMixerSoftware *mixer = nullptr;
	AudioSampleManagerSoftware *store = nullptr;
	AudioSampleID looping = -1; // 100 frames at 22050 Hz, looping
	AudioSampleID short_one = -1; // 10 frames, ends in the first chunk

	void SetUp() override {
		EngineTest::SetUp();
		server = memnew(TestAudioServer);
		mixer = server->software_mixer();
		store = server->store();
		// Played at 44100 Hz, 100 frames at 22050 Hz last 200 output frames. That is less than one
		// 256-frame pass, so without the loop set below the effect would end in its first pass.
		looping = make_sample_16(store, std::vector<Sint16>(100, 1000), false, 22050);
		store->set_loop_type(looping, AUDIO_SAMPLE_LOOP_FORWARD);
		store->set_loop_end(looping, 100);
		short_one = make_sample_16(store, std::vector<Sint16>(10, 1000), false, 44100);
	}
	void TearDown() override {
		memdelete(server);
		EngineTest::TearDown();
	}
	// Searches the mixer for an active voice, trying ids built as index + 64 * check from check 1
	// upwards, so index 0 with check 1 is 64. Returns -1 when none is found. With several active
	// voices the lowest check would win, whichever effect it belonged to.
	int voice_of(int p_fx) {
		// The slot's voice is the only active one in these tests.
		for (int check = 1; check < 200; check++)
			for (int idx = 0; idx < AudioMixerSoftware::MAX_VOICES; idx++)
				if (mixer->is_voice_active(idx + 64 * check))
					return idx + 64 * check;
		return -1;
	}
};

// An effect id is check * FX_MAX + slot, and the check counts up with each play. With 32 slots the
// first id is 1 * 32 + 0 = 32 and the second 2 * 32 + 1 = 65. The check is what tells an old id
// from a new effect in the same slot.
TEST_F(AudioServerTest, EffectIdsNameSlotAndCheckAndSlotsRunOut) {
	int first = server->play_fx(looping);
	int second = server->play_fx(looping);
	EXPECT_EQ(first, 32);
	EXPECT_EQ(second, 65);
	EXPECT_TRUE(server->is_fx_active(first)) << "active before the audio thread started it";
	server->mix_locked(44100, 256);
	// Fills slots 2 to FX_MAX - 2, which leaves exactly one slot for the short effect.
	for (int i = 2; i < FX_MAX - 1; i++)
		ASSERT_GE(server->play_fx(looping), 0);
	int last = server->play_fx(short_one);
	ASSERT_GE(last, 0);
	EXPECT_EQ(server->play_fx(looping), AUDIO_FX_INVALID_ID);
	expect_single_report(SERVER_FILE, "AudioServerSoftware::play_fx: out of FX slots.");

	server->mix_locked(44100, 256); // the short one ends by itself
	EXPECT_FALSE(server->is_fx_active(last));
	server->stop_fx(last); // nothing to stop: nothing queued, no report
	// The freed slot is the last one, so the id modulo FX_MAX must be FX_MAX - 1. The old id stays
	// inactive because its check no longer matches.
	int reused = server->play_fx(looping);
	EXPECT_EQ(reused % FX_MAX, FX_MAX - 1) << "the ended effect's slot";
	EXPECT_FALSE(server->is_fx_active(last));
	EXPECT_TRUE(server->is_fx_active(reused));
	expect_no_reports();
}

TEST_F(AudioServerTest, TheRingHoldsSixtyThreeCommands) {
	int fx = server->play_fx(looping);
	AudioServer::FxParams params;
	// The play above took one place, so 62 changes bring the ring to 63 commands with no pass in
	// between to drain it.
	for (int i = 0; i < 62; i++)
		server->change_fx(fx, &params);
	expect_no_reports();
	EXPECT_EQ(server->play_fx(looping), AUDIO_FX_INVALID_ID);
	expect_single_report(SERVER_FILE, "AudioServerSoftware::play_fx: ringbuffer full.");
	server->stop_fx(fx);
	expect_single_report(SERVER_FILE, "AudioServerSoftware::stop_fx: ringbuffer full.");
	server->change_fx(fx, &params);
	expect_single_report(SERVER_FILE, "AudioServerSoftware::change_fx: ringbuffer full.");

	server->mix_locked(44100, 256);
	expect_no_reports();
	EXPECT_GE(server->play_fx(looping), 0) << "drained";
}

TEST_F(AudioServerTest, CommandsThatCannotApplyAreReportedOnTheAudioThread) {
	int fx = server->play_fx(looping);
	server->mix_locked(44100, 256);
	// Both commands are queued before the pass. The stop is carried out first, so the change finds
	// an effect that is no longer playing.
	server->stop_fx(fx);
	server->change_fx(fx, AudioServer::FxParams());
	server->mix_locked(44100, 256);
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "CMD_STAGE wrongly issued\n" }));
	take_reports();

	// The sample exists when play_fx checks it but is gone when the pass tries to start the voice,
	// so the failure shows up there and the id becomes inactive.
	int doomed = server->play_fx(short_one);
	store->free_sample(short_one);
	server->mix_locked(44100, 256);
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Condition ' !asms->check( p_sample ) ' failed. returned: AUDIO_VOICE_INVALID_ID", "Likely out of voices\n" }));
	take_reports();
	EXPECT_FALSE(server->is_fx_active(doomed));

	server->change_fx(doomed + FX_MAX, AudioServer::FxParams()); // a check the slot never had
	server->mix_locked(44100, 256);
	expect_single_report(SERVER_FILE, "Condition ' check!=fx[idx].check ' failed. Continuing..:");

	// From here on the arguments are refused in the call itself, so the reports come without a
	// pass.
	server->change_fx(-1, AudioServer::FxParams());
	expect_single_report(SERVER_FILE, "Condition ' p_sample<0 ' failed.");
	server->change_fx(fx, nullptr);
	expect_single_report(SERVER_FILE, "Condition ' p_fx_params==0 ' failed.");
	EXPECT_EQ(server->play_fx(-1), AUDIO_FX_INVALID_ID);
	expect_single_report(SERVER_FILE, "Condition ' !sample_manager->check(p_sample) ' failed. returned: AUDIO_FX_INVALID_ID");
	EXPECT_FALSE(server->is_fx_active(-1));
	expect_single_report(SERVER_FILE, "Index idx out of size (FX_MAX).");
}

TEST_F(AudioServerTest, ParametersReachTheVoiceAndAreKeptAsSent) {
	AudioServer::FxParams params;
	params.volume = 2.0f; // wraps
	params.pan = 0.5f;
	params.depth = 1.0f;
	params.rate_shift = 0.5f;
	params.cutoff = 1000.0f;
	params.resonance = 0.5f;
	params.chorus = 0.25f;
	params.reverb = 1.0f;
	int fx = server->play_fx(looping, params);
	server->mix_locked(44100, 256);
	int voice = voice_of(fx);
	ASSERT_GE(voice, 0);
	// Levels are scaled by 255, cut to an integer and kept in 8 bits: 2.0 gives 510, which wraps
	// to 254, and a pan of 0.5 gives 127.5, cut to 127. The rate shift multiplies the sample's own
	// rate: 22050 * 0.5 = 11025.
	EXPECT_EQ(mixer->get_voice_volume(voice), 254);
	EXPECT_EQ(mixer->get_voice_pan(voice), 127);
	EXPECT_EQ(mixer->get_voice_depth(voice), 255);
	EXPECT_EQ(mixer->get_voice_mix_rate(voice), 11025);
	EXPECT_EQ(mixer->get_voice_chorus(voice), 63);
	EXPECT_EQ(mixer->get_voice_reverb(voice), 255);

	AudioServer::FxParams changed;
	changed.volume = 0.5f;
	changed.rate_shift = 2.0f;
	server->set_sfx_volume(0.5f);
	server->change_fx(fx, changed);
	server->mix_locked(44100, 256);
	// Effect volume and server volume multiply: 0.5 * 0.5 * 255 = 63.75, cut to 63. The parameters
	// read back below still hold 0.5, so the server volume is not folded into them.
	EXPECT_EQ(mixer->get_voice_volume(voice), 63);
	EXPECT_EQ(mixer->get_voice_mix_rate(voice), 44100);

	AudioServer::FxParams read;
	ASSERT_EQ(server->get_fx_params(fx, read), OK);
	EXPECT_EQ(read.rate_shift, 2.0f) << "the parameters last sent";
	EXPECT_EQ(read.volume, 0.5f);
	expect_no_reports();

	server->stop_fx(fx);
	server->mix_locked(44100, 256);
	EXPECT_EQ(server->get_fx_params(fx, read), OK) << "a stopped effect still in its slot";
	EXPECT_EQ(server->get_fx_params(fx + FX_MAX, read), ERR_INVALID_PARAMETER);
	expect_single_report(SERVER_FILE, "Condition ' fx[idx].check!=check ' failed. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(server->get_fx_params(5, read), ERR_INVALID_PARAMETER) << "a slot never used";
	expect_single_report(SERVER_FILE, "Condition ' fx[idx].stage==STAGE_OFF ' failed. returned: ERR_INVALID_PARAMETER");
	// An effect whose voice could not start leaves its slot off, unlike a stopped one, whose
	// parameters stay readable.
	int doomed = server->play_fx(short_one);
	store->free_sample(short_one);
	server->mix_locked(44100, 256);
	take_reports();
	EXPECT_EQ(server->get_fx_params(doomed, read), ERR_INVALID_PARAMETER);
	expect_single_report(SERVER_FILE, "Condition ' fx[idx].stage==STAGE_OFF ' failed. returned: ERR_INVALID_PARAMETER");
}

// The gain here is 178, and a value is shifted right by 8 before it is multiplied: 8323072 >> 8 =
// 32512, and 32512 * 178 = 5787136. That order is why 255 comes out as 0. Results beyond the
// signed 24-bit range stop at its ends.
TEST_F(AudioServerTest, GainScalesAndClampsToTwentyFourBits) {
	ConstantStream stream;
	server->request_output_stream(stream.method());
	server->request_output_stream(stream.method()); // not twice
	struct {
		Sint32 in, out;
	} cases[] = {
		{ 8323072, 5787136 },
		{ 1 << 30, 8388607 },
		{ -(1 << 30), -8388608 },
		{ 255, 0 },
	};
	for (auto &c : cases) {
		stream.value = c.in;
		std::vector<Sint32> out = server->mix_locked(48000, 100);
		EXPECT_EQ(out, std::vector<Sint32>(200, c.out)) << c.in;
	}
	// Four passes and four calls: the second request for the same method added nothing.
	EXPECT_EQ(stream.calls, 4);
	EXPECT_EQ(server->get_stream_mix_rate(), 48000);
	server->cancel_output_stream(stream.method());
	EXPECT_EQ(server->mix_locked(44100, 10), std::vector<Sint32>(20, 0));
	EXPECT_EQ(stream.calls, 4);
	expect_no_reports();
}

// The setting is multiplied by 255 and cut to an integer: 0.7 gives 178, so 1000 * 256 comes out
// as 1000 * 178 = 178000. For 1.1 the result is 280, and 280 - 256 = 24.
TEST_F(AudioServerTest, GainComesFromTheSetting) {
	GlobalVars *settings = memnew(GlobalVars);
	struct {
		Variant gain;
		Sint32 out; // for a mixed value of 1000 x 256
		std::vector<std::string> reports;
	} cases[] = {
		{ 0.7, 178000, {} },
		{ 1.0, 255000, {} },
		{ 1.1, 24000, {} }, // 280 keeps its low 8 bits
		{ true, 255000, {} },
		{ 0, 0, {} },
		{ "x", 0, { "Incompatible Types" } },
	};
	ConstantStream stream;
	stream.value = 1000 * 256;
	for (auto &c : cases) {
		SCOPED_TRACE(c.gain.get_string().utf8().get_data());
		settings->set("audio/sw_gain", c.gain);
		// The gain is read during construction, so each case needs a new server made after the
		// setting, and a wrong type is reported before the first pass.
		TestAudioServer *gained = memnew(TestAudioServer(1024));
		EXPECT_EQ(report_messages(), c.reports);
		take_reports();
		gained->request_output_stream(stream.method());
		EXPECT_EQ(gained->mix_locked(44100, 4), std::vector<Sint32>(8, c.out));
		memdelete(gained);
	}
	memdelete(settings);
}

TEST_F(AudioServerTest, EffectChecksWrap) {
	server->seed_fx_check(AudioServerSoftware::MAX_FX_CHECK);
	int last = server->play_fx(looping);
	EXPECT_EQ(last, AudioServerSoftware::MAX_FX_CHECK * FX_MAX);
	EXPECT_GT(last, 0);
	// After the highest check the count goes back to 1, not 0, so slot 1 gets 1 * FX_MAX + 1. The
	// id before it must still fit a positive int, since negative ids are refused.
	EXPECT_EQ(server->play_fx(looping), 1 + FX_MAX);
	server->mix_locked(44100, 256);
	EXPECT_TRUE(server->is_fx_active(last));
	expect_no_reports();
}

} // namespace
