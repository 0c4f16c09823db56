/*
 * Exercises Image from creation through pixel access, conversion, scaling, cropping, flipping and
 * mipmaps, comparing pixels and byte counts with values worked out by hand. Most geometry tests
 * start from numbered(), whose red values encode the coordinates, and read the result with reds(),
 * so a misplaced pixel shows up as a wrong number. Refused calls are checked twice: by the report
 * they raise and by the state they leave in the image. Reports accumulate in the fixture, so tests
 * consume expected ones before going on.
 */
#include "engine_test.h"

#include "types/image/image.h"

#include <climits>

namespace {

class ImageTest : public EngineTest {
protected:
	// Builds a buffer of p_count equal bytes, so a test can hand over exactly as much data as a
	// format needs, or one byte less or more.
	static DVector<Uint8> bytes(int p_count, Uint8 p_value = 0) {
		DVector<Uint8> data;
		data.resize(p_count);
		for (int i = 0; i < p_count; i++)
			data.set(i, p_value);
		return data;
	}

	// Red channel of every pixel, row by row.
	static std::vector<int> reds(const Image &p_image) {
		std::vector<int> out;
		for (int y = 0; y < p_image.get_height(); y++) {
			for (int x = 0; x < p_image.get_width(); x++)
				out.push_back(p_image.get_pixel(x, y).r);
		}
		return out;
	}

