/*
 * Plays small XM songs through a software audio server and checks the player behind the stream,
 * either by mixing whole chunks or by ticking it directly. SetUp creates the server before the
 * stream, because a stream without one reports an error and will not play; TearDown drops them in
 * reverse. Songs are built in memory, written to a temporary directory and loaded through the
 * "file" property. The tests then compare the player's tick, row, repeats and voices with
 * hand-computed values.
 */
#include "audio/audio_test_support.h"
#include "audio/xm_test_support.h"
#include "os/file_test_support.h"
#include "types/iapi/iapi_test_support.h"

#include "audio/audio_stream_xm.h"

#include <chrono>
#include <string>

namespace {

// XM counts notes from 1, twelve to an octave, so the C of octave 4 is 4 * 12 + 1 = 49.
const uint8_t C4 = 49;
const int CHUNK = AudioMixerSoftware::CHUNK_FRAMES;

// One note on channel 0, row 0, of an 8-row pattern, on the square.
XMFile one_note_song() {
	XMFile xm;
	xm.patterns.push_back(xm_pattern(8, 4, { { 0, 0, { C4, 1, 0, 0, 0 } } }));
	xm.instruments = { xm_square_instrument(64) };
	return xm;
}

class XMStreamTest : public PersistTest {
protected:
	TempDir tmp;
	TestAudioServer *server = nullptr;
	IRef<AudioStreamXM> stream;

