/*
 * Checks how the GUI painter manages fonts, lays out text and loads XPM images, mostly by
 * recording what would be drawn. RecordingPainter keeps the primitives and bitmaps that the tests
 * read back, while one test goes through SoftPainter to look at real pixels. Errors are part of
 * the contract: reports pile up until painter_messages() takes them, so a test collects what it
 * provoked before asserting further. For text running right, a glyph's top is the baseline minus
 * the font's ascent plus the glyph's own offset.
 */
#include "engine_test.h"
#include "gui/painter_test_support.h"
#include "gui/soft_painter.h"

namespace {

using GUI::Point;
using GUI::Rect;
using GUI::Size;
typedef RecordingPainter::Primitive Primitive;

class GUIPainterTextTest : public EngineTest {
protected:
	// Takes the pending reports and keeps the text after the " - " separator, so expectations do
	// not depend on the line number in the prefix. Taking also empties the queue, which lets a
	// loop compare each pass on its own.
	std::vector<std::string> painter_messages() {
		std::vector<std::string> messages;
		for (const CapturedReport &report : take_reports()) {
			EXPECT_EQ(report.message.rfind("GUI: gui/base/painter.cpp:", 0), 0u) << report.message;
			messages.push_back(report.message.substr(report.message.find(" - ") + 3));
		}
		return messages;
	}
};

// A font of height 16, ascent 13, whose glyphs 'a', 'b', 'c' are 8 wide.
struct EightWideFont {
	RecordingPainter painter;
	int font;
	int atlas;
	// The glyphs share one atlas, in cells at x = 0, 8 and 16, each 8 x 10 with a vertical offset
	// of 3. With the baseline at y = 20 a glyph's top is 20 - 13 + 3 = 10.
	EightWideFont() {
		atlas = painter.add_bitmap(Size(64, 16), GUI::Color(255));
		font = painter.create_font(16, 13);
		for (int i = 0; i < 3; i++)
			painter.font_add_char(font, CharType('a' + i), atlas, rect(8 * i, 0, 8, 10), 3);
	}
};

TEST_F(GUIPainterTextTest, FontSlots) {
	RecordingPainter painter;
	// Slots are handed out in order until all 32 are taken, and the next request gets -1. Erasing
	// font 5 leaves one free slot, so the following font must land there with its own metrics,
	// descent being 12 - 9 = 3.
	for (int i = 0; i < 32; i++)
		EXPECT_EQ(painter.create_font(10, 8), i);
	EXPECT_EQ(painter.create_font(10, 8), -1);
	painter.erase_font(5);
	EXPECT_FALSE(painter.is_font_valid(5));
	EXPECT_EQ(painter.create_font(12, 9), 5);
	EXPECT_EQ(painter.get_font_height(5), 12);
	EXPECT_EQ(painter.get_font_ascent(5), 9);
	EXPECT_EQ(painter.get_font_descent(5), 3);
	expect_no_reports();

	// The nearest ids on both sides of the valid range 0 to 31.
	for (int font : { -1, 32 }) {
		EXPECT_FALSE(painter.is_font_valid(font));
		EXPECT_EQ(painter.get_font_height(font), -1);
		EXPECT_EQ(painter.get_font_ascent(font), -1);
		EXPECT_EQ(painter.get_font_descent(font), -1);
		EXPECT_EQ(painter.get_font_string_width(font, "abc"), 0);
		EXPECT_EQ(painter.get_font_char_width(font, 'a'), -1); // silently
		painter.draw_char(font, Point(), 'a', GUI::Color(0));
		painter.draw_text(font, Point(), "a", GUI::Color(0), -1);
		painter.font_add_char(font, 'a', painter.add_bitmap(Size(1, 1), GUI::Color(0)), rect(0, 0, 1, 1), 0);
		painter.erase_font(font);
		painter.erase_font_and_bitmaps(font);
		// The comparison is exact in number and order, so a call that starts or stops reporting
		// changes this list. The last entry differs in case from the others.
		EXPECT_EQ(painter_messages(), std::vector<std::string>({ "Invalid Font", "Invalid Font", "Invalid Font", "Invalid Font", "Invalid Font", "Invalid Font", "Invalid font" }));
	}
	EXPECT_TRUE(painter.primitives.empty());
}

TEST_F(GUIPainterTextTest, GlyphsAreKeyedByTheWholeCode) {
	RecordingPainter painter;
	const int bitmap = painter.add_bitmap(Size(32, 32), GUI::Color(255));
	const int font = painter.create_font(16, 13);
	// 0x41, 0x141 and 0x241 share their low byte, so a table indexed by that byte alone would mix
	// them up. The third has no glyph and measures 0, unlike the -1 of an invalid font.
	painter.font_add_char(font, 0x41, bitmap, rect(0, 0, 5, 5), 0);
	painter.font_add_char(font, 0x141, bitmap, rect(0, 0, 7, 5), 0);
	EXPECT_EQ(painter.get_font_char_width(font, 0x41), 5);
	EXPECT_EQ(painter.get_font_char_width(font, 0x141), 7);
	EXPECT_EQ(painter.get_font_char_width(font, 0x241), 0);

	painter.font_add_char(font, 0x41, bitmap, rect(10, 0, 9, 5), 2); // replaces
	EXPECT_EQ(painter.get_font_char_width(font, 0x41), 9);
	painter.draw_char(font, Point(100, 50), 0x41, GUI::Color(0));
	ASSERT_EQ(painter.primitives.size(), 1u);
	// The replaced glyph brings its new offset along: the top is 50 - 13 + 2 = 39, and the source
	// position is the new cell at x = 10.
	EXPECT_TRUE(same_rect(painter.primitives[0].rect, rect(100, 50 - 13 + 2, 9, 5)));
	EXPECT_TRUE(painter.primitives[0].source == Point(10, 0));

	// No bitmap 99 exists here, so the glyph is refused with a report.
	painter.font_add_char(font, 'x', 99, rect(0, 0, 1, 1), 0);
	EXPECT_EQ(painter_messages(), std::vector<std::string>({ "Invalid bitmap" }));
	EXPECT_EQ(painter.get_font_string_width(font, ""), 0);
	EXPECT_EQ(painter.get_font_string_width(font, "zzz"), 0);
	// 9 for the replaced 0x41, 7 for 0x141 and nothing for the missing 'z' make 16.
	EXPECT_EQ(painter.get_font_string_width(font, String("A") + CharType(0x141) + "z"), 16);
}

TEST_F(GUIPainterTextTest, TextStopsAtItsWidthLimit) {
	// A glyph is drawn whole or not at all. At limit 20 two glyphs use 16 and a third would need
	// 24; at 24 it fits exactly. -1 means no limit, and 7 is too narrow even for the first glyph.
	const struct {
		int limit;
		size_t drawn;
	} cases[] = { { 20, 2 }, { 24, 3 }, { -1, 3 }, { 0, 0 }, { 7, 0 } };
	for (const auto &c : cases) {
		EightWideFont f;
		f.painter.draw_text(f.font, Point(10, 20), "a?bc", GUI::Color(0), c.limit);
		ASSERT_EQ(f.painter.primitives.size(), c.drawn) << c.limit;
		for (size_t i = 0; i < c.drawn; i++) // '?' has no glyph and does not move the pen
			EXPECT_TRUE(same_rect(f.painter.primitives[i].rect, rect(10 + 8 * int(i), 20 - 13 + 3, 8, 10)));
	}
}

TEST_F(GUIPainterTextTest, TextDirections) {
	EightWideFont f;
	f.painter.draw_text(f.font, Point(50, 60), "ab", GUI::DOWN, GUI::Color(0), -1);
	ASSERT_EQ(f.painter.primitives.size(), 2u);
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(f.painter.primitives[i].direction, GUI::DOWN);
		// Going down, the glyph is turned and the pen moves along y by its width, giving 60 and
		// 68. Across, x is 50 less the glyph height 10, plus the ascent 13, less the offset 3,
		// which is 50 again.
		EXPECT_TRUE(f.painter.primitives[i].rect.pos == Point(50 - 10 + 13 - 3, 60 + 8 * i));
	}
	f.painter.primitives.clear();
	f.painter.draw_text(f.font, Point(), "a?b", GUI::LEFT, GUI::Color(0), -1);
	f.painter.draw_text(f.font, Point(), "c", GUI::UP, GUI::Color(0), -1);
	EXPECT_TRUE(f.painter.primitives.empty());
	const std::string only = "Only drawing text right and down is supported as for now";
	// One report for each glyph that exists: 'a' and 'b' from the first call, 'c' from the second.
	// The '?' adds none.
	EXPECT_EQ(painter_messages(), std::vector<std::string>({ only, only, only }));
}

