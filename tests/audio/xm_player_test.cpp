/*
 * Each test writes a small module as bytes, loads it through XMLoader and steps an XMPlayer one
 * tick at a time, then compares player, channel or mixer state with values worked out by hand. The
 * play() helpers take a song from cells to a reset, running player, and ticks() is what moves it
 * on from there. The song, the player and the mixer voices are shared through the fixture. Voices
 * read the song's samples, so they are stopped before a song that played notes is freed. Most
 * tests finish by checking that nothing was reported.
 */
#include "audio/audio_test_support.h"
#include "audio/xm_test_support.h"
#include "os/file_test_support.h"

#include "audio/xm_loader.h"
#include "audio/xm_player.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Notes count semitones from 1, so C5 is C4 + 12 and a keymap slot is the note minus 1. The 96
// notes end just below KEY_OFF.
const uint8_t C4 = 49, D4 = 51, E4 = 53, C5 = 61, KEY_OFF = 97;
// Lies inside the volume range 0..64 with room on both sides, so slides up and down can both be
// seen before they reach a limit.
const uint8_t SAMPLE_VOLUME = 40;
const int LINEAR = 1, AMIGA = 0;

XMFileSample looping_square() {
	return xm_square_sample(SAMPLE_VOLUME);
}

XMFileInstrument square_instrument() {
	return xm_square_instrument(SAMPLE_VOLUME);
}

// Drives an XMPlayer tick by tick over a song loaded from bytes written in
// the test, with the software mixer of a test server as its voices.
class XMPlayerTest : public FileTest {
protected:
	TestAudioServer *server = nullptr;
	FileAccess *file = nullptr;
	XMSong song;
	XMPlayer player;

	void SetUp() override {
		FileTest::SetUp();
		server = memnew(TestAudioServer);
		file = FileAccess::create();
	}
	void TearDown() override {
		// The voices go first because they play sample data that free_song releases. The server
		// goes after both, since its mixer is needed to stop them.
		player.stop_voices(mixer());
		XMLoader::free_song(&song, song.pattern_count, song.instrument_count);
		memdelete(file);
		memdelete(server);
		FileTest::TearDown();
	}
	AudioMixerSoftware *mixer() { return server->software_mixer(); }

	// One pattern of p_rows rows holding p_cells, played from its start.
	void play(XMFile p_xm) {
		player.stop_voices(mixer()); // the load frees the samples they play
		write_bytes(tmp / "song.xm", p_xm.bytes());
		// A failed ASSERT leaves only this helper, not the calling test, so the test would go on
		// with a player that was not restarted.
		ASSERT_EQ(XMLoader::load_song(file, path("song.xm"), &song), OK);
		player.song = &song;
		player.reset_player();
		player.playing = true;
	}
	// Both instruments are identical, so a test that switches from 1 to 2 sees the effect of the
	// number alone. Cells name channels 0 to 3.
	void play(const std::vector<XMFileCell> &p_cells, int p_rows = 8, int p_flags = LINEAR) {
		XMFile xm;
		xm.flags = uint16_t(p_flags);
		xm.patterns.push_back(xm_pattern(p_rows, 4, p_cells));
		xm.instruments = { square_instrument(), square_instrument() };
		play(xm);
	}
	// The 255 is the volume handed to the player on every tick. It comes back as a factor in the
	// voice volume expected by the global volume test.
	void ticks(int p_count) {
		for (int i = 0; i < p_count; i++)
			player.tick_once(mixer(), 255);
	}
	const XMPlayer::XMChannel &channel(int p_index = 0) const { return player.channels[p_index]; }
	// Asks the mixer rather than the channel's active flag. The two can differ for a tick: a
	// faded-out channel is inactive while its voice still plays.
	bool sounding(int p_index = 0) { return mixer()->is_voice_active(channel(p_index).voice); }
};

TEST_F(XMPlayerTest, RowsAreReadAtTicksZeroSixAndTwelve) {
	play({ { 0, 0, { C4, 1, 0, 0, 0 } }, { 1, 0, { D4, 1, 0, 0, 0 } }, { 2, 0, { E4, 1, 0, 0, 0 } } });
	std::vector<int> notes;
	// At speed 6 the row steps fall on ticks 0, 6 and 12, so 13 ticks are the fewest that reach
	// the third row.
	for (int t = 0; t < 13; t++) {
		ticks(1);
		notes.push_back(channel().last_note);
	}
	EXPECT_EQ(notes, (std::vector<int>{ C4, C4, C4, C4, C4, C4, D4, D4, D4, D4, D4, D4, E4 }));
	// The row counter already names the row to read next, so it is 3 once row 2 has been read.
	EXPECT_EQ(player.row, 3);
	EXPECT_TRUE(sounding());
	expect_no_reports();
}