	void SetUp() override {
		PersistTest::SetUp();
		FileAccessPosix::set_as_default();
		server = memnew(TestAudioServer);
		stream = IRef<AudioStreamXM>(memnew(AudioStreamXM));
	}
	void TearDown() override {
		stream = IRef<AudioStreamXM>();
		memdelete(server);
		PersistTest::TearDown();
	}
	String write(const std::string &p_name, const XMBytes &p_bytes) {
		write_bytes(tmp / p_name, p_bytes);
		return String::from_utf8((tmp / p_name).c_str());
	}
	// The result is judged by the path read back, since a failed load keeps the former path. A
	// song that replaces another needs a new name, as b.xm after a.xm, for a failure to show.
	Error load(const XMFile &p_xm, const std::string &p_name = "song.xm") {
		String path = write(p_name, p_xm.bytes());
		stream->set("file", path);
		return stream->get("file").get_string() == path ? OK : FAILED;
	}
	// Sum of |sample| of one mixer chunk at 44.1 kHz.
	long chunk_energy() {
		long sum = 0;
		for (Sint32 v : server->mix_locked(44100, CHUNK))
			sum += std::labs(long(v));
		return sum;
	}
	// One tick per call: a tick lasts 20,000 us at 125 BPM.
	void ticks(int p_count) {
		AudioServer::ScopedLock lock(server);
		for (int i = 0; i < p_count; i++)
			stream->on_mix_chunk(20000);
	}
	bool any_voice_active() {
		for (const XMPlayer::XMChannel &channel : stream->get_player().channels)
			if (server->software_mixer()->is_voice_active(channel.voice))
				return true;
		return false;
	}
};

TEST_F(XMStreamTest, TheFirstTickFallsInTheFourthChunk) {
	ASSERT_EQ(load(one_note_song()), OK);
	stream->set_status(AudioStream::PLAY);
	std::vector<long> energy;
	// The counter rests at 6, the speed, until the first tick starts row 0 and leaves it at 1.
	// Four chunks give 23,216 us, so 3,216 us carry over, and three more chunks make 20,628 us for
	// the second tick. Dropping the remainder would delay that tick to chunk 8.
	std::vector<int> ticks_seen;
	for (int chunk = 0; chunk < 7; chunk++) {
		energy.push_back(chunk_energy());
		ticks_seen.push_back(stream->get_player().tick);
	}
	// 5,804 us a chunk: 20,000 us are reached in chunk 4, 40,000 in chunk 7.
	EXPECT_EQ(ticks_seen, (std::vector<int>{ 6, 6, 6, 1, 1, 1, 2 }));
	EXPECT_EQ(energy[2], 0);
	EXPECT_GT(energy[3], 0) << "the note sounds from the start of its chunk";
	expect_no_reports();
}

TEST_F(XMStreamTest, PropertiesAndStatus) {
	EXPECT_EQ(stream->get_type(), String("AudioStreamXM"));
	EXPECT_TRUE(stream->is_type("AudioStream"));
	stream->set_status(AudioStream::PLAY);
	EXPECT_EQ(stream->get_status(), AudioStream::STOP) << "no song: stays stopped";
	stream->set_status(AudioStream::PAUSE);
	EXPECT_EQ(stream->get_status(), AudioStream::STOP);

	ASSERT_EQ(load(one_note_song()), OK);
	EXPECT_EQ(stream->get_name(), String("test song           "));
	IAPI::PropertyHint hint = stream->get_property_hint("file");
	EXPECT_EQ(hint.type, IAPI::PropertyHint::HINT_FILE);
	EXPECT_EQ(hint.hint, String(".xm"));
	EXPECT_EQ(hint.description, String("Set to load an XM-format song."));
	List<IAPI::PropertyInfo> properties;
	stream->get_property_list(&properties);
	EXPECT_EQ(properties.size(), 1);
	EXPECT_TRUE(stream->get("volume").is_nil());

	String kept = stream->get("file").get_string();
	stream->set("file", write("broken.xm", XMBytes(10, 0)));
	EXPECT_EQ(stream->get("file").get_string(), kept) << "a failed load keeps the song";
	EXPECT_EQ(stream->get_name(), String("test song           "));

	stream->set_status(AudioStream::PLAY);
	ticks(1);
	EXPECT_TRUE(any_voice_active());
	stream->set_status(AudioStream::PAUSE);
	EXPECT_FALSE(any_voice_active()) << "pause silences";
	// The tick above read row 0 and moved on to row 1. Six more would finish that row at speed 6
	// and reach row 2, so a 1 here shows that none was counted.
	ticks(6);
	EXPECT_EQ(stream->get_player().row, 1) << "and holds the position";
	stream->set_status(AudioStream::PLAY);
	stream->set_status(AudioStream::STOP);
	stream->set_status(AudioStream::PLAY);
	EXPECT_EQ(stream->get_player().row, 0) << "play after stop starts again";
	stream->set_status(7);
	EXPECT_EQ(stream->get_status(), 7);
	ticks(1);
	EXPECT_EQ(stream->get_player().row, 0) << "an unknown status does not tick";
	expect_no_reports();
}

TEST_F(XMStreamTest, WrapsAndPositionJumpsCountRepeats) {
	struct Case {
		const char *name;
		int length;
		int ticks;
		int repeats;
	} cases[] = {
		{ "two orders wrap after four rows", 2, 4, 1 },
		{ "B01 on order 2 jumps back", 3, 6, 1 },
		{ "and again", 3, 9, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		XMFile xm;
		xm.tempo = 1; // a row per tick
		xm.length = uint16_t(c.length);
		// With length 2, pattern 0 plays twice, four rows in all. With length 3, the jump row is
		// tick 5 and its repeat is counted on tick 6; order 1's two rows and the jump row then
		// make a further round of three ticks, hence 9.
		xm.order[2] = 1;
		xm.patterns.push_back(xm_pattern(2, 4, {}));
		// 0x80 in the first byte marks a packed cell, and 0x08 and 0x10 say that only the effect
		// and its parameter follow: B, jump to order 1.
		xm.patterns.push_back(xm_pattern(2, 4, { { 0, 0, { 0x98, 11, 1 } } }));
		ASSERT_EQ(load(xm), OK);
		stream->set_status(AudioStream::STOP);
		stream->set_status(AudioStream::PLAY);
		ticks(c.ticks - 1);
		EXPECT_EQ(stream->get_repeats(), c.repeats - 1);
		ticks(1);
		EXPECT_EQ(stream->get_repeats(), c.repeats);
	}
	expect_no_reports();
}

TEST_F(XMStreamTest, TheServerVolumeScalesByItsLowEightBits) {
	struct Case {
		int type;
		float music, sfx;
		int stream_volume;
	} cases[] = {
		{ AudioStream::MUSIC, 1.0f, 0.0f, 255 },
		{ AudioStream::MUSIC, 1.5f, 1.0f, 126 },
		{ AudioStream::SFX, 1.0f, 0.5f, 127 },
	};
	ASSERT_EQ(load(one_note_song()), OK);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.stream_volume);
		// The other kind's volume differs in each case, so using the wrong one would show. A
		// volume becomes an integer out of 255 and keeps its low byte: 1.5 gives 382, and 382 -
		// 256 = 126.
		stream->set_audio_type(c.type);
		server->set_music_volume(c.music);
		server->set_sfx_volume(c.sfx);
		stream->set_status(AudioStream::STOP);
		stream->set_status(AudioStream::PLAY);
		ticks(1);
		int voice = stream->get_player().channels[0].voice;
		// (64 * 255) >> 6 is 255, so a stream volume of 255 gives 4,161,600 >> 14 = 254, and 126
		// gives 125.
		EXPECT_EQ(server->software_mixer()->get_voice_volume(voice), (64 * c.stream_volume * ((64 * 255) >> 6)) >> 14);
	}
	expect_no_reports();
}