TEST_F(GUIPainterTextTest, SharedAtlasIsRemovedOnce) {
	EightWideFont f;
	const int own = f.painter.add_bitmap(Size(4, 4), GUI::Color(255));
	f.painter.font_add_char(f.font, 'z', own, rect(0, 0, 4, 4), 0);
	f.painter.erase_font_and_bitmaps(f.font);
	// Four glyphs refer to two bitmaps. The atlas behind three of them must be removed once, not
	// three times.
	EXPECT_EQ(f.painter.removed_bitmaps, 2);
	EXPECT_FALSE(f.painter.is_bitmap_valid(f.atlas));
	EXPECT_FALSE(f.painter.is_font_valid(f.font));
	// Erasing a font alone leaves bitmaps be.
	const int kept = f.painter.add_bitmap(Size(4, 4), GUI::Color(255));
	const int font = f.painter.create_font(8, 6);
	f.painter.font_add_char(font, 'q', kept, rect(0, 0, 4, 4), 0);
	f.painter.erase_font(font);
	EXPECT_TRUE(f.painter.is_bitmap_valid(kept));
	expect_no_reports();
}

TEST_F(GUIPainterTextTest, TextPixelsThroughSoftPainter) {
	SoftPainter painter(Size(32, 32), GUI::Color(255));
	const int bitmap = painter.create_bitmap(Size(2, 2), GUI::MODE_ALPHA_MASK, true);
	// Just one of the four texels is made opaque, so the others must leave the white frame as it
	// was. The second 'i' starts 2 further right, at x = 7.
	painter.set_bitmap_pixel(bitmap, Point(0, 0), GUI::Color(255), 255);
	const int font = painter.create_font(4, 3);
	painter.font_add_char(font, 'i', bitmap, rect(0, 0, 2, 2), 1);
	painter.draw_text(font, Point(5, 5), "ii", GUI::Color(0), -1);
	// Glyph tops at y = 5 - 3 + 1; only the opaque texel darkens the frame.
	EXPECT_TRUE(same_color(painter.pixel(5, 3), GUI::Color(0)));
	EXPECT_TRUE(same_color(painter.pixel(7, 3), GUI::Color(0)));
	EXPECT_TRUE(same_color(painter.pixel(6, 3), GUI::Color(255)));
	EXPECT_TRUE(same_color(painter.pixel(5, 4), GUI::Color(255)));
}

