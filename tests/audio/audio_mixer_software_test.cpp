/*
 * Checks the software mixer against a slow reference mixed one frame at a time, and against frame
 * lists and levels worked out by hand. The fixture builds a test server and takes the mixer and
 * sample store from it; a test stores a sample, allocates a voice on it, sets pan and rate, then
 * pulls interleaved stereo through mix(). Volume ramps and the chunk signal are tied to the starts
 * of CHUNK-frame chunks, so the number of frames a test mixes at a time matters.
 */
#include "engine_test.h"

#include "audio/audio_test_support.h"
#include "types/signals/signal_target.h"

#include <cstdint>

namespace {

const char *MIXER_FILE = "audio/audio_mixer_software.cpp";
const int CHUNK = AudioMixerSoftware::CHUNK_FRAMES;

// A sample as the reference reads it: values scaled to 16 bits,
// interleaved; frames outside the data read as silence.
struct RefSample {
	std::vector<int> values;
	bool stereo = false;
	int length = 0;
	AudioSampleLoop loop = AUDIO_SAMPLE_LOOP_NONE;
	int begin = 0, end = 0;

	int value(int64_t p_frame, int p_channel) const {
		if (p_frame < 0 || p_frame >= length)
			return 0;
		return values[size_t(p_frame * (stereo ? 2 : 1) + (stereo ? p_channel : 0))];
	}
};

// One voice mixed frame by frame from the mixer's formulas, with none of
// its segment arithmetic: the turn rules run at the start of a chunk and
// whenever the position has passed the limit it was moving toward.
struct RefVoice {
	// Positions are fixed point with 13 fractional bits: 8192 is one frame, so frame 2.5 is 20480.
	int64_t pos = 0;
	bool backward = false;
	int volume = 255, pan = 128, rate = 1;
	int cl = 0, cr = 0, pl = 0, pr = 0;
	bool fresh = true, active = true;

	// False when the voice ends here.
	bool turn(const RefSample &s) {
		bool looping = s.loop != AUDIO_SAMPLE_LOOP_NONE;
		bool ping_pong = s.loop == AUDIO_SAMPLE_LOOP_PING_PONG;
		int64_t b = int64_t(s.begin) << 13, e = int64_t(s.end) << 13, len = int64_t(s.length) << 13;
		// The overshoot is carried through a turn. With a loop from 100 to 200, a forward loop
		// that reaches 201 goes to 201 - 200 + 100 = 101, while ping-pong reflects to 400 - 201 =
		// 199 and runs backward; there 99 reflects to 200 - 99 = 101.
		if (backward) {
			if (looping && pos < b) {
				pos = ping_pong ? 2 * b - pos : pos - b + e;
				backward = !ping_pong;
			} else if (pos < 0) {
				return false;
			}
		} else if (looping && pos >= e) {
			pos = ping_pong ? 2 * e - pos : pos - e + b;
			backward = ping_pong;
		} else if (pos >= len) {
			return false;
		}
		return true;
	}