TEST_F(XMStreamTest, SongsChangeAndClearWhilePlaying) {
	ASSERT_EQ(load(one_note_song(), "a.xm"), OK);
	stream->set_status(AudioStream::PLAY);
	for (int i = 0; i < 8; i++)
		chunk_energy();
	int old_voice = stream->get_player().channels[0].voice;
	ASSERT_TRUE(server->software_mixer()->is_voice_active(old_voice));
	XMFile other = one_note_song();
	// The new note sits on channel 1, so an active channel 0 afterwards could only be left over
	// from the old song.
	other.patterns[0] = xm_pattern(4, 4, { { 0, 1, { 61, 1, 0, 0, 0 } } });
	ASSERT_EQ(load(other, "b.xm"), OK);
	EXPECT_EQ(stream->get_status(), AudioStream::PLAY);
	EXPECT_FALSE(server->software_mixer()->is_voice_active(old_voice)) << "the old song's voices stop with it";
	for (int i = 0; i < 8; i++)
		chunk_energy();
	EXPECT_TRUE(stream->get_player().channels[1].active) << "the new song plays from its start";
	EXPECT_FALSE(stream->get_player().channels[0].active);

	stream->set("file", "");
	EXPECT_EQ(stream->get("file").get_string(), String());
	EXPECT_EQ(stream->get_status(), AudioStream::PLAY);
	long energy = 0;
	for (int i = 0; i < 8; i++)
		energy += chunk_energy();
	EXPECT_EQ(energy, 0) << "an empty song plays nothing";
	expect_no_reports();
}

