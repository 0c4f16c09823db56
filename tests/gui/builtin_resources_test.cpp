/*
 * Checks the font and cursor images that are built in code. The font tests compare the glyph table
 * with the atlas drawn from it, first dot by dot and then by how letters sit on the line. The
 * cursor test samples single pixels of the arrow.
 */
#include <set>

#include "engine_test.h"
#include "gui/builtin_resources.h"

namespace {

using GUI::BuiltinCursor;
using GUI::BuiltinFont;

class GUIBuiltinResourcesTest : public EngineTest {};

// The glyphs cover exactly the font's codes, sit inside the atlas without
// overlapping, fit the line, and the atlas has dots only inside glyphs.
TEST_F(GUIBuiltinResourcesTest, FontGlyphsAndAtlasAgree) {
	BuiltinFont::Glyph glyphs[BuiltinFont::GLYPH_COUNT];
	BuiltinFont::get_glyphs(glyphs);
	const Image atlas = BuiltinFont::make_atlas();
	ASSERT_EQ(atlas.get_width(), 256);
	ASSERT_EQ(atlas.get_height(), 256);
	ASSERT_EQ(atlas.get_format(), Image::FORMAT_GRAYSCALE_ALPHA);

	std::set<int> codes;
	// Holds, for each atlas dot, the code of the glyph that covers it, or -1 where there is none.
	std::vector<int> owner(256 * 256, -1);
	for (int i = 0; i < BuiltinFont::GLYPH_COUNT; i++) {
		const BuiltinFont::Glyph &g = glyphs[i];
		codes.insert(g.character);
		EXPECT_GE(g.width, 1) << g.character;
		EXPECT_LE(g.width, 13) << g.character;
		EXPECT_LE(g.height, 14) << g.character;
		EXPECT_GE(g.v_ofs, 0) << g.character;
		EXPECT_LE(g.v_ofs + g.height, BuiltinFont::HEIGHT) << g.character;
		// These two stop the test on failure because the loops below use the sums as bounds for
		// indexing the owner table.
		ASSERT_LE(g.x + g.width, 256);
		ASSERT_LE(g.y + g.height, 256);
		for (int y = g.y; y < g.y + g.height; y++) {
			for (int x = g.x; x < g.x + g.width; x++) {
				EXPECT_EQ(owner[y * 256 + x], -1) << g.character << " overlaps " << owner[y * 256 + x];
				owner[y * 256 + x] = g.character;
			}
		}
	}
	// Two runs of 95 codes, 32 to 126 and 160 to 254, make 190.
	EXPECT_EQ(codes.size(), 190u);
	EXPECT_EQ(*codes.begin(), 32);
	EXPECT_EQ(*codes.rbegin(), 254);
	EXPECT_EQ(codes.count(127) + codes.count(159), 0u);

	int dots = 0;
	for (int y = 0; y < 256; y++) {
		for (int x = 0; x < 256; x++) {
			Color pixel = atlas.get_pixel(x, y);
			// Transparent dots are white too: the shape is carried by alpha alone.
			EXPECT_EQ(pixel.get_gray(), 255);
			if (pixel.a) {
				dots++;
				EXPECT_NE(owner[y * 256 + x], -1) << x << "," << y;
			}
		}
	}
	// An average of more than eight dots per glyph rules out an almost empty atlas.
	EXPECT_GT(dots, 190 * 8);
	expect_no_reports();
}

// Lines up as a font: capitals stand on the baseline, descenders go below
// it, accents rise above their letter, spaces are blank but advance.
TEST_F(GUIBuiltinResourcesTest, GlyphsSitOnTheBaseline) {
	BuiltinFont::Glyph glyphs[BuiltinFont::GLYPH_COUNT];
	BuiltinFont::get_glyphs(glyphs);
	// Turns a code into its table index: 'A' (65) gives 33, and 0xC4 (196) gives 196 - 160 + 95 =
	// 131. Codes 127 to 159 have no entry and must not be passed.
	auto glyph = [&](int p_code) { return glyphs[p_code < 127 ? p_code - 32 : p_code - 160 + 95]; };
	// Offset plus height is the glyph's bottom edge, measured from the top of the line.
	EXPECT_EQ(glyph('A').v_ofs + glyph('A').height, BuiltinFont::ASCENT);
	EXPECT_EQ(glyph('x').v_ofs + glyph('x').height, BuiltinFont::ASCENT);
	EXPECT_GT(glyph('g').v_ofs + glyph('g').height, BuiltinFont::ASCENT);
	EXPECT_LT(glyph(0xC4).v_ofs, glyph('A').v_ofs); // A with diaeresis
	EXPECT_EQ(glyph(0xC4).width, glyph('A').width);
	EXPECT_LT(glyph(0xE9).v_ofs, glyph('e').v_ofs);
	EXPECT_GT(glyph(0xE7).v_ofs + glyph(0xE7).height, BuiltinFont::ASCENT); // cedilla hangs
	for (int blank : { 0x20, 0xA0 }) {
		EXPECT_EQ(glyph(blank).height, 0);
		EXPECT_GT(glyph(blank).width, 1);
	}
}

TEST_F(GUIBuiltinResourcesTest, CursorIsAnOutlinedArrow) {
	const Image cursor = BuiltinCursor::make_image();
	ASSERT_EQ(cursor.get_width(), 32);
	ASSERT_EQ(cursor.get_format(), Image::FORMAT_RGBA);
	auto is = [&](int x, int y, int value, int alpha) {
		Color c = cursor.get_pixel(x, y);
		return c.r == value && c.g == value && c.b == value && c.a == alpha;
	};
	// The left edge and the diagonal are black, (1,2) between them is white, and dots outside the
	// arrow are fully transparent.
	EXPECT_TRUE(is(0, 0, 0, 255));
	EXPECT_TRUE(is(1, 1, 0, 255));
	EXPECT_TRUE(is(1, 2, 255, 255));
	EXPECT_TRUE(is(3, 3, 0, 255));
	EXPECT_TRUE(is(1, 0, 0, 0));
	EXPECT_TRUE(is(31, 31, 0, 0));
	expect_no_reports();
}

} // namespace
