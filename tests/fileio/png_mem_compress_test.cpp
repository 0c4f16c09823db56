/*
 * Checks turning an Image into PNG bytes and back in memory, through PNG_MemCompress::compress and
 * uncompress. Round trips start from numbered pixels and look at header bytes as well as the
 * decoded image, while decoder-only cases feed in files that encode_png made with libpng directly.
 * Failures are told apart by two signs, an empty result and the reports left behind, since some
 * refusals are reported and others are silent.
 */
#include "engine_test.h"
#include "fileio/png_test_support.h"
#include "os/file_test_support.h"

#include "fileio/png_mem_compress.h"


namespace {

const char *const COMPRESS_SOURCE = "fileio/png_mem_compress.cpp";
const char *const COMPRESS_FAILED = "Method/Function Failed, returning: DVector<Uint8>()";

// Every byte distinct enough that a misplaced row or channel shows.
Image numbered_image(int p_width, int p_height, Image::Format p_format) {
	// 13 is odd, so the byte sequence 1, 14, 27 and so on takes 256 different values before it
	// repeats.
	int size = p_width * p_height * Image::get_format_pixel_size(p_format);
	PngBytes bytes(size);
	for (int i = 0; i < size; i++)
		bytes[i] = Uint8(i * 13 + 1);
	return Image(p_width, p_height, p_format, array_of(bytes));
}

void expect_empty(const Image &p_image) {
	EXPECT_TRUE(p_image.empty());
	EXPECT_EQ(p_image.get_width(), 0);
	EXPECT_EQ(p_image.get_height(), 0);
}

class PNGMemCompressTest : public EngineTest {};

TEST_F(PNGMemCompressTest, ARGBAImageMakesAPNGThatDecodesToTheSamePixels) {
	Image image = numbered_image(2, 2, Image::FORMAT_RGBA);
	PngBytes png = to_bytes(PNG_MemCompress::compress(image));
	// A whole IHDR chunk takes 25 bytes: length 4, type 4, data 13, CRC 4. The size check must
	// stop the test here, because the lines below index into that chunk.
	ASSERT_GT(png.size(), PNG_FIRST_CHUNK + 25);
	EXPECT_EQ(png_sig_cmp(png.data(), 0, 8), 0);
	EXPECT_EQ(memcmp(&png[PNG_FIRST_CHUNK + 4], "IHDR", 4), 0);
	EXPECT_EQ(png_read_be32(png, PNG_FIRST_CHUNK + 8), 2u); // width
	EXPECT_EQ(png_read_be32(png, PNG_FIRST_CHUNK + 12), 2u); // height
	EXPECT_EQ(png[PNG_FIRST_CHUNK + 16], 8); // bit depth
	EXPECT_EQ(png[PNG_FIRST_CHUNK + 17], PNG_COLOR_TYPE_RGB_ALPHA);
	EXPECT_EQ(png[PNG_FIRST_CHUNK + 20], PNG_INTERLACE_NONE);

	Image back = PNG_MemCompress::uncompress(array_of(png));
	EXPECT_EQ(back.get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(back.get_width(), 2);
	EXPECT_EQ(back.get_height(), 2);
	EXPECT_EQ(to_bytes(back.get_data()), to_bytes(image.get_data()));
	expect_no_reports();
}

TEST_F(PNGMemCompressTest, EveryDirectFormatRoundTrips) {
	const struct {
		Image::Format format;
		int color_type;
	} cases[] = {
		{ Image::FORMAT_GRAYSCALE, PNG_COLOR_TYPE_GRAY },
		{ Image::FORMAT_GRAYSCALE_ALPHA, PNG_COLOR_TYPE_GRAY_ALPHA },
		{ Image::FORMAT_RGB, PNG_COLOR_TYPE_RGB },
		{ Image::FORMAT_RGBA, PNG_COLOR_TYPE_RGB_ALPHA },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.format);
		// Rows are 37, 74, 111 and 148 bytes long for the four formats; only the last divides by
		// four, so stray row padding would show.
		Image image = numbered_image(37, 11, c.format);
		PngBytes png = to_bytes(PNG_MemCompress::compress(image));
		ASSERT_FALSE(png.empty());
		EXPECT_EQ(png[PNG_FIRST_CHUNK + 17], c.color_type);
		Image back = PNG_MemCompress::uncompress(array_of(png));
		EXPECT_EQ(back.get_format(), c.format);
		EXPECT_EQ(back.get_width(), 37);
		EXPECT_EQ(back.get_height(), 11);
		EXPECT_EQ(to_bytes(back.get_data()), to_bytes(image.get_data()));
	}
	expect_no_reports();
}

TEST_F(PNGMemCompressTest, ImagesWithoutAPNGFormOrPixelsGiveNothing) {
	for (Image::Format format : { Image::FORMAT_INDEXED, Image::FORMAT_INDEXED_ALPHA }) {
		EXPECT_EQ(PNG_MemCompress::compress(Image(2, 2, format)).size(), 0);
		expect_single_report(COMPRESS_SOURCE, COMPRESS_FAILED);
	}
	// libpng refuses a zero-sized header; its error comes back here.
	EXPECT_EQ(PNG_MemCompress::compress(Image()).size(), 0);
	// Two reports in this order: the writer's own error first, then the failure of compress, which
	// the indexed formats raise alone.
	std::vector<std::string> expected = { "[write_png_file] Error during init_io", COMPRESS_FAILED };
	EXPECT_EQ(report_messages(), expected);
}

TEST_F(PNGMemCompressTest, APaletteImageDecodesAsIndexed) {
	PngShape shape = { 5, 4, PNG_COLOR_TYPE_PALETTE, 8, false };
	Image image = PNG_MemCompress::uncompress(array_of(encode_png(shape)));
	EXPECT_EQ(image.get_format(), Image::FORMAT_INDEXED);
	PngBytes expected = png_pattern(shape);
	// 20 index bytes (5 by 4) come first, then 256 entries of 3 bytes, 788 in all.
	expected.resize(expected.size() + 768, 0); // the palette is not read
	EXPECT_EQ(to_bytes(image.get_data()), expected);
	expect_no_reports();
}

TEST_F(PNGMemCompressTest, SixteenBitImagesGiveAnEmptyImageSilently) {
	expect_empty(PNG_MemCompress::uncompress(array_of(encode_png({ 3, 3, PNG_COLOR_TYPE_RGB, 16, false }))));
	expect_no_reports();
}

TEST_F(PNGMemCompressTest, BytesThatRunOutAreReportedOnceAndGiveAnEmptyImage) {
	PngBytes png = encode_png({ 16, 16, PNG_COLOR_TYPE_RGB, 8, false });
	// 0 and 5 end inside the signature, 8 right after it, and 30 one byte into the CRC of IHDR,
	// which fills bytes 29 to 32.
	for (size_t cut : { size_t(0), size_t(5), size_t(8), size_t(30), png.size() / 2 }) {
		SCOPED_TRACE(cut);
		expect_empty(PNG_MemCompress::uncompress(array_of(PngBytes(png.begin(), png.begin() + cut))));
		expect_single_report(COMPRESS_SOURCE, "Condition ' (_readstr->ofs + length) > len ' failed.");
	}
}

TEST_F(PNGMemCompressTest, DamagedBytesGiveAnEmptyImage) {
	PngBytes png = encode_png({ 16, 16, PNG_COLOR_TYPE_RGB, 8, false });
	PngBytes not_png = png;
	not_png[1] = 'Q';
	PngBytes bad_crc = png;
	// The second chunk follows IHDR; its data starts at offset 8, so this flips one bit of the
	// second data byte while the stored CRC stays as it was.
	bad_crc[png_chunks(png)[1] + 9] ^= 1;
	for (const PngBytes &bytes : { not_png, bad_crc })
		expect_empty(PNG_MemCompress::uncompress(array_of(bytes)));
	expect_no_reports();
}

} // namespace
