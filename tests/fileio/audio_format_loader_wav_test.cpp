/*
 * Feeds the WAV loader small files assembled from chunks and checks the id it returns, the sample
 * that reaches a recording manager, and the reports it makes. The fixture's load() writes the
 * bytes to a temporary file and hands its path, with a fresh FileAccess, to the loader. What was
 * stored is then read from manager.samples, which keeps growing over the loads of a test, so a
 * loop that looks at index 0 clears it first. Captured reports pile up in the same way: a test
 * either takes the one it caused or expects none at the end.
 */
#include "fileio/wav_test_support.h"
#include "os/file_test_support.h"

#include "fileio/audio_format_loader_wav.h"
#include "os/memory.h"

namespace {

const char *const WAV_SOURCE = "fileio/audio_format_loader_wav.cpp";

class AudioFormatLoaderWAVTest : public FileTest {
protected:
	RecordingSampleManager manager; // the singleton while the test runs
	AudioFormatLoaderWAV loader;

	// The FileAccess goes in unopened and must come back closed after good and bad files alike,
	// since tests of both kinds call this. The check is an EXPECT because a fatal assertion cannot
	// be used in a function that returns a value, and the memdelete below has to run anyway.
	AudioSampleID load(const WavBytes &p_bytes) {
		write_bytes(tmp / "sound.wav", p_bytes);
		FileAccess *f = FileAccess::create();
		AudioSampleID id = loader.load_sample(path("sound.wav"), f);
		EXPECT_FALSE(f->is_open()) << "the loader closes the file it opened";
		memdelete(f);
		return id;
	}
};

// Eight-bit WAV samples are unsigned around 0x80, so the stored byte is the input with its top bit
// flipped: 0x80 becomes 0x00 and 0xFF becomes 0x7F. Wider samples come low byte first and keep
// their last two bytes: 56 34 12 at 24 bits and 78 56 34 12 at 32 bits are both stored as 34 12.
TEST_F(AudioFormatLoaderWAVTest, SamplesAreStoredAsSignedBytesOrTheirTopSixteenBits) {
	const struct {
		int channels, bits;
		WavBytes samples;
		AudioSampleFormat format;
		int frames;
		WavBytes stored;
	} cases[] = {
		{ 1, 8, { 0x80, 0xFF, 0x00, 0x01 }, AUDIO_SAMPLE_FORMAT_PCM8, 4, { 0x00, 0x7F, 0x80, 0x81 } },
		{ 2, 16, { 0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F }, AUDIO_SAMPLE_FORMAT_PCM16, 2, { 0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F } },
		{ 1, 24, { 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x56, 0x34, 0x12 }, AUDIO_SAMPLE_FORMAT_PCM16, 3, { 0x80, 0xFF, 0xFF, 0x7F, 0x34, 0x12 } },
		{ 2, 32, { 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x80 }, AUDIO_SAMPLE_FORMAT_PCM16, 1, { 0x34, 0x12, 0x00, 0x80 } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.bits << " bits");
		manager.samples.clear();
		AudioSampleID id = load(wav_file({ wav_fmt(c.channels, c.bits, 44100), wav_data(c.samples) }));
		// Fatal, because after a failed load the list is empty and index 0 below would be out of
		// bounds.
		ASSERT_EQ(id, RecordingSampleManager::FIRST_ID);
		const RecordingSampleManager::Sample &s = manager.samples[0];
		EXPECT_EQ(s.format, c.format);
		EXPECT_EQ(s.stereo, c.channels == 2);
		EXPECT_EQ(s.frames, c.frames);
		EXPECT_EQ(s.mix_rate, 44100);
		EXPECT_EQ(s.data, c.stored);
		EXPECT_FALSE(s.freed);
	}
	expect_no_reports();
}

// A mono 16-bit frame takes 2 bytes, so 100 bytes make 50 frames. A stereo 24-bit frame takes 6,
// so 13 bytes make 2 frames with 1 byte left over.
TEST_F(AudioFormatLoaderWAVTest, FramesCountWholeFramesOfTheDataChunk) {
	ASSERT_NE(load(wav_file({ wav_fmt(1, 16), wav_data(WavBytes(100, 1)) })), AUDIO_SAMPLE_INVALID_ID);
	EXPECT_EQ(manager.samples.back().frames, 50);
	// A partial frame at the end is dropped.
	ASSERT_NE(load(wav_file({ wav_fmt(2, 24), wav_data(WavBytes(13, 1)) })), AUDIO_SAMPLE_INVALID_ID);
	EXPECT_EQ(manager.samples.back().frames, 2);
	expect_no_reports();
}

// 0xFFFFFE is the highest rate accepted; the next one, 0xFFFFFF, is among the refused files below.
TEST_F(AudioFormatLoaderWAVTest, SampleRatesFromOneToTheLimitAreKept) {
	for (int rate : { 1, 0xFFFFFE }) {
		ASSERT_NE(load(wav_file({ wav_fmt(1, 8, rate), wav_data(WavBytes(4, 1)) })), AUDIO_SAMPLE_INVALID_ID);
		EXPECT_EQ(manager.samples.back().mix_rate, rate);
	}
	expect_no_reports();
}

TEST_F(AudioFormatLoaderWAVTest, OtherChunksAreSkipped) {
	const WavBytes samples = { 1, 2, 3, 4 };
	WavChunk long_fmt = wav_fmt(1, 16);
	long_fmt.data.insert(long_fmt.data.end(), { 0, 0 }); // an extension the loader does not read
	const struct {
		const char *name;
		std::vector<WavChunk> chunks;
	} cases[] = {
		{ "LIST between fmt and data", { wav_fmt(1, 16), { "LIST", WavBytes(26, 'x') }, wav_data(samples) } },
		{ "odd chunk without a pad byte", { { "junk", WavBytes(3, 0) }, wav_fmt(1, 16), wav_data(samples) } },
		{ "longer fmt chunk", { long_fmt, wav_data(samples) } },
		{ "second fmt ignored", { wav_fmt(1, 16), wav_fmt(2, 8), wav_data(samples) } },
	};
	// All cases must give the same two mono frames. Had the second fmt chunk been used, 4 bytes of
	// 8-bit stereo would also count as 2 frames, so the stereo flag and the unchanged bytes are
	// what tell the two apart.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		manager.samples.clear();
		ASSERT_EQ(load(wav_file(c.chunks)), RecordingSampleManager::FIRST_ID);
		EXPECT_EQ(manager.samples[0].frames, 2);
		EXPECT_FALSE(manager.samples[0].stereo);
		EXPECT_EQ(manager.samples[0].data, samples);
	}
	expect_no_reports();
}