// Files from elsewhere: each loads with an error, or plays without
// reading outside what it holds (ASan and UBSan legs), in bounded time.
TEST_F(XMStreamTest, HostileFilesFailOrPlaySafely) {
	auto one_sample = [](XMFileSample p_sample) {
		XMFile xm = one_note_song();
		xm.instruments[0].samples = { p_sample };
		return xm;
	};
	enum Load {
		FAILS,
		LOADS,
		EITHER // a cut at a boundary can leave a smaller, valid song
	};
	struct Case {
		std::string name;
		XMBytes bytes;
		Load loads;
	};
	std::vector<Case> cases;
	{
		XMFilePattern raw; // packed form with no end byte
		raw.packing = 1;
		raw.rows = 4;
		raw.data = { 3, 0x41, C4, 0x42, 0 };
		XMFile xm = one_note_song();
		xm.patterns = { raw };
		cases.push_back({ "packed pattern without an end byte", xm.bytes(), LOADS });
	}
	{
		XMFileSample huge = xm_square_sample(64);
		huge.length = 0xFFFFFFFE;
		cases.push_back({ "sample length 0xFFFFFFFE", one_sample(huge).bytes(), FAILS });
	}
	{
		XMFile xm = one_note_song();
		xm.header_size = 0xFFFFFFFF;
		cases.push_back({ "header size 0xFFFFFFFF", xm.bytes(), FAILS });
	}
	{
		XMFile xm = one_note_song();
		xm.bpm = 0;
		cases.push_back({ "BPM 0", xm.bytes(), LOADS });
	}
	{
		XMFile xm = one_note_song();
		xm.instruments[0].volume_points = 31;
		xm.instruments[0].volume_type = 7;
		xm.instruments[0].volume_sustain = 30;
		cases.push_back({ "31 envelope points", xm.bytes(), LOADS });
	}
	{
		XMFile xm = one_note_song();
		xm.length = 2;
		xm.patterns[0] = xm_pattern(8, 4, { { 0, 0, { C4, 1, 0, 11, 0x7F } }, { 1, 0, { 0x98, 13, 0xFF } } });
		cases.push_back({ "jumps past the end", xm.bytes(), LOADS });
	}
	{
		XMFileSample high = xm_square_sample(64);
		// Linear periods fall by 64 a semitone: 7680 - 64 * 119 = 64, which leaves a vibrato of
		// depth 15 little room above zero.
		high.relative_note = 24; // note 120: period 64
		XMFile xm = one_sample(high);
		xm.patterns[0] = xm_pattern(8, 4, { { 0, 0, { 96, 1, 0, 4, 0xFF } }, { 0, 1, { 96, 1, 0, 0xE, 0x41 } }, { 1, 1, { 0x98, 4, 0xFF } } });
		cases.push_back({ "deep vibrato on a high note", xm.bytes(), LOADS });
	}
	{
		XMFileSample high = xm_square_sample(64);
		high.relative_note = 127;
		XMFile xm = one_sample(high);
		xm.flags = 0; // Amiga periods: this note's is 0
		// An Amiga frequency is a clock divided by the period, so a period of 0 must not reach
		// that division, arpeggio steps included.
		xm.patterns[0] = xm_pattern(8, 4, { { 0, 0, { 96, 1, 0, 0, 0x37 } } });
		cases.push_back({ "Amiga period 0", xm.bytes(), LOADS });
	}
	XMBytes whole = one_note_song().bytes();
	for (size_t size = 0; size < whole.size(); size++)
		cases.push_back({ "truncated", XMBytes(whole.begin(), whole.begin() + size), EITHER });
	auto started = std::chrono::steady_clock::now();
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.name << " " << c.bytes.size());
		// Each case uses the same path and a failed load keeps the old one, so without this reset
		// a refused file would look loaded.
		stream->set("file", "");
		String path = write("hostile.xm", c.bytes);
		stream->set("file", path);
		bool loaded = stream->get("file").get_string() == path;
		if (c.loads != EITHER) {
			EXPECT_EQ(loaded, c.loads == LOADS);
		}
		take_reports();
		stream->set_status(AudioStream::STOP);
		stream->set_status(AudioStream::PLAY);
		// Forty chunks are 232 ms, or 11 ticks at 125 BPM. At speed 6 that reads rows 0 and 1,
		// where the cases place their effects.
		for (int i = 0; i < (loaded ? 40 : 2); i++)
			chunk_energy();
	}
	EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
	expect_no_reports();
}

TEST_F(XMStreamTest, AStreamWithoutAServerReportsAndStaysSilent) {
	stream = IRef<AudioStreamXM>();
	memdelete(server);
	server = nullptr;
	stream = IRef<AudioStreamXM>(memnew(AudioStreamXM));
	expect_single_report("audio/audio_stream_xm.cpp", "Condition ' !server ' failed.");
	stream->set_status(AudioStream::PLAY);
	EXPECT_EQ(stream->get_status(), AudioStream::STOP);
	// This stream goes before the new server arrives, which is there for TearDown to delete.
	stream = IRef<AudioStreamXM>();
	server = memnew(TestAudioServer);
}

} // namespace
