/*
 * Feeds XM files built in memory to the loader and checks the song it fills: packed patterns,
 * samples, envelopes and base rates. One song and one file object serve a whole test, so a load
 * also has to release what the previous one left. The samples live in the server's store, which is
 * why TearDown frees the song and counts what remains before it deletes the server.
 */
#include "audio/audio_test_support.h"
#include "audio/xm_test_support.h"
#include "os/file_test_support.h"

#include "audio/xm_loader.h"

#include <cmath>
#include <cstring>

namespace {

class XMLoaderTest : public FileTest {
protected:
	TestAudioServer *server = nullptr;
	FileAccess *file = nullptr;
	XMSong song;

	void SetUp() override {
		FileTest::SetUp();
		server = memnew(TestAudioServer);
		file = FileAccess::create();
	}
	void TearDown() override {
		XMLoader::free_song(&song, song.pattern_count, song.instrument_count);
		EXPECT_EQ(active_samples(), 0) << "every sample is freed with its song";
		memdelete(file);
		memdelete(server);
		FileTest::TearDown();
	}
	Error load(const XMBytes &p_bytes) {
		write_bytes(tmp / "song.xm", p_bytes);
		return XMLoader::load_song(file, path("song.xm"), &song);
	}
	int active_samples() const {
		int count = 0;
		for (int id = 0; id < AudioSampleManagerSoftware::MAX_SAMPLES; id++)
			count += server->store()->check(id);
		return count;
	}
	std::vector<Uint8> pattern_bytes(int p_index) const {
		const XMPattern &p = song.patterns[p_index];
		return std::vector<Uint8>(p.data, p.data + p.size);
	}
	bool empty_song() const {
		// An empty song holds 125 BPM and speed 6, so a refused file must not leave its own tempo
		// behind.
		return song.pattern_count == 0 && song.instrument_count == 0 && !song.patterns && !song.instruments && song.bpm == 125 && song.speed == 6;
	}
};

TEST_F(XMLoaderTest, PatternsArePackedIntoTheRowStream) {
	XMFile xm;
	xm.patterns.push_back(xm_pattern(64, 4, { { 10, 3, { 49, 0, 0, 0, 0 } } }));
	xm.patterns.push_back(xm_pattern(4, 4, { { 0, 1, { 49, 0, 0, 0, 0 } }, { 1, 1, { 0x81, 49 } }, { 2, 2, { 0, 2, 0x20, 0x0F, 0x06 } } }));
	xm.patterns.push_back(XMFilePattern()); // no data: 64 empty rows
	xm.patterns.back().rows = 64;
	ASSERT_EQ(load(xm.bytes()), OK);
	ASSERT_EQ(song.pattern_count, 3);
	// The first byte is the row count less one: 63 for 64 rows here, 3 for the 4 rows below. 0x60
	// closes a pattern that the loader has packed itself.
	EXPECT_EQ(pattern_bytes(0), (std::vector<Uint8>{ 63, 0xE9, 0x03, 0x41, 49, 0x60 }));
	// Row 1 repeats the note as a same mask; row 2's note 0 is no note:
	// instrument 2 (stored as 1), volume 0x20 (stored as 0x10), effect F06.
	EXPECT_EQ(pattern_bytes(1), (std::vector<Uint8>{ 3, 0x01, 0x41, 49, 0x81, 0x21, 0x82, 0x5E, 1, 0x10, 0x0F, 0x06, 0x60 }));
	EXPECT_EQ(song.patterns[2].data, nullptr);
	EXPECT_EQ(song.channel_count(), 4);
	EXPECT_EQ(std::string(song.name), "test song           ");
	expect_no_reports();
}

TEST_F(XMLoaderTest, SamplesBecomeStoreSamplesWithTheirLoopsAndRates) {
	XMFile xm;
	XMFileInstrument instrument;
	XMFileSample eight;
	// Samples are stored as differences: 10, then 10 + 5 = 15, then 15 + 251 = 266, which wraps to
	// 10 in eight bits.
	eight.data = { 10, 5, 251 };
	XMFileSample sixteen;
	sixteen.data.assign(1000, 0);
	sixteen.type = 0x10 | 2; // 16-bit ping-pong
	// The file gives lengths and loop points in bytes, the store in frames of two bytes here: 1000
	// bytes make 500 frames, and the loop runs from 200 / 2 = 100 to (200 + 400) / 2 = 300.
	sixteen.loop_start = 200;
	sixteen.loop_length = 400;
	sixteen.relative_note = 12;
	XMFileSample empty; // no data: no sample
	instrument.samples = { eight, sixteen, empty };
	instrument.volume_points = 31; // more than the file holds
	instrument.volume_type = 1;
	instrument.volume_sustain = 20;
	xm.instruments.push_back(instrument);
	xm.bpm = 0;
	ASSERT_EQ(load(xm.bytes()), OK);
	EXPECT_EQ(song.bpm, 125) << "a BPM of 0 would divide by 0";
	ASSERT_EQ(song.instrument_count, 1);
	XMInstrument *loaded = song.instruments[0];
	ASSERT_TRUE(loaded);
	ASSERT_EQ(loaded->sample_count, 3);
	AudioSampleManagerSoftware *store = server->store();

	AudioSampleID id8 = loaded->samples[0].id;
	std::vector<Sint8> values(3);
	store->get_sample_data(id8, values.data());
	EXPECT_EQ(values, (std::vector<Sint8>{ 10, 15, 10 })) << "delta-coded";
	EXPECT_EQ(store->get_mix_rate(id8), 8363);

	AudioSampleID id16 = loaded->samples[1].id;
	EXPECT_EQ(store->get_format(id16), AUDIO_SAMPLE_FORMAT_PCM16);
	EXPECT_EQ(store->get_length(id16), 500);
	EXPECT_EQ(store->get_loop_begin(id16), 100);
	EXPECT_EQ(store->get_loop_end(id16), 300);
	EXPECT_EQ(store->get_loop_type(id16), AUDIO_SAMPLE_LOOP_PING_PONG);
	EXPECT_EQ(store->get_mix_rate(id16), 16726);
	EXPECT_EQ(loaded->samples[2].id, AUDIO_SAMPLE_INVALID_ID);

	// The count shares its field with the flags, hence the mask. The 31 points are cut to 12, and
	// sustain 20 to the last index, 11.
	EXPECT_EQ(loaded->volume_envelope.flags & XMEnvelope::COUNT_MASK, 12);
	EXPECT_TRUE(loaded->volume_envelope.flags & XMEnvelope::FLAG_ON);
	EXPECT_EQ(loaded->volume_envelope.sustain, 11);
	// A point packs its position and value into one number, 20 + 512 * 62 = 31,764.
	EXPECT_EQ(loaded->volume_envelope.points[2], 20 + 512 * 62);
	EXPECT_FALSE(loaded->panning_envelope.flags & XMEnvelope::FLAG_ON);
	expect_no_reports();
}

TEST_F(XMLoaderTest, BaseRatesFollowTheTable) {
	// 535232 is 8363 * 64, the rate six octaves up, and each octave down halves it. A finetune of
	// -128 is one semitone, 64 of the 768 steps in an octave, giving 505191 >> 6 = 7893. Fractions
	// are dropped, so half of 8363 is 4181.
	struct {
		int relative, finetune, rate;
	} cases[] = {
		{ 0, 0, 8363 },
		{ 12, 0, 16726 },
		{ -12, 0, 4181 },
		{ 0, -128, int(std::floor(535232.0 * std::pow(2.0, -64 / 768.0))) >> 6 },
		{ 127, 127, 535232 >> 0 }, // below octave 0 stays at the table's top
	};
	for (auto &c : cases)
		EXPECT_EQ(XMLoader::base_rate(c.relative, c.finetune), c.rate) << c.relative << " " << c.finetune;
}

TEST_F(XMLoaderTest, RefusedFilesLeaveAnEmptySong) {
	XMFileInstrument seventeen;
	seventeen.samples.resize(1);
	seventeen.samples[0].data = { 1, 2, 3 };
	seventeen.declared_samples = 17;
	XMFileInstrument good;
	good.samples.resize(1);
	good.samples[0].data = { 1, 2, 3 };
	XMFileInstrument long_header = good;
	long_header.header_size = 0xFFFFFFFF;
	XMFileInstrument long_sample = good;
	long_sample.samples[0].length = 0xFFFFFFFE;
	XMFilePattern tall = xm_pattern(300, 4, {});
	XMFilePattern overlong = xm_pattern(64, 4, {});
	overlong.declared_size = 60000;

	struct {
		const char *name;
		XMFile file;
		Error error;
	} cases[] = {
		{ "byte 37 not 0x1A", XMFile(), ERR_FILE_UNRECOGNIZED },
		{ "33 channels", XMFile(), ERR_FILE_CORRUPT },
		{ "17 samples", XMFile(), ERR_FILE_CORRUPT },
		{ "header size past the end", XMFile(), ERR_FILE_CORRUPT },
		{ "instrument header past the end", XMFile(), ERR_FILE_CORRUPT },
		{ "sample length past the end", XMFile(), ERR_FILE_CORRUPT },
		{ "more than 256 rows", XMFile(), ERR_FILE_CORRUPT },
		{ "pattern data past the end", XMFile(), ERR_FILE_CORRUPT },
	};
	cases[0].file.marker = 0x1B;
	cases[1].file.channels = 33;
	// A good instrument comes first, so the refusal of the second also has to free a sample that
	// already loaded.
	cases[2].file.instruments = { good, seventeen };
	cases[3].file.header_size = 0xFFFFFFFF;
	cases[4].file.instruments = { good, long_header };
	cases[5].file.instruments = { good, long_sample };
	// Row counts are kept less one in a single byte, so 256 is the most that fits.
	cases[6].file.patterns = { xm_pattern(64, 4, {}), tall };
	cases[7].file.patterns = { overlong };
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(load(c.file.bytes()), c.error);
		EXPECT_TRUE(empty_song());
		EXPECT_EQ(active_samples(), 0);
		// The same file object opens the next case, so a refusal must close it too.
		EXPECT_FALSE(file->is_open());
	}
	XMFile zero;
	zero.channels = 0;
	ASSERT_EQ(load(zero.bytes()), OK);
	// A channel count of 0 is accepted and gives 32 channels, while 33 is refused above.
	EXPECT_EQ(song.channel_count(), 32);
	EXPECT_EQ(XMLoader::load_song(file, path("missing.xm"), &song), ERR_FILE_CANT_OPEN);
	expect_no_reports();
}