	void chunk(const RefSample &s, int p_out_rate, std::vector<int64_t> &r_buffer) {
		if (!active)
			return;
		pl = cl;
		pr = cr;
		cl = volume * (255 - pan);
		cr = volume * pan;
		// The first chunk has no earlier gain to ramp from, so it starts at its own level instead
		// of fading in.
		if (fresh) {
			pl = cl;
			pr = cr;
			fresh = false;
		}
		bool ramp = pl != cl || pr != cr;
		int64_t inc = rate > 0 ? (int64_t(rate) * 8192) / p_out_rate : 0;
		// A voice at rate 0 stays active and keeps its position and direction. The gains above
		// have already moved on, so a volume change made while it is held is not ramped later.
		if (inc == 0)
			return;
		bool looping = s.loop != AUDIO_SAMPLE_LOOP_NONE;
		bool check = true;
		for (int n = 0; n < CHUNK; n++) {
			int64_t limit = backward ? (looping ? int64_t(s.begin) << 13 : 0) : (int64_t(looping ? s.end : s.length) << 13);
			// Going forward, this test is strict while turn() uses pos >= e. Within a chunk the
			// frame at the limit is therefore still read (frame 200 of a loop ending at 200), but
			// a chunk that starts exactly there turns first.
			if (check || (backward ? pos < limit : pos > limit)) {
				if (!turn(s)) {
					active = false;
					return;
				}
				check = false;
			}
			int64_t i = pos >> 13;
			int f = int(pos & 8191);
			// The ramp moves in 256ths from the old gain: n = 0 still has the old one, and n = 255
			// is one step short of the new one.
			int lv = ramp ? (pl * 256 + (cl - pl) * n) >> 8 : cl;
			int rv = ramp ? (pr * 256 + (cr - pr) * n) >> 8 : cr;
			int a = s.value(i, 0), bb = s.value(i + 1, 0);
			// Linear interpolation toward the next frame. Two 16-bit values differ by at most
			// 65535, and that times 8191 still fits an int.
			int vl = a + (((bb - a) * f) >> 13);
			a = s.value(i, 1);
			bb = s.value(i + 1, 1);
			int vr = a + (((bb - a) * f) >> 13);
			r_buffer[2 * n] += (int64_t(vl) * lv) >> 8;
			r_buffer[2 * n + 1] += (int64_t(vr) * rv) >> 8;
			pos += backward ? -inc : inc;
		}
	}
};

// Own arithmetic with a fixed seed, so a failing case repeats with the same data. The low 8 bits
// are dropped because they have short periods in a generator of this kind.
uint32_t next_random(uint32_t &r_state) {
	r_state = r_state * 1664525u + 1013904223u;
	return r_state >> 8;
}

class AudioMixerTest : public EngineTest {
protected:
	TestAudioServer *server = nullptr;
	AudioMixerSoftware *mixer = nullptr;
	AudioSampleManagerSoftware *store = nullptr;

	// Does not delete an earlier server: a caller that wants another arena size must memdelete the
	// current one first.
	void make_server(int p_arena) {
		server = memnew(TestAudioServer(p_arena));
		mixer = server->software_mixer();
		store = server->store();
	}
	void SetUp() override {
		EngineTest::SetUp();
		make_server(1 << 20);
	}
	void TearDown() override {
		memdelete(server);
		EngineTest::TearDown();
	}

	std::vector<Sint32> mix(int p_rate, int p_frames) {
		mixer->set_mix_rate(p_rate);
		std::vector<Sint32> out(size_t(p_frames) * 2);
		mixer->mix(out.data(), p_frames);
		return out;
	}