// Chunks are judged in file order, so a data chunk that comes first is refused even though a good
// fmt follows. The last two cases never reach a data chunk: one simply ends, the other has a LIST
// chunk that declares 0x7FFFFFFF bytes but holds 4, and skipping it runs off the end.
TEST_F(AudioFormatLoaderWAVTest, UnsupportedOrMisorderedFilesAreReportedAndMakeNoSample) {
	const WavChunk data = wav_data(WavBytes(8, 0));
	const struct {
		std::vector<WavChunk> chunks;
		const char *report;
	} cases[] = {
		{ { data, wav_fmt(1, 16) }, "'data' chunk before 'format' chunk found." },
		{ { wav_fmt(1, 32, 22050, 3), data }, "Format not supported for WAVE file (not PCM)" },
		{ { wav_fmt(0, 16), data }, "Format not supported for WAVE file (not stereo or mono)" },
		{ { wav_fmt(3, 16), data }, "Format not supported for WAVE file (not stereo or mono)" },
		{ { wav_fmt(1, 0), data }, "Strange number of bits in sample (not 8,16,24,32)" },
		{ { wav_fmt(1, 12), data }, "Strange number of bits in sample (not 8,16,24,32)" },
		{ { wav_fmt(1, 40), data }, "Strange number of bits in sample (not 8,16,24,32)" },
		{ { wav_fmt(2, 64), data }, "Strange number of bits in sample (not 8,16,24,32)" },
		{ { wav_fmt(1, 16, 0), data }, "Invalid sample rate in WAVE file (corrupt)" },
		{ { wav_fmt(1, 16, -1), data }, "Invalid sample rate in WAVE file (corrupt)" },
		{ { wav_fmt(1, 16, 0xFFFFFF), data }, "Invalid sample rate in WAVE file (corrupt)" },
		{ { wav_fmt(1, 16, 0x1000000), data }, "Invalid sample rate in WAVE file (corrupt)" },
		{ { wav_fmt(1, 16) }, "EOF REACH" },
		{ { wav_fmt(1, 16), { "LIST", WavBytes(4, 0), 0x7FFFFFFF } }, "EOF REACH" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.report);
		EXPECT_EQ(load(wav_file(c.chunks)), AUDIO_SAMPLE_INVALID_ID);
		expect_single_report(WAV_SOURCE, c.report);
	}
	// The list is not cleared in the loop, so a sample stored by any of the cases would still show
	// here.
	EXPECT_TRUE(manager.samples.empty());
}