TEST_F(XMLoaderTest, EveryTruncationFailsOrLoadsWithoutHarm) {
	XMFile xm;
	xm.patterns.push_back(xm_pattern(8, 4, { { 1, 0, { 49, 1, 0x30, 0x0C, 0x20 } }, { 5, 3, { 0x83, 60, 1 } } }));
	XMFilePattern raw; // type 1: already packed, without an end byte
	raw.packing = 1;
	raw.data = { 7, 0x41, 49 };
	xm.patterns.push_back(raw);
	XMFileInstrument instrument;
	instrument.samples.resize(2);
	instrument.samples[0].data = { 1, 2, 3, 4 };
	instrument.samples[1].data.assign(20, 7);
	instrument.samples[1].type = 0x11;
	xm.instruments.push_back(instrument);
	XMBytes whole = xm.bytes();
	// The cuts fall in headers, pattern data and samples alike. A shortened file may still load,
	// so only a failure has to leave the song empty and the store without samples.
	for (size_t size = 0; size < whole.size(); size++) {
		Error err = load(XMBytes(whole.begin(), whole.begin() + size));
		if (err != OK) {
			ASSERT_TRUE(empty_song()) << size;
			ASSERT_EQ(active_samples(), 0) << size;
		}
	}
	ASSERT_EQ(load(whole), OK);
	EXPECT_EQ(pattern_bytes(1), (std::vector<Uint8>{ 7, 0x41, 49 })) << "kept as its bytes";
	// Only the last song's two samples remain, so whatever a shortened file loaded before it has
	// been freed.
	EXPECT_EQ(active_samples(), 2);
	take_reports(); // truncated files may report what the store or pool refused
}

} // namespace