	// A 16-bit mono sample whose frame k holds k x 60, so each output
	// frame says which frame was read (volume 255, pan 0: left only).
	AudioSampleID ramp_sample(int p_frames) {
		// k x 60 has to fit 16 bits, so p_frames can be at most 547 (546 x 60 = 32760).
		std::vector<Sint16> values;
		for (int k = 0; k < p_frames; k++)
			values.push_back(Sint16(k * 60));
		return make_sample_16(store, values, false, 44100);
	}
	static std::vector<Sint32> expected_left_of_frames(const std::vector<int> &p_frames) {
		// 65025 is 255 x 255, the left gain at full volume and pan 0. Frame 100 holds 6000 and
		// comes out as 6000 x 65025 >> 8 = 1524023.
		std::vector<Sint32> out;
		for (int k : p_frames)
			out.push_back(Sint32((int64_t(k) * 60 * 65025) >> 8));
		return out;
	}
	static std::vector<Sint32> left_of(const std::vector<Sint32> &p_mix) {
		std::vector<Sint32> out;
		for (size_t i = 0; i < p_mix.size(); i += 2)
			out.push_back(p_mix[i]);
		return out;
	}
	// Relies on a new voice having volume 255. Mixed at 44100 the step is exactly one frame, so
	// output frame n reads sample frame p_offset + n until a loop turns it or the data ends.
	int full_left_voice(AudioSampleID p_sample, int p_offset = 0) {
		int voice = mixer->allocate_voice(p_sample, p_offset);
		mixer->set_voice_pan(voice, 0, 128);
		mixer->set_voice_mix_rate(voice, 44100);
		return voice;
	}
};

TEST_F(AudioMixerTest, MatchesTheReferenceForEveryFormatRateAndPan) {
	const int frames = 2000;
	const AudioSampleLoop loops[] = { AUDIO_SAMPLE_LOOP_NONE, AUDIO_SAMPLE_LOOP_FORWARD, AUDIO_SAMPLE_LOOP_PING_PONG };
	const int volumes_fixed[] = { 200, 200, 200, 200 };
	// 255 sounds at once, since the first chunk does not ramp; after that the gain ramps down,
	// down to silence, and up from silence.
	const int volumes_ramped[] = { 255, 100, 0, 230 };
	uint32_t seed = 12345;
	int cases = 0;
	for (bool sixteen : { false, true })
		for (bool stereo : { false, true })
			for (bool ramped : { false, true })
				for (int rate : { 11025, 22050, 44100, 48000, 96000 })
					for (int out_rate : { 44100, 48000 })
						for (int pan : { 0, 127, 255 })
							for (AudioSampleLoop loop : loops) {
								SCOPED_TRACE(testing::Message() << "16-bit " << sixteen << " stereo " << stereo << " ramped " << ramped << " rate " << rate << " out " << out_rate << " pan " << pan << " loop " << loop);
								RefSample ref;
								ref.stereo = stereo;
								ref.length = frames;
								ref.loop = loop;
								ref.begin = 300;
								ref.end = 1500;
								std::vector<Sint16> v16;
								std::vector<Sint8> v8;
								for (int k = 0; k < frames * (stereo ? 2 : 1); k++) {
									int raw = int(next_random(seed) & 0xFFFF) - 32768;
									if (sixteen) {
										v16.push_back(Sint16(raw));
										ref.values.push_back(raw);
									} else {
										// The store gets the top 8 bits, so the reference scales
										// those back up: raw 1000 becomes 3, and 3 * 256 = 768.
										v8.push_back(Sint8(raw >> 8));
										ref.values.push_back((raw >> 8) * 256);
									}
								}
								AudioSampleID id = sixteen ? make_sample_16(store, v16, stereo, rate) : make_sample_8(store, v8, stereo, rate);
								store->set_loop_type(id, loop);
								store->set_loop_end(id, ref.end);
								store->set_loop_begin(id, ref.begin);

								int voice = mixer->allocate_voice(id, 0);
								RefVoice rv;
								rv.pan = pan;
								rv.rate = rate;
								mixer->set_voice_pan(voice, Uint8(pan), 128);
								mixer->set_voice_mix_rate(voice, rate);
								// Four chunks are 1024 output frames. Rate 96000 into 48000 asks
								// for 2048 sample frames, more than the 2000 stored, so a voice
								// without a loop ends in the last chunk and its active flag is
								// compared too.
								for (int c = 0; c < 4; c++) {
									rv.volume = ramped ? volumes_ramped[c] : volumes_fixed[c];
									if (mixer->is_voice_active(voice))
										mixer->set_voice_volume(voice, Uint8(rv.volume));
									std::vector<int64_t> expected(CHUNK * 2, 0);
									rv.chunk(ref, out_rate, expected);
									std::vector<Sint32> got = mix(out_rate, CHUNK);
									ASSERT_EQ(std::vector<int64_t>(got.begin(), got.end()), expected) << "chunk " << c;
									ASSERT_EQ(mixer->is_voice_active(voice), rv.active) << "chunk " << c;
								}
								// Voice and sample are given back each round, because 720 cases
								// would run out of both tables. Stopping a voice that has already
								// ended raises no report.
								mixer->stop_voice(voice);
								store->free_sample(id);
								cases++;
							}
	EXPECT_EQ(cases, 720);
	expect_no_reports();
}

TEST_F(AudioMixerTest, LoopsTurnAtTheirLimits) {
	AudioSampleID id = ramp_sample(300);
	store->set_loop_end(id, 200);
	store->set_loop_begin(id, 100);
	struct {
		const char *name;
		AudioSampleLoop loop;
		std::vector<int> frames; // the first 1024 frames read
	} cases[] = { { "forward", AUDIO_SAMPLE_LOOP_FORWARD, {} }, { "ping-pong", AUDIO_SAMPLE_LOOP_PING_PONG, {} } };
	// Forward: 0..200, then back by 100 frames to 101..200 for ever.
	for (int k = 0; k <= 200; k++)
		cases[0].frames.push_back(k);
	while (cases[0].frames.size() < 1024)
		for (int k = 101; k <= 200; k++)
			cases[0].frames.push_back(k);
	// Ping-pong: 0..200, reflected at 200 to 199..100, at 100 to 101..200.
	for (int k = 0; k <= 200; k++)
		cases[1].frames.push_back(k);
	while (cases[1].frames.size() < 1024) {
		for (int k = 199; k >= 100; k--)
			cases[1].frames.push_back(k);
		for (int k = 101; k <= 200; k++)
			cases[1].frames.push_back(k);
	}
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		store->set_loop_type(id, c.loop);
		c.frames.resize(1024);
		int voice = full_left_voice(id);
		EXPECT_EQ(left_of(mix(44100, 1024)), expected_left_of_frames(c.frames));
		EXPECT_TRUE(mixer->is_voice_active(voice)) << "a loop never ends";
		mixer->stop_voice(voice);
	}
	expect_no_reports();
}