// In the linear table a semitone is 64 units: C4 to C5 is 4608 - 3840 = 768 = 12 × 64, and a
// finetune of -128 adds 64. In the other table an octave halves the period, 1712 to 856. Both
// double the rate per octave.
TEST_F(XMPlayerTest, PeriodsAndFrequenciesOfBothTables) {
	struct Case {
		int flags, finetune, note, period, frequency;
	} cases[] = {
		{ LINEAR, 0, C4, 4608, 8363 },
		{ AMIGA, 0, C4, 1712, 8363 },
		{ LINEAR, 0, C5, 3840, 16726 },
		{ AMIGA, 0, C5, 856, 16726 },
		{ LINEAR, -128, C4, 4672, 7893 }, // one semitone down
		{ AMIGA, -128, C4, 1814, 7892 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "flags " << c.flags << " finetune " << c.finetune << " note " << c.note);
		// No file is loaded here: the table is chosen by the song's flag alone, so it is enough to
		// set that and point the player at the song.
		song.flags = Uint8(c.flags ? XMSong::FLAG_LINEAR : 0);
		player.song = &song;
		EXPECT_EQ(player.get_period(c.finetune, c.note), c.period);
		EXPECT_EQ(player.get_frequency(c.period), c.frequency);
	}
	EXPECT_EQ(player.get_frequency(0), 0) << "no rate: the voice keeps its own";
	EXPECT_EQ(player.get_frequency(-5), 0);
}

TEST_F(XMPlayerTest, CFivePlaysAt16726HzInBothTables) {
	for (int flags : { LINEAR, AMIGA }) {
		SCOPED_TRACE(flags);
		play({ { 0, 0, { C5, 1, 0, 0, 0 } } }, 8, flags);
		ticks(1);
		ASSERT_TRUE(sounding());
		EXPECT_EQ(mixer()->get_voice_mix_rate(channel().voice), 16726);
		EXPECT_EQ(channel().period, flags == LINEAR ? 3840 : 856);
		// The next round loads into the same song, so this one is released first, voices before
		// samples.
		player.stop_voices(mixer());
		XMLoader::free_song(&song, song.pattern_count, song.instrument_count);
	}
	expect_no_reports();
}

