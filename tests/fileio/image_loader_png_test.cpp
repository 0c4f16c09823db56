/*
 * Encodes small PNGs in memory, damages some of them, and checks what ImageLoader_PNG makes of
 * them: the error code, the format, size and bytes of the image, and the reports raised. In most
 * tests the bytes go through load, which writes them to the temporary directory, and then
 * load_file, which gives the loader a path and an unopened file object. The last test passes an
 * already open memory file with an empty path instead. A failed load has to leave the image empty.
 */
#include "fileio/png_test_support.h"
#include "os/file_test_support.h"

#include "fileio/image_loader_png.h"

#include "os/memory.h"

namespace {

const char *const PNG_SOURCE = "fileio/image_loader_png.cpp";

class ImageLoaderPNGTest : public FileTest {
protected:
	ImageLoader_PNG loader;

	// The loader does the opening and borrows the file object, so it is freed here. The closed
	// check runs whatever the result, which also covers the early exits of the loader.
	Error load_file(const std::string &p_name, Image &r_image) {
		FileAccess *f = FileAccess::create();
		Error err = loader.load_image(path(p_name), &r_image, f);
		EXPECT_FALSE(f->is_open()) << "a file opened by the loader is closed again";
		memdelete(f);
		return err;
	}

	Error load(const Bytes &p_bytes, Image &r_image) {
		write_bytes(tmp / "image.png", p_bytes);
		return load_file("image.png", r_image);
	}
};

TEST_F(ImageLoaderPNGTest, EachEightBitTypeLoadsWithExactPixels) {
	const struct {
		int color_type;
		Image::Format format;
	} types[] = {
		{ PNG_COLOR_TYPE_GRAY, Image::FORMAT_GRAYSCALE },
		{ PNG_COLOR_TYPE_GRAY_ALPHA, Image::FORMAT_GRAYSCALE_ALPHA },
		{ PNG_COLOR_TYPE_RGB, Image::FORMAT_RGB },
		{ PNG_COLOR_TYPE_RGB_ALPHA, Image::FORMAT_RGBA },
		{ PNG_COLOR_TYPE_PALETTE, Image::FORMAT_INDEXED },
	};
	for (const auto &t : types) {
		for (bool interlaced : { false, true }) {
			SCOPED_TRACE(testing::Message() << "colour type " << t.color_type << (interlaced ? " interlaced" : ""));
			// A 7x5 image puts pixels in all seven Adam7 passes: 1 + 1 + 2 + 4 + 4 + 9 + 14 = 35.
			// Several passes are narrower than a full row.
			PngShape shape = { 7, 5, t.color_type, 8, interlaced };
			Image image;
			ASSERT_EQ(load(encode_png(shape), image), OK);
			EXPECT_EQ(image.get_format(), t.format);
			EXPECT_EQ(image.get_width(), 7);
			EXPECT_EQ(image.get_height(), 5);
			Bytes expected = png_pattern(shape);
			// A palette image holds its index bytes and a palette that is
			// not read (left zero).
			expected.resize(expected.size() + Image::get_format_palette_size(t.format), 0);
			EXPECT_EQ(to_bytes(image.get_data()), expected);
		}
	}
	expect_no_reports();
}

TEST_F(ImageLoaderPNGTest, DepthsOtherThanEightAreRefused) {
	// PNG itself permits these pairs, so the files are valid and the refusal is the loader's own
	// limit. Colour types with alpha, and RGB, allow just 8 and 16 bits, hence their single entry.
	const struct {
		int color_type;
		int depth;
	} cases[] = {
		{ PNG_COLOR_TYPE_GRAY, 1 },
		{ PNG_COLOR_TYPE_GRAY, 2 },
		{ PNG_COLOR_TYPE_GRAY, 4 },
		{ PNG_COLOR_TYPE_GRAY, 16 },
		{ PNG_COLOR_TYPE_GRAY_ALPHA, 16 },
		{ PNG_COLOR_TYPE_RGB, 16 },
		{ PNG_COLOR_TYPE_RGB_ALPHA, 16 },
		{ PNG_COLOR_TYPE_PALETTE, 1 },
		{ PNG_COLOR_TYPE_PALETTE, 4 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "colour type " << c.color_type << " depth " << c.depth);
		Image image;
		EXPECT_EQ(load(encode_png({ 6, 3, c.color_type, c.depth, false }), image), ERR_UNAVAILABLE);
		EXPECT_TRUE(image.empty());
		expect_single_report(PNG_SOURCE, "Unavailable Depth");
	}
}

TEST_F(ImageLoaderPNGTest, OtherFilesAreLeftToTheNextLoader) {
	Bytes png = encode_png({ 2, 2, PNG_COLOR_TYPE_RGB, 8, false });
	const Bytes cases[] = {
		Bytes(),
		Bytes(png.begin(), png.begin() + 7), // shorter than the signature
		Bytes({ 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0 }),
	};
	// ERR_FILE_UNRECOGNIZED is the answer on which the registry tries its next loader, while
	// another error ends the search. An empty or very short file must therefore not come back as
	// corrupt, nor raise a report.
	for (const Bytes &bytes : cases) {
		Image image;
		EXPECT_EQ(load(bytes, image), ERR_FILE_UNRECOGNIZED);
		EXPECT_TRUE(image.empty());
	}
	expect_no_reports();
}

TEST_F(ImageLoaderPNGTest, DamagedAndTruncatedFilesEndInAnError) {
	// Noise compresses badly, so the image data spans many reads.
	PngShape shape = { 64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, false };
	const Bytes png = encode_png(shape);
	// Chunk 0 is the header, and an RGBA file needs no palette, so the image data is expected
	// next. The offset is that of the chunk's length field: the type follows at +4 and the data at
	// +8.
	const size_t idat = png_chunks(png)[1];
	ASSERT_EQ(memcmp(&png[idat + 4], "IDAT", 4), 0);

	std::vector<std::pair<std::string, Bytes> > cases;
	// The 8-byte signature and the 25-byte header chunk end at 33. The cuts thus leave the
	// signature alone, part of the header, the whole header without image data, 12 bytes of image
	// data, and half of the file.
	for (size_t cut : { size_t(8), size_t(20), size_t(33), size_t(idat + 20), png.size() / 2 })
		cases.push_back({ "cut at " + std::to_string(cut), Bytes(png.begin(), png.begin() + cut) });
	Bytes flipped = png;
	flipped[idat + 30] ^= 0x40; // the CRC no longer matches
	cases.push_back({ "flipped image byte", flipped });
	Bytes bad_stream = flipped;
	for (size_t i = idat + 8; i < idat + 16; i++)
		bad_stream[i] = 0xEE; // not a zlib stream
	// With the checksum valid again, the failure has to come from the decompressor. 0xEE cannot
	// start a zlib stream: its low four bits give method 14, where deflate is 8.
	png_fix_crc(bad_stream, idat);
	cases.push_back({ "bad compressed stream", bad_stream });
	Bytes bad_type = png;
	// Header data starts 8 bytes into the chunk. Width and height fill its bytes 0 to 7, the depth
	// is byte 8 and the colour type byte 9. The checksum is repaired so that the value itself is
	// what gets refused.
	bad_type[PNG_FIRST_CHUNK + 8 + 9] = 5; // no such colour type
	png_fix_crc(bad_type, PNG_FIRST_CHUNK);
	cases.push_back({ "bad colour type", bad_type });

	for (const auto &c : cases) {
		SCOPED_TRACE(c.first);
		Image image;
		EXPECT_EQ(load(c.second, image), ERR_FILE_CORRUPT);
		EXPECT_TRUE(image.empty());
		// Most of these files have a readable header, so a zero width shows that its size is not
		// stored in the image before decoding succeeds.
		EXPECT_EQ(image.get_width(), 0);
	}
	expect_no_reports();
}

// The header is refused while it is read, so no row is allocated for it: an
// allocation of that size would be reported (or fail the sanitizer build).
TEST_F(ImageLoaderPNGTest, SizesPastTheImageLimitsAreRefusedBeforeAllocating) {
	const Bytes small = encode_png({ 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false });
	const struct {
		// 4097 is one past the limit in each direction. 0x7FFFFFFF is the largest size PNG allows,
		// and four bytes per pixel would take a row of it past 32 bits.
		uint32_t width, height;
	} cases[] = { { 4097, 1 }, { 1, 4097 }, { 0x7FFFFFFF, 0x7FFFFFFF } };
	for (const auto &c : cases) {
		Bytes png = small;
		png_set_header_size(png, c.width, c.height);
		Image image;
		EXPECT_EQ(load(png, image), ERR_FILE_CORRUPT) << c.width << "x" << c.height;
		EXPECT_TRUE(image.empty());
	}
	expect_no_reports();

	// The accepted side of the width limit, so the check cannot be off by one.
	Image widest;
	EXPECT_EQ(load(encode_png({ 4096, 1, PNG_COLOR_TYPE_GRAY, 8, false }), widest), OK);
	EXPECT_EQ(widest.get_width(), 4096);
	expect_no_reports();
}

TEST_F(ImageLoaderPNGTest, AFileThatCannotBeOpenedIsReported) {
	Image image;
	EXPECT_EQ(load_file("missing.png", image), ERR_FILE_CANT_OPEN);
	expect_single_report(PNG_SOURCE, "Condition ' err ' failed. returned: err");

	// The path is missing here too, so this result shows that the null file is caught before
	// anything is opened.
	EXPECT_EQ(loader.load_image(path("missing.png"), &image, nullptr), ERR_INVALID_PARAMETER);
	expect_single_report(PNG_SOURCE, "Condition ' !p_file ' failed. returned: ERR_INVALID_PARAMETER");
}

// Without a path the loader reads the caller's open file where it stands,
// and leaves it open. A memory file never reports an end, so a truncated
// one must be caught by its length.
TEST_F(ImageLoaderPNGTest, AnEmptyPathReadsTheOpenFile) {
	PngShape shape = { 3, 2, PNG_COLOR_TYPE_RGB, 8, false };
	const Bytes png = encode_png(shape);
	const struct {
		Bytes bytes;
		Error result;
	} cases[] = {
		{ png, OK },
		{ Bytes(png.begin(), png.begin() + png.size() / 2), ERR_FILE_CORRUPT },
	};
	for (const auto &c : cases) {
		FileAccessMemory file;
		ASSERT_EQ(file.open(array_of(c.bytes), FileAccess::READ), OK);
		Image image;
		EXPECT_EQ(loader.load_image(String(), &image, &file), c.result);
		EXPECT_TRUE(file.is_open());
		EXPECT_EQ(image.empty(), c.result != OK);
		if (c.result == OK) {
			EXPECT_EQ(to_bytes(image.get_data()), png_pattern(shape));
		}
	}
	expect_no_reports();
}

} // namespace