TEST_F(AudioMixerTest, OffsetsStartInsideTheSampleOrEndAtOnce) {
	AudioSampleID id = ramp_sample(500);
	// Allocating past the end succeeds. The voice ends silently in its first chunk, when its
	// position is checked against the length.
	int past = full_left_voice(id, 1000);
	EXPECT_EQ(mix(44100, CHUNK), std::vector<Sint32>(CHUNK * 2, 0));
	EXPECT_FALSE(mixer->is_voice_active(past));

	int inside = full_left_voice(id, 100);
	std::vector<int> frames;
	for (int k = 100; k < 500; k++)
		frames.push_back(k);
	frames.resize(2 * CHUNK, 0); // frame 500 reads the silence after the data, then nothing
	std::vector<Sint32> got = left_of(mix(44100, 2 * CHUNK));
	std::vector<Sint32> expected = expected_left_of_frames(frames);
	for (int n = 0; n < 2 * CHUNK; n++)
		ASSERT_EQ(got[n], expected[n]) << "frame " << n;
	EXPECT_FALSE(mixer->is_voice_active(inside));
	expect_no_reports();
}

TEST_F(AudioMixerTest, VolumeChangesRampAcrossOneChunkButNotTheFirst) {
	// With a constant sample the output shows just the gain, and 4000 frames outlast the three
	// chunks mixed here.
	AudioSampleID id = make_sample_16(store, std::vector<Sint16>(4000, 10000), false, 44100);
	int voice = full_left_voice(id);
	std::vector<Sint32> first = left_of(mix(44100, CHUNK));
	EXPECT_EQ(first, std::vector<Sint32>(CHUNK, (10000 * 65025) >> 8)) << "no fade-in";

	mixer->set_voice_volume(voice, 0);
	std::vector<Sint32> fade = left_of(mix(44100, CHUNK));
	// The gain falls from 65025 at frame 0 to 32512 at frame 128 and 254 at frame 255; the
	// following chunk is the first at 0.
	for (int n = 0; n < CHUNK; n++)
		ASSERT_EQ(fade[n], (10000 * ((65025 * 256 - 65025 * n) >> 8)) >> 8) << n;
	EXPECT_EQ(left_of(mix(44100, CHUNK)), std::vector<Sint32>(CHUNK, 0));
	expect_no_reports();
}

// Stops the voice it is given when the chunk signal reaches it.
class StopInSlot : public SignalTarget {
public:
	AudioMixerSoftware *mixer = nullptr;
	int voice = -1;
	int chunks = 0;
	// Runs inside mix(), while the signal for a chunk goes out. Resetting voice makes the stop
	// happen once, while chunks keeps counting.
	void on_chunk(unsigned int p_usec) {
		chunks++;
		if (voice >= 0)
			mixer->stop_voice(voice);
		voice = -1;
	}
	Method1<unsigned int> method() {
		Method1<unsigned int> m;
		m.set(this, &StopInSlot::on_chunk);
		return m;
	}
};