// How the row step picks what a cell plays.
TEST_F(XMPlayerTest, NotesInstrumentsAndKeyOff) {
	struct Case {
		const char *name;
		// A first byte with bit 7 set is a mask of the fields that follow: 0x81 is a note alone,
		// 0x82 an instrument alone. Without that bit all five fields are present.
		std::vector<XMFileCell> cells; // rows 0 and 1 of channel 0
		bool sounds_after_row_1;
		bool same_voice; // row 1 kept the voice of row 0
		// Counted from 0, so instrument 2 in a cell becomes 1 here. 255 means that the channel has
		// had none yet.
		int instrument; // last instrument after row 1
	} cases[] = {
		{ "note without an instrument on a fresh channel", { { 1, 0, { 0x81, C4 } } }, false, true, 255 },
		{ "the same instrument alone changes nothing", { { 0, 0, { C4, 1, 0, 0, 0 } }, { 1, 0, { 0x82, 1 } } }, true, true, 0 },
		{ "another instrument alone replays the note", { { 0, 0, { C4, 1, 0, 0, 0 } }, { 1, 0, { 0x82, 2 } } }, true, false, 1 },
		{ "a note alone takes the last instrument", { { 0, 0, { C4, 2, 0, 0, 0 } }, { 1, 0, { 0x81, D4 } } }, true, false, 1 },
		{ "a missing instrument silences the cell", { { 0, 0, { C4, 1, 0, 0, 0 } }, { 1, 0, { D4, 9, 0, 0, 0 } } }, true, true, 0 },
		{ "key-off without a volume envelope cuts", { { 0, 0, { C4, 1, 0, 0, 0 } }, { 1, 0, { 0x81, KEY_OFF } } }, false, false, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		play(c.cells);
		// Six ticks finish row 0 at the default speed. The voice is noted before the seventh reads
		// row 1, which may replace it.
		ticks(6);
		int first_voice = channel().voice;
		ticks(1);
		EXPECT_EQ(sounding(), c.sounds_after_row_1);
		// Once the sound has ended there is no voice worth comparing, so same_voice has no bearing
		// on the silent cases.
		if (c.sounds_after_row_1) {
			EXPECT_EQ(channel().voice == first_voice, c.same_voice);
		}
		EXPECT_EQ(channel().last_instrument, c.instrument);
		player.stop_voices(mixer());
		XMLoader::free_song(&song, song.pattern_count, song.instrument_count);
	}
	expect_no_reports();
}

// Channel 1 plays D4 through a keymap slot left at 0, which shows that only the note with the bad
// entry is dropped and not the whole instrument.
TEST_F(XMPlayerTest, AKeymapEntryPastTheSamplesPlaysNothing) {
	XMFile xm;
	xm.patterns.push_back(xm_pattern(4, 4, { { 0, 0, { C4, 1, 0, 0, 0 } }, { 0, 1, { D4, 1, 0, 0, 0 } } }));
	XMFileInstrument two = square_instrument();
	two.samples.push_back(looping_square());
	two.keymap[C4 - 1] = 3; // the instrument has samples 0 and 1
	xm.instruments = { two };
	play(xm);
	ticks(1);
	EXPECT_FALSE(channel(0).active);
	EXPECT_TRUE(sounding(1));
	expect_no_reports();
}

TEST_F(XMPlayerTest, EnvelopesHoldAtTheSustainUntilKeyOff) {
	XMFile xm;
	// Row 10 is read on tick index 60, long after the envelope has reached its sustain point at x
	// = 20, where y = 62.
	xm.patterns.push_back(xm_pattern(32, 4, { { 0, 0, { C4, 1, 0, 0, 0 } }, { 10, 0, { 0x81, KEY_OFF } } }));
	XMFileInstrument instrument = square_instrument();
	instrument.volume_points = 12; // point i: x = 10 i, y = 64 - i
	instrument.volume_type = 1 | 2; // on, sustain
	instrument.volume_sustain = 2;
	// Subtracted from 65535 on each tick after key-off: 16 steps take 64000 and leave 1535, less
	// than one more step.
	instrument.fadeout = 4000;
	xm.instruments = { instrument };
	play(xm);
	std::vector<int> values;
	for (int t = 0; t < 25; t++) {
		ticks(1);
		values.push_back(channel().volume_envelope.value);
	}
	EXPECT_EQ(values[0], 64);
	EXPECT_EQ(values[9], 64) << "one step of y per 10 ticks, truncated";
	EXPECT_EQ(values[10], 63);
	EXPECT_EQ(values[24], 62) << "held at the sustain point";
	// 25 ticks have run, so this brings the total to 61, and the last of them reads row 10. That
	// same tick already takes the first fadeout step.
	ticks(61 - 25); // the key-off row
	EXPECT_TRUE(channel().key_off);
	EXPECT_EQ(channel().fade, 65535 - 4000);
	ticks(10);
	EXPECT_EQ(channel().volume_envelope.value, 61) << "released from the sustain";
	// Fade steps so far: one on the key-off tick, ten in the previous call and five here, 16 in
	// all.
	ticks(5);
	EXPECT_TRUE(channel().active) << "16 fadeout steps leave 1535";
	ticks(1);
	EXPECT_FALSE(channel().active) << "the 17th empties the fade counter";
	EXPECT_TRUE(sounding());
	ticks(1);
	EXPECT_FALSE(sounding()) << "its voice stops on the next tick";
	expect_no_reports();
}

// Chooses the channel value an effect case watches. Arpeggio and vibrato are read from the offset
// because they bend the pitch without changing the period.
enum Field {
	VOLUME,
	PERIOD,
	VIBRATO_OFFSET,
	PAN,
	SOUNDING,
	FINETUNE
};

struct EffectCase {
	const char *name;
	std::vector<XMFileCell> cells;
	Field field;
	// Its length is also the number of ticks run. Entries 0 to 5 belong to row 0, and entry 6 is
	// the first tick of row 1.
	std::vector<int> per_tick; // channel 0 after each tick from the first
};

class XMPlayerEffectTest : public XMPlayerTest {
protected:
	int read(Field p_field) {
		switch (p_field) {
			case VOLUME:
				return channel().volume;
			case PERIOD:
				return channel().period;
			case VIBRATO_OFFSET:
				return channel().vibrato_offset;
			case PAN:
				return channel().pan;
			case SOUNDING:
				return sounding();
			case FINETUNE:
				return channel().finetune;
		}
		return 0;
	}
	// Plays each case from a fresh load, so no effect memory or slide carries over from the case
	// before. Whole sequences are compared, so a failure shows on which tick it went wrong.
	void run(const std::vector<EffectCase> &p_cases) {
		for (const EffectCase &c : p_cases) {
			SCOPED_TRACE(c.name);
			play(c.cells);
			std::vector<int> seen;
			for (size_t t = 0; t < c.per_tick.size(); t++) {
				ticks(1);
				seen.push_back(read(c.field));
			}
			EXPECT_EQ(seen, c.per_tick);
			player.stop_voices(mixer());
			XMLoader::free_song(&song, song.pattern_count, song.instrument_count);
		}
		expect_no_reports();
	}
};

// For A the high digit raises and the low one lowers, from the second tick of a row on: AF0 gives
// 40, 55, then 64 instead of 70. Column slides 0x6x and 0x7x act on the first tick too. C41 asks
// for 65, above the limit, and leaves the sample's 40.
TEST_F(XMPlayerEffectTest, VolumeEffects) {
	run({
			{ "A10 raises on later ticks", { { 0, 0, { C4, 1, 0, 0xA, 0x10 } } }, VOLUME, { 40, 41, 42, 43, 44, 45 } },
			{ "A01 lowers on later ticks", { { 0, 0, { C4, 1, 0, 0xA, 0x01 } } }, VOLUME, { 40, 39, 38, 37, 36, 35 } },
			{ "A00 repeats the last slide", { { 0, 0, { C4, 1, 0, 0xA, 0x02 } }, { 1, 0, { 0x88, 0xA } } }, VOLUME, { 40, 38, 36, 34, 32, 30, 30, 28, 26, 24, 22, 20 } },
			{ "A slides stop at 64", { { 0, 0, { C4, 1, 0, 0xA, 0xF0 } } }, VOLUME, { 40, 55, 64, 64, 64, 64 } },
			{ "column 0x65 slides on every tick", { { 0, 0, { C4, 1, 0x65, 0, 0 } } }, VOLUME, { 35, 30, 25, 20, 15, 10 } },
			{ "column 0x75 slides up", { { 0, 0, { C4, 1, 0x75, 0, 0 } } }, VOLUME, { 45, 50, 55, 60, 64, 64 } },
			{ "column 0x83 on tick 0 only", { { 0, 0, { C4, 1, 0x83, 0, 0 } } }, VOLUME, { 37, 37, 37 } },
			{ "column 0x93 on tick 0 only", { { 0, 0, { C4, 1, 0x93, 0, 0 } } }, VOLUME, { 43, 43, 43 } },
			{ "column 0x30 sets 32", { { 0, 0, { C4, 1, 0x30, 0, 0 } } }, VOLUME, { 32, 32 } },
			{ "C20 sets 32", { { 0, 0, { C4, 1, 0, 0xC, 0x20 } } }, VOLUME, { 32, 32 } },
			{ "C41 is out of range", { { 0, 0, { C4, 1, 0, 0xC, 0x41 } } }, VOLUME, { 40, 40 } },
			{ "EA3 fine up", { { 0, 0, { C4, 1, 0, 0xE, 0xA3 } } }, VOLUME, { 43, 43, 43 } },
			{ "EB3 fine down", { { 0, 0, { C4, 1, 0, 0xE, 0xB3 } } }, VOLUME, { 37, 37, 37 } },
	});
}

// Slide parameters count 4 period units each: 102 takes 8 per tick, and 308 takes 32, reaching D4
// = 4608 - 128 = 4480 in four ticks and staying there. Arpeggio 047 cycles through 0, 4 × 64 and 7
// × 64 units, negative because a smaller period is a higher pitch. E5x sets 16 x - 128.
TEST_F(XMPlayerEffectTest, PitchEffects) {
	run({
			{ "102 slides up on later ticks", { { 0, 0, { C4, 1, 0, 1, 2 } } }, PERIOD, { 4608, 4600, 4592, 4584, 4576, 4568 } },
			{ "202 slides down", { { 0, 0, { C4, 1, 0, 2, 2 } } }, PERIOD, { 4608, 4616, 4624, 4632, 4640, 4648 } },
			{ "E12 fine up once", { { 0, 0, { C4, 1, 0, 0xE, 0x12 } } }, PERIOD, { 4600, 4600, 4600 } },
			{ "E22 fine down once", { { 0, 0, { C4, 1, 0, 0xE, 0x22 } } }, PERIOD, { 4616, 4616, 4616 } },
			{ "308 glides to the new note", { { 0, 0, { C4, 1, 0, 0, 0 } }, { 1, 0, { D4, 1, 0, 3, 8 } } }, PERIOD, { 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4576, 4544, 4512, 4480, 4480 } },
			{ "column 0xF1 glides at 16", { { 0, 0, { C4, 1, 0, 0, 0 } }, { 1, 0, { D4, 1, 0xF1, 0, 0 } } }, PERIOD, { 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4544, 4480, 4480 } },
			{ "047 arpeggio", { { 0, 0, { C4, 1, 0, 0, 0x47 } } }, VIBRATO_OFFSET, { 0, -256, -448, 0, -256, -448 } },
			{ "448 vibrato", { { 0, 0, { C4, 1, 0, 4, 0x48 } } }, VIBRATO_OFFSET, { 0, 0, 24, 45, 58, 63 } },
			{ "E58 finetune 0", { { 0, 0, { C4, 1, 0, 0xE, 0x58 } } }, FINETUNE, { 0, 0 } },
			{ "E50 finetune -128", { { 0, 0, { C4, 1, 0, 0xE, 0x50 } } }, FINETUNE, { -128, -128 } },
	});
}

// Pan starts at the sample's 128. Column 0xC4 gives 4 × 16 = 64, and 0xD2 takes 2 on every tick,
// the first included, while P waits for the second. K00 differs from a key-off note, which cuts a
// channel that has no volume envelope.
TEST_F(XMPlayerEffectTest, PanningAndNoteEffects) {
	run({
			{ "8xx sets the pan", { { 0, 0, { C4, 1, 0, 8, 0x40 } } }, PAN, { 0x40, 0x40 } },
			{ "column 0xC4 sets 64", { { 0, 0, { C4, 1, 0xC4, 0, 0 } } }, PAN, { 64, 64 } },
			{ "column 0xD2 slides left every tick", { { 0, 0, { C4, 1, 0xD2, 0, 0 } } }, PAN, { 126, 124, 122 } },
			{ "P10 does nothing on tick 0", { { 0, 0, { C4, 1, 0, 25, 0x10 } } }, PAN, { 128, 129, 130 } },
			{ "EC3 cuts at tick 3", { { 0, 0, { C4, 1, 0, 0xE, 0xC3 } } }, SOUNDING, { 1, 1, 1, 0, 0, 0 } },
			{ "ED2 starts the note two ticks late", { { 0, 0, { C4, 1, 0, 0xE, 0xD2 } } }, SOUNDING, { 0, 0, 1, 1, 1, 1 } },
			{ "K00 without an envelope keeps sounding", { { 0, 0, { C4, 1, 0, 20, 0 } } }, SOUNDING, { 1, 1, 1, 1, 1, 1 } },
	});
}

// E93 restarts every 3 ticks. A restart shows as a new voice handle, and the next one would fall
// on tick 6, just outside the loop.
TEST_F(XMPlayerTest, RetriggerRestartsTheVoice) {
	play({ { 0, 0, { C4, 1, 0, 0xE, 0x93 } } });
	std::vector<int> voices;
	for (int t = 0; t < 6; t++) {
		ticks(1);
		voices.push_back(channel().voice);
	}
	EXPECT_EQ(voices[1], voices[0]);
	EXPECT_EQ(voices[2], voices[0]);
	EXPECT_NE(voices[3], voices[0]) << "tick 3 restarts";
	EXPECT_EQ(voices[5], voices[3]);
	EXPECT_TRUE(sounding());
}

TEST_F(XMPlayerTest, GlobalVolumeEffectsTouchOnlyLaterTicks) {
	// Effect 17 slides the global volume, here down by 1, and effect 16 sets it. The plain note on
	// channel 1 is there to show that its pan stays put.
	play({ { 0, 0, { C4, 1, 0, 17, 0x01 } }, { 0, 1, { C4, 1, 0, 0, 0 } } });
	ticks(1);
	EXPECT_EQ(player.global_volume, 64);
	EXPECT_EQ(channel(1).pan, 128) << "other channels are not touched";
	ticks(1);
	EXPECT_EQ(player.global_volume, 63);
	play({ { 0, 0, { C4, 1, 0, 16, 0x20 } } });
	ticks(1);
	EXPECT_EQ(player.global_volume, 32);
	// The channel volume is first scaled from 0..64 to 0..255: 40 × 255 >> 6 = 159. Then 32 × 255
	// × 159 = 1297440, and >> 14 gives 79.
	EXPECT_EQ(mixer()->get_voice_volume(channel().voice), (32 * 255 * ((SAMPLE_VOLUME * 255) >> 6)) >> 14);
}

// Song flow: the row and order the player reads next.
TEST_F(XMPlayerTest, JumpsBreaksSpeedAndPatternDelay) {
	struct Case {
		const char *name;
		std::vector<XMFileCell> cells; // of pattern 1, 32 rows
		int length; // order: 0, 0, 0, 1, 0, ... starting at order 3
		int ticks;
		// After 7 ticks at speed 6 a second row has been read, so row is one past the row landed
		// on: D10 jumps to row 16 and leaves 17. EE2 stretches row 0 to 8 ticks, so row 1 is read
		// only on the ninth.
		int order, row; // what the next row step reads
		int speed, bpm;
	} cases[] = {
		{ "D10 continues at row 16 of the next order", { { 0, 0, { 0x98, 13, 0x10 } } }, 5, 7, 4, 17, 6, 125 },
		{ "a break on the last order is dropped", { { 0, 0, { 0x98, 13, 0x10 } } }, 4, 7, 3, 2, 6, 125 },
		{ "B02 then D05", { { 0, 0, { 0x98, 11, 2 } }, { 0, 1, { 0x98, 13, 5 } } }, 5, 7, 2, 6, 6, 125 },
		{ "D05 then B02", { { 0, 0, { 0x98, 13, 5 } }, { 0, 1, { 0x98, 11, 2 } } }, 5, 7, 2, 6, 6, 125 },
		{ "B09 past the song is dropped", { { 0, 0, { 0x98, 11, 9 } } }, 5, 7, 3, 2, 6, 125 },
		{ "D40 past the rows starts row 0", { { 0, 0, { 0x98, 13, 0x40 } } }, 5, 7, 4, 1, 6, 125 },
		{ "F03 sets the speed", { { 0, 0, { 0x98, 15, 3 } } }, 5, 4, 3, 2, 3, 125 },
		{ "F1F sets speed 31", { { 0, 0, { 0x98, 15, 0x1F } } }, 5, 1, 3, 1, 31, 125 },
		{ "F20 sets BPM 32", { { 0, 0, { 0x98, 15, 0x20 } } }, 5, 7, 3, 2, 6, 32 },
		{ "F00 does nothing", { { 0, 0, { 0x88, 15 } } }, 5, 7, 3, 2, 6, 125 },
		{ "EE2 makes the row 8 ticks long", { { 0, 0, { 0x98, 14, 0xE2 } } }, 5, 8, 3, 1, 6, 125 },
		{ "the row after EE2", { { 0, 0, { 0x98, 14, 0xE2 } } }, 5, 9, 3, 2, 6, 125 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		XMFile xm;
		xm.length = uint16_t(c.length);
		xm.order[3] = 1;
		xm.patterns.push_back(xm_pattern(32, 4, {}));
		xm.patterns.push_back(xm_pattern(32, 4, c.cells));
		play(xm);
		// Has to follow play(), which resets the player. Order 3 is the only one that names
		// pattern 1, so the effects run once and the empty pattern 0 adds none.
		player.order_position = 3;
		ticks(c.ticks);
		EXPECT_EQ(player.order_position, c.order);
		EXPECT_EQ(player.row, c.row);
		EXPECT_EQ(player.speed, c.speed);
		EXPECT_EQ(player.bpm, c.bpm);
		// The cells hold effects but no notes, so no voice is playing a sample and none needs
		// stopping first.
		XMLoader::free_song(&song, song.pattern_count, song.instrument_count);
	}
	expect_no_reports();
}

} // namespace