// The tags sit at bytes 0 to 3 and 8 to 11, and one wrong byte in either is enough for refusal.
// The empty and the two-byte file end before the first tag is complete.
TEST_F(AudioFormatLoaderWAVTest, FilesThatAreNotWaveAreRefusedSilently) {
	WavBytes not_wave = wav_file({ wav_fmt(1, 16), wav_data({ 0, 0 }) });
	not_wave[8] = 'A'; // "AAVE"
	WavBytes not_riff = wav_file({ wav_fmt(1, 16), wav_data({ 0, 0 }) });
	not_riff[0] = 'R' + 1;
	for (const WavBytes &bytes : { WavBytes(), WavBytes({ 'R', 'I' }), not_wave, not_riff })
		EXPECT_EQ(load(bytes), AUDIO_SAMPLE_INVALID_ID);

	// Calls the loader directly, since load() would create the file that has to be missing.
	FileAccess *f = FileAccess::create();
	EXPECT_EQ(loader.load_sample(path("missing.wav"), f), AUDIO_SAMPLE_INVALID_ID);
	memdelete(f);
	expect_no_reports();
	EXPECT_TRUE(manager.samples.empty());
}

// A size field past the end of the file is cut to the bytes that are there,
// so the loader never allocates or reads more than the file holds.
TEST_F(AudioFormatLoaderWAVTest, ADataChunkLongerThanTheFileKeepsTheBytesThatExist) {
	// The 6 bytes present make 3 frames whatever the header claims. 0xFFFFFFFF does not fit a
	// signed 32-bit int, hence int64_t, and 7 is just one byte too many.
	for (int64_t declared : { int64_t(0x7FFFFFF0), int64_t(0xFFFFFFFF), int64_t(7) }) {
		manager.samples.clear();
		WavChunk data = wav_data({ 1, 0, 2, 0, 3, 0 });
		data.declared_size = declared;
		ASSERT_EQ(load(wav_file({ wav_fmt(1, 16), data })), RecordingSampleManager::FIRST_ID) << declared;
		EXPECT_EQ(manager.samples[0].frames, 3);
		EXPECT_EQ(manager.samples[0].data, WavBytes({ 1, 0, 2, 0, 3, 0 }));
	}
	expect_no_reports();
}

// A data chunk without bytes gives no sample even while the store accepts others; refuse_all then
// turns down one that is otherwise good. Both end in the invalid id without a report.
TEST_F(AudioFormatLoaderWAVTest, ASampleTheStoreRefusesEndsTheLoad) {
	EXPECT_EQ(load(wav_file({ wav_fmt(1, 16), wav_data({}) })), AUDIO_SAMPLE_INVALID_ID);
	manager.refuse_all = true;
	EXPECT_EQ(load(wav_file({ wav_fmt(1, 16), wav_data({ 1, 2 }) })), AUDIO_SAMPLE_INVALID_ID);
	EXPECT_TRUE(manager.samples.empty());
	expect_no_reports();
}

// The file is not written here, yet the only report is the one about the null pointer. Its text
// quotes the condition in the loader, so rewording that condition means changing this string.
TEST_F(AudioFormatLoaderWAVTest, NoFileObjectIsReported) {
	EXPECT_EQ(loader.load_sample(path("sound.wav"), nullptr), AUDIO_SAMPLE_INVALID_ID);
	expect_single_report(WAV_SOURCE, "Condition ' !p_file ' failed. returned: AUDIO_SAMPLE_INVALID_ID");
}

} // namespace