TEST_F(AudioMixerTest, StopFadesInsideAChunkSlotAndCutsOutside) {
	AudioSampleID id = make_sample_16(store, std::vector<Sint16>(10000, 10000), false, 44100);
	StopInSlot slot;
	slot.mixer = mixer;
	mixer->mix_chunk_signal.connect(slot.method());

	slot.voice = full_left_voice(id);
	mix(44100, CHUNK); // the slot stops it before it ever sounded
	EXPECT_FALSE(mixer->is_voice_active(slot.voice));

	int voice = full_left_voice(id);
	mix(44100, CHUNK);
	// Armed after one chunk has sounded, so the stop has a level to fade from.
	slot.voice = voice;
	std::vector<Sint32> faded = left_of(mix(44100, CHUNK));
	EXPECT_EQ(faded[0], (10000 * 65025) >> 8);
	// The last frame has gain 254 and comes out as 9921, against 2540039 for the first.
	EXPECT_LT(faded[CHUNK - 1], faded[0] / 200);
	EXPECT_GT(faded[CHUNK - 1], 0);
	EXPECT_FALSE(mixer->is_voice_active(voice));

	voice = full_left_voice(id);
	mix(44100, CHUNK);
	mixer->stop_voice(voice);
	EXPECT_EQ(mix(44100, CHUNK), std::vector<Sint32>(CHUNK * 2, 0)) << "cut";
	// Five mixes of one chunk each. The signal goes out for the last one too, though no voice is
	// left.
	EXPECT_EQ(slot.chunks, 5);
	expect_no_reports();
}

TEST_F(AudioMixerTest, ChunksStraddleCallsAndTheSignalCarriesTheirLength) {
	struct Counter : SignalTarget {
		std::vector<unsigned int> lengths;
		void on_chunk(unsigned int p_usec) { lengths.push_back(p_usec); }
	} counter;
	Method1<unsigned int> m;
	m.set(&counter, &Counter::on_chunk);
	mixer->mix_chunk_signal.connect(m);
	// 1000 frames take four chunks, 1024 frames. The signal carries a chunk's length in
	// microseconds, truncated: 256 frames at 44100 last 5804.
	mix(44100, 1000);
	EXPECT_EQ(counter.lengths, std::vector<unsigned int>(4, 5804u));
	mix(44100, 24);
	EXPECT_EQ(counter.lengths.size(), 4u) << "24 frames were left over";
	// The leftover is used up by now, so a single frame starts a new chunk, timed at the new rate.
	mix(48000, 1);
	EXPECT_EQ(counter.lengths.back(), 5333u);
	EXPECT_EQ(mixer->mix(nullptr, 0), 0);
}

TEST_F(AudioMixerTest, ReadsStayInsideAOneChunkArena) {
	struct {
		const char *name;
		bool stereo;
		int frames;
		AudioSampleLoop loop;
		int begin, end;
		std::vector<int> rates; // one per chunk; 0 holds the voice
	} cases[] = {
		{ "last 16-bit stereo frame, slowly", true, 64, AUDIO_SAMPLE_LOOP_NONE, 0, 0, { 11025, 11025, 11025 } },
		{ "one-frame loop at 20 times the rate", true, 64, AUDIO_SAMPLE_LOOP_FORWARD, 63, 64, { 882000, 882000 } },
		{ "one-frame ping-pong at 20 times the rate", false, 64, AUDIO_SAMPLE_LOOP_PING_PONG, 63, 64, { 882000, 882000 } },
		{ "rate 0 then 1.0", true, 1000, AUDIO_SAMPLE_LOOP_NONE, 0, 0, { 0, 44100, 44100, 44100, 44100 } },
		{ "loop type 7 plays as a forward loop", true, 64, AudioSampleLoop(7), 10, 64, { 88200, 88200 } },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		memdelete(server);
		// 4 bytes for a 16-bit stereo frame plus 12 for the guards, rounded up: 64 frames need 268
		// bytes and get 272.
		make_server((c.frames * 4 + 12 + 7) / 8 * 8); // chunks are 8-byte aligned
		std::vector<Sint16> values(size_t(c.frames) * (c.stereo ? 2 : 1), 30000);
		AudioSampleID id = make_sample_16(store, values, c.stereo, 44100);
		ASSERT_EQ(id, 0);
		store->set_loop_type(id, c.loop);
		if (c.end) {
			store->set_loop_end(id, c.end);
			store->set_loop_begin(id, c.begin);
		}
		int voice = full_left_voice(id);
		for (int rate : c.rates) {
			// The first case reads 64 frames in its first chunk, a quarter frame at a time, and
			// ends in its second. Its third rate is skipped because setters can report the id of
			// an ended voice.
			if (mixer->is_voice_active(voice))
				mixer->set_voice_mix_rate(voice, rate);
			std::vector<Sint32> out = left_of(mix(44100, CHUNK));
			// The sample is 30000 throughout, so blending with the zero guards can only lower the
			// level. Anything above 7620117 cannot have come from the sample.
			for (Sint32 v : out)
				ASSERT_LE(v, (30000 * 65025) >> 8);
		}
		EXPECT_EQ(mixer->is_voice_active(voice), c.loop != AUDIO_SAMPLE_LOOP_NONE);
	}
	expect_no_reports();
}