/* XPM */

TEST_F(GUIPainterTextTest, XPMDecodesColoursAndTransparency) {
	RecordingPainter painter;
	const char *xpm[] = { "2 1 2 1", "a c #FF00FF", "b c #000080", "ab" };
	const int bitmap = painter.load_xpm(xpm, 4);
	ASSERT_GE(bitmap, 0);
	EXPECT_TRUE(painter.get_bitmap_size(bitmap) == Size(2, 1));
	// #FF00FF acts as the transparent colour here and yields alpha 0.
	EXPECT_EQ(painter.get_bitmap_pixel(bitmap, Point(0, 0)).a, 0);
	EXPECT_TRUE(same_color(painter.get_bitmap_pixel(bitmap, Point(1, 0)), GUI::Color(0, 0, 128, 255)));

	// Two characters a pixel, tabs, short hex, symbolic and unknown colours.
	const char *wide[] = { "3\t1 4 2", "..\tc #8", "xx c None", "## s #FFFFFF", "ok c\t#a0B0c0", "..xxok" };
	const int second = painter.load_xpm(wide, 6);
	ASSERT_GE(second, 0);
	// A lone hex digit 8 reads as red 0x80, with green and blue zero. The next pixel, keyed to
	// None, comes out as opaque black in this image.
	EXPECT_TRUE(same_color(painter.get_bitmap_pixel(second, Point(0, 0)), GUI::Color(128, 0, 0, 255)));
	EXPECT_TRUE(same_color(painter.get_bitmap_pixel(second, Point(1, 0)), GUI::Color(0, 0, 0, 255)));
	EXPECT_TRUE(same_color(painter.get_bitmap_pixel(second, Point(2, 0)), GUI::Color(0xa0, 0xb0, 0xc0, 255)));
	// Opaque image: created without alpha, so the untouched default is opaque.
	EXPECT_EQ(painter.bitmaps[second].pixels.size(), 3u);
	expect_no_reports();
}

// Every refused image reports once, returns -1 and creates no bitmap.
TEST_F(GUIPainterTextTest, XPMRefusesWhatItCannotUse) {
	const std::string short_row = "XPM pixel row shorter than width x characters per pixel";
	const std::string missing = "XPM data is missing lines";
	const std::string size = "XPM image size or characters per pixel out of range";
	// Neighbouring rows separate similar failures. "2 2 1 1" with one pixel row lacks a line,
	// whereas a second row "a" is present but shorter than 2 x 1 characters. 5000 x 5000 passes
	// both side limits and is refused for its total size.
	const struct {
		std::vector<const char *> lines;
		std::string message; // empty: refused silently
	} cases[] = {
		{ { "16 16 300000 1" }, "XPM data wth colors > 32766 not supported" },
		{ { "16 16 2 6" }, "XPM data with characters per pixel > 5 " },
		{ { "40000 1 1 1" }, "Image width > 32767 pixels for data\n" },
		{ { "1 40000 1 1" }, "Image height > 32767 pixels for data\n" },
		{ { "1 1 0 1" }, "" },
		{ { "5000 5000 1 1", "a c #000000" }, size },
		{ { "0 1 1 1", "a c #000000", "" }, size },
		{ { "1 -2 1 1", "a c #000000" }, size },
		{ { "1 1 1 0", "a c #000000", "a" }, size },
		{ { "2 2 1 1", "a c #000000", "aa" }, missing },
		{ { "2 1 2 1", "a c #000000" }, missing },
		{ { "2 2 1 1", "a c #000000", "aa", "a" }, short_row },
		{ { "2 1 1 2", "a", "aaaa" }, "XPM color line shorter than its key" },
		{ { "2 1 1 1", "a c #000000", nullptr }, short_row },
		{ {}, "XPM data has no values line" },
	};
	for (const auto &c : cases) {
		RecordingPainter painter;
		EXPECT_EQ(painter.load_xpm(c.lines.data(), int(c.lines.size())), -1) << c.message;
		EXPECT_TRUE(painter.bitmaps.empty()) << c.message;
		std::vector<std::string> expected;
		if (!c.message.empty())
			expected.push_back(c.message);
		EXPECT_EQ(painter_messages(), expected);
	}
}

} // namespace