	// A w x h RGBA image whose pixel (x, y) has red 10·y + x + 1.
	static Image numbered(int p_w, int p_h) {
		Image image(p_w, p_h, Image::FORMAT_RGBA);
		for (int y = 0; y < p_h; y++) {
			for (int x = 0; x < p_w; x++)
				image.put_pixel(x, y, Color(10 * y + x + 1, 0, 0, 200));
		}
		return image;
	}
};

TEST_F(ImageTest, SizesOfTheFormats) {
	// Four pixels make the per-pixel cost visible: 1, 2, 3 or 4 bytes each. The indexed formats
	// take one byte per pixel plus a fixed block that does not grow with the image.
	const struct {
		Image::Format format;
		int bytes;
	} cases[] = {
		{ Image::FORMAT_GRAYSCALE, 4 },
		{ Image::FORMAT_GRAYSCALE_ALPHA, 8 },
		{ Image::FORMAT_RGB, 12 },
		{ Image::FORMAT_RGBA, 16 },
		{ Image::FORMAT_INDEXED, 4 + 768 },
		{ Image::FORMAT_INDEXED_ALPHA, 4 + 1024 },
	};
	for (const auto &c : cases) {
		Image image(2, 2, c.format);
		EXPECT_EQ(image.get_data().size(), c.bytes);
		EXPECT_EQ(image.get_format(), c.format);
		EXPECT_FALSE(image.empty());
	}
	Image empty;
	EXPECT_TRUE(empty.empty());
	EXPECT_EQ(empty.get_width(), 0);
	expect_no_reports();
}

TEST_F(ImageTest, CreateWithDataChecksSizeAndLength) {
	// Each oversized row has the right amount of data, 4097 x 1 x 3 = 12291, so the size alone
	// causes the refusal. The 2 x 2 RGB rows have a valid size but need 12 bytes, and 11 is one
	// short.
	const struct {
		int w, h;
		int data_bytes;
		const char *message;
	} refused[] = {
		{ 4097, 1, 12291, "Index p_width-1 out of size (MAX_WIDTH)." },
		{ 0, 1, 3, "Index p_width-1 out of size (MAX_WIDTH)." },
		{ INT_MIN, 1, 3, "Index p_width-1 out of size (MAX_WIDTH)." },
		{ 1, 4097, 12291, "Index p_height-1 out of size (MAX_HEIGHT)." },
		{ 2, 2, 11, "Condition ' short_data ' failed." },
		{ 2, 2, 0, "Condition ' short_data ' failed." },
	};
	for (const auto &c : refused) {
		Image image(1, 1, Image::FORMAT_RGBA);
		image.create(c.w, c.h, Image::FORMAT_RGB, bytes(c.data_bytes));
		expect_single_report("types/image/image.cpp", c.message);
		EXPECT_EQ(image.get_width(), 0);
		EXPECT_EQ(image.get_height(), 0);
		EXPECT_EQ(image.get_format(), Image::FORMAT_GRAYSCALE);
		// Reading a pixel of the now zero-sized image is itself out of bounds and answers the
		// default colour; the reports left by that are dropped below.
		EXPECT_EQ(image.get_pixel(0, 0).to_32(), Color().to_32());
		take_reports();
	}

	// Short data leaves no bytes behind; a bad size keeps the old ones.
	Image image(1, 1, Image::FORMAT_RGBA);
	// A 2 x 2 indexed image needs 4 + 768 = 772 bytes. With 771 the pixels are all there and only
	// the trailing block is short, which must still be refused.
	image.create(2, 2, Image::FORMAT_INDEXED, bytes(4 + 767));
	EXPECT_TRUE(image.empty());
	image.create(1, 1, Image::FORMAT_RGBA);
	// The zero width is rejected before the data is touched, so the 4 bytes of the 1 x 1 RGBA
	// image remain.
	image.create(0, 1, Image::FORMAT_RGB, bytes(3));
	EXPECT_EQ(image.get_data().size(), 4);
	take_reports();

	// Enough data, longer included, is shared as it is.
	DVector<Uint8> data = bytes(13, 7);
	// Twelve bytes would do for 2 x 2 RGB. The buffer is not trimmed, so the size stays 13 and
	// callers cannot derive the dimensions from it.
	image.create(2, 2, Image::FORMAT_RGB, data);
	expect_no_reports();
	EXPECT_EQ(image.get_width(), 2);
	EXPECT_EQ(image.get_pixel(1, 1).to_32(), Color(7, 7, 7).to_32());
	EXPECT_EQ(image.get_data().size(), 13);
}

TEST_F(ImageTest, CreateRefusesSizesPastTheIntRange) {
	// Each product leaves the int range or is negative. 65536 x 65536 x 4 is 2^34, which would
	// wrap to 0 in 32 bits and look like a tiny allocation; INT_MAX indexed pixels fit by
	// themselves but not with the 768 extra bytes.
	const struct {
		int w, h;
		Image::Format format;
	} cases[] = {
		{ 65536, 65536, Image::FORMAT_RGBA },
		{ INT_MAX, 1, Image::FORMAT_RGB },
		{ INT_MAX, 1, Image::FORMAT_INDEXED },
		{ -1, 4, Image::FORMAT_RGB },
	};
	for (const auto &c : cases) {
		Image image(1, 1, Image::FORMAT_RGB);
		image.create(c.w, c.h, c.format);
		EXPECT_EQ(reports().size(), 1u);
		take_reports();
		EXPECT_TRUE(image.empty());
		EXPECT_EQ(image.get_width(), 0);
		image.put_pixel(0, 0, Color(1, 2, 3)); // refused by the bounds
		take_reports();
	}
	// A byte count just inside the range is accepted without a report.
	Image line;
	line.create(1000, 1000, Image::FORMAT_GRAYSCALE);
	expect_no_reports();
	EXPECT_EQ(line.get_data().size(), 1000000);
}

TEST_F(ImageTest, PixelAccessByFormat) {
	// The three channels average to (30 + 60 + 90) / 3 = 60, the grey that the formats without
	// colour store. Formats that do not keep alpha read back opaque, and here that includes
	// FORMAT_INDEXED_ALPHA.
	const Color c(30, 60, 90, 128);
	const struct {
		Image::Format format;
		Uint32 read_back;
	} cases[] = {
		{ Image::FORMAT_GRAYSCALE, Color(60, 60, 60).to_32() },
		{ Image::FORMAT_GRAYSCALE_ALPHA, Color(60, 60, 60, 128).to_32() },
		{ Image::FORMAT_RGB, Color(30, 60, 90).to_32() },
		{ Image::FORMAT_RGBA, c.to_32() },
		{ Image::FORMAT_INDEXED, Color(60, 60, 60).to_32() },
		{ Image::FORMAT_INDEXED_ALPHA, Color(60, 60, 60).to_32() },
	};
	for (const auto &k : cases) {
		Image image(3, 2, k.format);
		image.put_pixel(2, 1, c);
		EXPECT_EQ(image.get_pixel(2, 1).to_32(), k.read_back) << k.format;
	}
	expect_no_reports();

	Image image(3, 2, Image::FORMAT_RGB);
	const struct {
		int x, y;
		const char *message;
	} outside[] = {
		{ -1, 0, "Index p_x out of size (width)." },
		{ 3, 0, "Index p_x out of size (width)." },
		{ 0, 2, "Index p_y out of size (height)." },
	};
	for (const auto &o : outside) {
		// A read outside the image gives opaque black instead of touching memory. Reading and
		// writing raise the same message, one report per call.
		EXPECT_EQ(image.get_pixel(o.x, o.y).to_32(), 0xFF000000u);
		expect_single_report("types/image/image.cpp", o.message);
		image.put_pixel(o.x, o.y, c);
		expect_single_report("types/image/image.cpp", o.message);
	}
}

TEST_F(ImageTest, WritesDoNotReachSharedCopies) {
	Image image(2, 2, Image::FORMAT_GRAYSCALE, bytes(4, 5));
	// Both the byte vector and the copied image share storage with the original until the write,
	// which must detach the original first. Otherwise the 9 would appear in all three.
	DVector<Uint8> before = image.get_data();
	Image copy = image;
	image.put_pixel(0, 0, Color(9, 9, 9));
	EXPECT_EQ(before.get(0), 5);
	EXPECT_EQ(copy.get_pixel(0, 0).r, 5);
	EXPECT_EQ(image.get_pixel(0, 0).r, 9);
}

TEST_F(ImageTest, ConvertGoesThroughColours) {
	Image image(2, 1, Image::FORMAT_RGB);
	image.put_pixel(0, 0, Color(255, 255, 255));
	image.put_pixel(1, 0, Color(30, 60, 90));
	image.convert(Image::FORMAT_GRAYSCALE);
	EXPECT_EQ(image.get_format(), Image::FORMAT_GRAYSCALE);
	EXPECT_EQ(image.get_data().size(), 2);
	EXPECT_EQ(reds(image), std::vector<int>({ 255, 60 }));
	// Going back to RGBA cannot restore the lost colour: (30, 60, 90) became 60 in the grey step
	// and stays 60 in every channel, now with full alpha.
	image.convert(Image::FORMAT_RGBA);
	EXPECT_EQ(image.get_pixel(1, 0).to_32(), Color(60, 60, 60, 255).to_32());
	image.convert(Image::FORMAT_INDEXED);
	EXPECT_EQ(image.get_data().size(), 2 + 768);
	expect_no_reports();
}

// A format a script passed as a number outside the enumeration is refused
// everywhere an image would store it.
TEST_F(ImageTest, FormatsOutsideTheEnumerationAreRefused) {
	const char *const message = "Index format out of size (FORMAT_COUNT).";
	for (int bad : { -1, Image::FORMAT_COUNT, 1000 }) {
		// Never held in a variable of the enumeration's type: loading one
		// outside its range is itself undefined.
		Image made(2, 2, static_cast<Image::Format>(bad));
		expect_single_report("types/image/image.cpp", message);
		EXPECT_TRUE(made.empty());
		Image filled(1, 1, static_cast<Image::Format>(bad), bytes(4, 7));
		expect_single_report("types/image/image.cpp", message);
		EXPECT_TRUE(filled.empty());
		// A refused conversion differs from a refused construction: the image already has valid
		// contents, and both its format and its pixels must survive.
		Image converted(2, 1, Image::FORMAT_RGB);
		converted.put_pixel(1, 0, Color(30, 60, 90));
		converted.convert(static_cast<Image::Format>(bad));
		expect_single_report("types/image/image.cpp", message);
		EXPECT_EQ(converted.get_format(), Image::FORMAT_RGB);
		EXPECT_EQ(converted.get_pixel(1, 0).to_32(), Color(30, 60, 90).to_32());
	}
}

TEST_F(ImageTest, ResizeChecksAndKeepsSameSize) {
	Image image = numbered(2, 2);
	const struct {
		int w, h;
		const char *message;
	} refused[] = {
		{ 0, 5, "Condition ' p_width<=0 ' failed." },
		{ 5, -1, "Condition ' p_height<=0 ' failed." },
		{ 4097, 5, "Condition ' p_width>MAX_WIDTH ' failed." },
		{ 5, 4097, "Condition ' p_height>MAX_HEIGHT ' failed." },
	};
	// resize and crop apply the same limits with the same messages, so one table serves both. The
	// image keeps its width after each refusal, which lets the loop reuse it.
	for (const auto &r : refused) {
		image.resize(r.w, r.h);
		expect_single_report("types/image/image.cpp", r.message);
		image.crop(r.w, r.h);
		expect_single_report("types/image/image.cpp", r.message);
		EXPECT_EQ(image.get_width(), 2);
	}
	DVector<Uint8> data = image.get_data();
	image.resize(2, 2);
	image.crop(2, 2, true);
	EXPECT_EQ(reds(image), std::vector<int>({ 1, 2, 11, 12 }));
	expect_no_reports();
}

TEST_F(ImageTest, BilinearResizeAveragesTheTwoDirections) {
	Image image(2, 1, Image::FORMAT_RGB);
	image.put_pixel(0, 0, Color(0, 0, 0));
	image.put_pixel(1, 0, Color(255, 255, 255));
	image.resize(4, 1, Image::INTERPOLATE_BILINEAR);
	// The second target pixel falls halfway between the sources. Blending along the row gives 127,
	// while a single row has nothing to blend downwards and gives 0; their mean is 63. The last
	// pixel has no right neighbour and stays 255.
	EXPECT_EQ(reds(image), std::vector<int>({ 0, 63, 255, 255 }));
	EXPECT_EQ(image.get_pixel(1, 0).to_32(), Color(63, 63, 63).to_32());
}

TEST_F(ImageTest, NearestResizeAndIndexedImages) {
	Image image = numbered(2, 2);
	image.resize(4, 4, Image::INTERPOLATE_NEAREST);
	// Target coordinate x reads source x * 2 / 4, so 0, 1, 2, 3 map to 0, 0, 1, 1 and every source
	// pixel becomes a 2 x 2 block.
	EXPECT_EQ(reds(image), std::vector<int>({ 1, 1, 2, 2, 1, 1, 2, 2, 11, 11, 12, 12, 11, 11, 12, 12 }));
	EXPECT_EQ(image.get_pixel(3, 3).a, 200);

	// Indices never blend, even when bilinear is asked for.
	Image indexed(2, 1, Image::FORMAT_INDEXED);
	indexed.put_pixel(0, 0, Color(0, 0, 0));
	indexed.put_pixel(1, 0, Color(200, 200, 200));
	indexed.resize(4, 1, Image::INTERPOLATE_BILINEAR);
	EXPECT_EQ(reds(indexed), std::vector<int>({ 0, 0, 200, 200 }));
	EXPECT_EQ(indexed.get_data().size(), 4 + 768);
}

TEST_F(ImageTest, CropWithAndWithoutCentring) {
	Image small = numbered(2, 2);
	// The border is (4 - 2) / 2 = 1 pixel on each side, so the old (0, 0) with red 1 lands at (1,
	// 1).
	small.crop(4, 4, true);
	EXPECT_EQ(reds(small), std::vector<int>({ 0, 0, 0, 0, 0, 1, 2, 0, 0, 11, 12, 0, 0, 0, 0, 0 }));
	EXPECT_EQ(small.get_pixel(0, 0).a, 255); // opaque black border

	Image padded = numbered(2, 2);
	// Without centring the top left corner stays fixed, and growth adds black on the right and at
	// the bottom.
	padded.crop(3, 3);
	EXPECT_EQ(reds(padded), std::vector<int>({ 1, 2, 0, 11, 12, 0, 0, 0, 0 }));

	Image big = numbered(4, 4);
	// Centred shrinking skips (4 - 2) / 2 = 1 row and column, so the result starts at source pixel
	// (1, 1), whose red is 12.
	big.crop(2, 2, true);
	EXPECT_EQ(reds(big), std::vector<int>({ 12, 13, 22, 23 }));
	big = numbered(4, 4);
	big.crop(2, 2);
	EXPECT_EQ(reds(big), std::vector<int>({ 1, 2, 11, 12 }));
}

TEST_F(ImageTest, FlipAndMipmap) {
	Image image = numbered(2, 3);
	// The order of the rows is reversed while each row keeps its left-to-right order: row 2,
	// holding 21 and 22, comes first.
	image.flip_h();
	EXPECT_EQ(reds(image), std::vector<int>({ 21, 22, 11, 12, 1, 2 }));

	Image source = numbered(4, 4);
	Image mip;
	source.make_mipmap(mip);
	EXPECT_EQ(mip.get_width(), 2);
	EXPECT_EQ(mip.get_format(), Image::FORMAT_RGBA);
	// (1 + 2 + 11 + 12) >> 2 = 6, and so on.
	EXPECT_EQ(reds(mip), std::vector<int>({ 6, 8, 26, 28 }));
	// Source and target are the same object here, so the halved pixels must be complete before the
	// image is overwritten.
	source.make_mipmap(source); // into itself
	EXPECT_EQ(reds(source), std::vector<int>({ 6, 8, 26, 28 }));
	expect_no_reports();

	// One dimension of 1 is enough for refusal, even when the other could be halved. The target is
	// left as it was.
	Image thin = numbered(1, 8);
	Image untouched(3, 3, Image::FORMAT_RGB);
	thin.make_mipmap(untouched);
	expect_single_report("types/image/image.cpp", "Condition ' width<=1 ' failed.");
	EXPECT_EQ(untouched.get_width(), 3);
	numbered(8, 1).make_mipmap(untouched);
	expect_single_report("types/image/image.cpp", "Condition ' height<=1 ' failed.");
}

TEST_F(ImageTest, NormalMapKeepsOnlySizeAndFormat) {
	Image image = numbered(3, 2);
	image.make_normal_map(2);
	// The source is RGBA but the result is RGB, hence 3 x 2 x 3 = 18 bytes.
	EXPECT_EQ(image.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(image.get_width(), 3);
	EXPECT_EQ(image.get_data().size(), 18);
	Image empty;
	empty.make_normal_map();
	expect_single_report("types/image/image.cpp", "Condition ' empty() ' failed.");
}

} // namespace