TEST_F(AudioMixerTest, AHeldVoiceKeepsItsDirection) {
	AudioSampleID id = ramp_sample(300);
	store->set_loop_end(id, 200);
	store->set_loop_begin(id, 100);
	store->set_loop_type(id, AUDIO_SAMPLE_LOOP_PING_PONG);
	int voice = full_left_voice(id, 150);
	std::vector<Sint32> first = left_of(mix(44100, CHUNK)); // 150..200, 199..100, 101..200, 199..195
	EXPECT_EQ(first.back(), expected_left_of_frames({ 195 })[0]);
	mixer->set_voice_mix_rate(voice, 0);
	EXPECT_EQ(mix(44100, CHUNK), std::vector<Sint32>(CHUNK * 2, 0)) << "held: silent, in place";
	EXPECT_TRUE(mixer->is_voice_active(voice));
	mixer->set_voice_mix_rate(voice, 44100);
	std::vector<Sint32> after = left_of(mix(44100, 3));
	EXPECT_EQ(after, expected_left_of_frames({ 194, 193, 192 })) << "still moving backward";
	expect_no_reports();
}

// A mixer of its own whose allocation counter starts where the test says.
class SeededMixer : public AudioMixerSoftware {
public:
	// The counter supplies the check of the next voice, so the wrap is reached without allocating
	// that many voices.
	SeededMixer(AudioSampleManagerSoftware *p_store, int p_counter) :
			AudioMixerSoftware(p_store) { allocation_counter = p_counter; }
};

TEST_F(AudioMixerTest, VoiceIdsCarryChecksThatWrap) {
	AudioSampleID id = ramp_sample(300);
	int first = mixer->allocate_voice(id, 0);
	// An id is slot + 64 x check. Slot 0 with check 1 is 64; when the slot is used again its check
	// is 2 and the id 128, so the old id no longer matches.
	EXPECT_EQ(first, 64);
	mixer->stop_voice(first);
	int second = mixer->allocate_voice(id, 0);
	EXPECT_EQ(second, 128);
	EXPECT_FALSE(mixer->is_voice_active(first));
	mixer->set_voice_volume(first, 10);
	expect_single_report(MIXER_FILE, "Index idx out of size (MAX_VOICES).");
	EXPECT_EQ(mixer->get_voice_mix_rate(-1), 0);
	expect_single_report(MIXER_FILE, "Index idx out of size (MAX_VOICES).");
	mixer->stop_voice(first); // stale: ignored without a report
	EXPECT_TRUE(mixer->is_voice_active(second));

	// Slot 0 is still held by second, so 63 more voices fill the table. The next request is
	// refused without a report.
	for (int i = 1; i < AudioMixerSoftware::MAX_VOICES; i++)
		ASSERT_GE(mixer->allocate_voice(id, 0), 0);
	EXPECT_EQ(mixer->allocate_voice(id, 0), AUDIO_VOICE_INVALID_ID);
	expect_no_reports();
	EXPECT_EQ(mixer->allocate_voice(-1, 0), AUDIO_VOICE_INVALID_ID);
	expect_single_report(MIXER_FILE, "Condition ' !asms->check( p_sample ) ' failed. returned: AUDIO_VOICE_INVALID_ID");

	SeededMixer seeded(store, AudioMixerSoftware::MAX_CHECK);
	int last = seeded.allocate_voice(id, 0);
	EXPECT_EQ(last, 0 + 64 * AudioMixerSoftware::MAX_CHECK);
	EXPECT_TRUE(seeded.is_voice_active(last));
	// Check 0 is skipped at the wrap. The slot is 1 because last still holds slot 0.
	EXPECT_EQ(seeded.allocate_voice(id, 0), 1 + 64 * 1) << "the check wraps to 1";
	expect_no_reports();
}

} // namespace
