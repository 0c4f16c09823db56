/*
 * Checks how the painter breaks style boxes, arrows, circles and tiled bitmaps into simple fills
 * and bitmap pieces, and how its two stacks place and limit them. Most tests use a recording
 * painter and compare the list of primitives in drawing order; two render through a software
 * painter and read pixels, which also shows which of several overlapping fills wins. The stacks
 * belong to the painter, so each test makes its own. Tests that draw twice clear the recorded list
 * in between, or the indices would point at the earlier drawing.
 */
#include "engine_test.h"
#include "gui/base/skin.h"
#include "gui/painter_test_support.h"
#include "gui/soft_painter.h"

namespace {

using GUI::Point;
using GUI::Rect;
using GUI::Size;
using GUI::StyleBox;
typedef RecordingPainter::Primitive Primitive;

class GUIPainterTest : public EngineTest {
protected:
	// Expects one GUI report from the painter with this message, then clears.
	void expect_painter_report(const std::string &p_message) {
		// Taking the reports also empties the list, so each call expects exactly one report since
		// the last one was taken.
		std::vector<CapturedReport> taken = take_reports();
		ASSERT_EQ(taken.size(), 1u);
		EXPECT_EQ(taken[0].message.rfind("GUI: gui/base/painter.cpp:", 0), 0u) << taken[0].message;
		// Compares only the tail, because the source line number stands between the prefix and the
		// message.
		EXPECT_EQ(taken[0].message.substr(taken[0].message.size() - p_message.size()), p_message);
	}
};

TEST_F(GUIPainterTest, LocalStackMovesOriginsAndRestores) {
	RecordingPainter painter(Size(640, 480));
	painter.push_local_rect(rect(10, 10, 100, 100));
	// A pushed rectangle is relative to the one below it: 10 + 5 = 15. With the stack empty the
	// local rectangle is the whole display.
	painter.push_local_rect(rect(5, 5, 20, 20));
	EXPECT_TRUE(same_rect(painter.get_local_rect(), rect(15, 15, 20, 20)));
	painter.pop_local_rect();
	EXPECT_TRUE(same_rect(painter.get_local_rect(), rect(10, 10, 100, 100)));
	painter.pop_local_rect();
	EXPECT_TRUE(same_rect(painter.get_local_rect(), rect(0, 0, 640, 480)));
	expect_no_reports();

	painter.pop_local_rect();
	expect_painter_report("Local Rect stack is Empty!");
	painter.pop_clip_rect();
	expect_painter_report("Clip Rect stack is Empty!");
}

// Replacing the top gives what a pop and a push give, with one change of
// the concrete painter's rectangle; on an empty stack it pushes.
TEST_F(GUIPainterTest, ReplacingTheTopLocalRectEqualsPopThenPush) {
	RecordingPainter replaced(Size(640, 480)), popped(Size(640, 480));
	replaced.replace_local_rect(rect(10, 10, 100, 100));
	popped.push_local_rect(rect(10, 10, 100, 100));
	EXPECT_TRUE(same_rect(replaced.get_local_rect(), popped.get_local_rect()));
	for (const Rect &child : { rect(5, 5, 20, 20), rect(30, 0, 10, 40), rect(-4, 2, 8, 8) }) {
		SCOPED_TRACE(describe(child));
		popped.push_local_rect(child);
		int calls = replaced.set_local_rect_calls;
		// A throwaway entry whose only purpose is to be replaced; its values must leave no trace
		// in the result.
		replaced.push_local_rect(rect(1, 1, 1, 1));
		replaced.replace_local_rect(child);
		// One call for the push and one for the replacement; a pop followed by a push would have
		// made it three.
		EXPECT_EQ(replaced.set_local_rect_calls, calls + 2);
		EXPECT_TRUE(same_rect(replaced.get_local_rect(), popped.get_local_rect()));
		popped.pop_local_rect();
		replaced.pop_local_rect();
		// The entry below the replaced one must be intact once the top is gone.
		EXPECT_TRUE(same_rect(replaced.get_local_rect(), rect(10, 10, 100, 100)));
	}
	replaced.pop_local_rect();
	EXPECT_TRUE(same_rect(replaced.get_local_rect(), rect(0, 0, 640, 480)));
	expect_no_reports();
}

TEST_F(GUIPainterTest, ClipStackIsInDisplayCoordinatesAndOnlyShrinks) {
	RecordingPainter painter;
	painter.push_local_rect(rect(10, 10, 50, 50));
	// Given in local coordinates, so it starts at 40 + 10 = 50 on the display. The local rectangle
	// ends at 60, which cuts the width from 100 to 10.
	painter.push_clip_rect(rect(40, 40, 100, 100));
	EXPECT_TRUE(painter.has_clip_rect());
	EXPECT_TRUE(same_rect(painter.get_clip_rect(), rect(50, 50, 10, 10)));
	// Local 0 to 45 is 10 to 55 on the display; the clip already in force starts at 50, which
	// leaves 50 to 55.
	painter.push_clip_rect(rect(0, 0, 45, 45));
	EXPECT_TRUE(same_rect(painter.get_clip_rect(), rect(50, 50, 5, 5)));
	painter.pop_clip_rect();
	EXPECT_TRUE(same_rect(painter.get_clip_rect(), rect(50, 50, 10, 10)));
	painter.reset_clip_rect_stack();
	EXPECT_FALSE(painter.has_clip_rect());
	painter.reset_local_rect_stack();
	EXPECT_TRUE(same_rect(painter.get_local_rect(), rect(0, 0, 640, 480)));
	expect_no_reports();
}

TEST_F(GUIPainterTest, FullStacksReportAndChangeNothing) {
	RecordingPainter painter;
	// Both stacks hold 128 entries. Each local push moves the origin one pixel to the right, so
	// the x position equals the depth.
	for (int i = 0; i < 128; i++) {
		painter.push_local_rect(rect(1, 0, 600, 400));
		painter.push_clip_rect(rect(0, 0, 600 - i, 400));
	}
	// Taken when full, to show that a refused push does not reach the concrete painter either.
	const int local_calls = painter.set_local_rect_calls, clip_calls = painter.set_clip_rect_calls;
	painter.push_local_rect(rect(1, 0, 10, 10));
	expect_painter_report("Local Rect stack is Full!");
	painter.push_clip_rect(rect(0, 0, 1, 1));
	expect_painter_report("Clip Rect stack is Full!");
	EXPECT_EQ(painter.set_local_rect_calls, local_calls);
	EXPECT_EQ(painter.set_clip_rect_calls, clip_calls);
	EXPECT_EQ(painter.get_local_rect().pos.x, 128);
	painter.pop_local_rect();
	// One pop from the full stack gives depth 127, so the refused push left no entry behind.
	EXPECT_EQ(painter.get_local_rect().pos.x, 127);
}

TEST_F(GUIPainterTest, ClippedFillCutsToItsRectangle) {
	RecordingPainter painter;
	// The fill covers 0 to 10 and the clip 5 to 25, which leaves 5 to 10 on both axes.
	painter.draw_fill_rect(Point(0, 0), Size(10, 10), GUI::Color(1), rect(5, 5, 20, 20));
	painter.draw_fill_rect(Point(0, 0), Size(10, 10), GUI::Color(2), rect(10, 0, 5, 5)); // touching only
	ASSERT_EQ(painter.primitives.size(), 1u);
	EXPECT_TRUE(same_rect(painter.primitives[0].rect, rect(5, 5, 5, 5)));
}

// Ring by ring: bottom, right, top, left; then the centre.
TEST_F(GUIPainterTest, FlatStyleBoxFillOrder) {
	RecordingPainter painter;
	StyleBox box(2, GUI::Color(9), GUI::Color(255), GUI::Color(0), false);
	painter.draw_stylebox(box, Point(0, 0), Size(10, 10));
	// The order decides the corners, where edges overlap: pixel (9, 0) is filled by the right edge
	// and then by the top one, so the top color stays.
	const Rect expected[] = {
		rect(0, 9, 10, 1), rect(9, 0, 1, 10), rect(0, 0, 10, 1), rect(0, 0, 1, 10),
		rect(1, 8, 8, 1), rect(8, 1, 1, 8), rect(1, 1, 8, 1), rect(1, 1, 1, 8),
		rect(2, 2, 6, 6)
	};
	ASSERT_EQ(painter.primitives.size(), 9u);
	for (int i = 0; i < 9; i++) {
		EXPECT_TRUE(same_rect(painter.primitives[i].rect, expected[i])) << i;
		// Within each group of four the first two are bottom and right, in the third color of the
		// box, and the other two are top and left, in the second. Index 8 is the centre.
		const GUI::Color color = i == 8 ? GUI::Color(9) : (i % 4 < 2 ? GUI::Color(0) : GUI::Color(255));
		EXPECT_TRUE(same_color(painter.primitives[i].color, color)) << i;
	}
}

TEST_F(GUIPainterTest, DefaultButtonPixels) {
	SoftPainter painter(Size(40, 20));
	GUI::Skin skin;
	painter.draw_stylebox(skin.get_stylebox(GUI::SB_BUTTON_NORMAL), Point(0, 0), Size(20, 10));
	// From the left the two border rings go 250, 200 and reach the centre's 150; from the right
	// they go 50, 100. The corners (19, 0) and (0, 9) show the top and left colors winning over
	// right and bottom.
	const struct {
		int x, y, value;
	} probes[] = { { 0, 5, 250 }, { 19, 5, 50 }, { 1, 5, 200 }, { 18, 5, 100 }, { 10, 5, 150 }, { 19, 0, 250 }, { 0, 9, 250 }, { 10, 9, 50 }, { 2, 2, 150 }, { 17, 7, 150 } };
	for (const auto &probe : probes)
		EXPECT_TRUE(same_color(painter.pixel(probe.x, probe.y), GUI::Color(probe.value))) << probe.x << "," << probe.y;
	EXPECT_TRUE(same_color(painter.pixel(20, 5), GUI::Color(0))); // nothing outside the box
}

TEST_F(GUIPainterTest, BlendedRingsFadeTowardTheCentre) {
	SoftPainter painter(Size(20, 20));
	// Four rings from 0 to a centre of 200 give steps of 200 / 4 = 50; column 4 is the first one
	// of the centre.
	painter.draw_stylebox(StyleBox(4, GUI::Color(200), GUI::Color(0), GUI::Color(0), true), Point(0, 0), Size(20, 20));
	const int expected[] = { 0, 50, 100, 150, 200 };
	for (int ring = 0; ring < 5; ring++)
		EXPECT_TRUE(same_color(painter.pixel(ring, 10), GUI::Color(expected[ring]))) << ring;
}

TEST_F(GUIPainterTest, StyleBoxClipAndModesThatDrawNothing) {
	RecordingPainter painter;
	StyleBox box(1, GUI::Color(1), GUI::Color(2), GUI::Color(3), false);
	painter.draw_stylebox(box, Point(0, 0), Size(10, 10), rect(0, 0, 5, 5));
	for (const Primitive &primitive : painter.primitives)
		EXPECT_TRUE(rect(0, 0, 5, 5).contains(primitive.rect)) << describe(primitive.rect);
	painter.primitives.clear();

	// A default box has nothing to draw, and a bitmap box without a bitmap is skipped silently
	// rather than reported.
	StyleBox none, bitmapless;
	bitmapless.mode = StyleBox::MODE_BITMAP;
	painter.draw_stylebox(none, Point(0, 0), Size(10, 10));
	painter.draw_stylebox(bitmapless, Point(0, 0), Size(10, 10));
	EXPECT_TRUE(painter.primitives.empty());
	expect_no_reports();
}

TEST_F(GUIPainterTest, CustomMethodBoxCallsItsMethod) {
	RecordingPainter painter;
	struct Target : SignalTarget {
		Rect drawn;
		GUI::Painter *painter = nullptr;
		// Keeps what it is handed, so the test can see that the method gets the box as one
		// rectangle together with the painter that is drawing.
		void draw(const Rect &p_rect, GUI::Painter *p_painter) {
			drawn = p_rect;
			painter = p_painter;
		}
	} target;
	StyleBox box;
	box.mode = StyleBox::MODE_CUSTOM_METHOD;
	painter.draw_stylebox(box, Point(1, 2), Size(3, 4)); // unset: nothing
	box.custom_draw_method.set(&target, &Target::draw);
	painter.draw_stylebox(box, Point(1, 2), Size(3, 4));
	EXPECT_TRUE(same_rect(target.drawn, rect(1, 2, 3, 4)));
	EXPECT_EQ(target.painter, &painter);
}

TEST_F(GUIPainterTest, NineSliceStyleBox) {
	RecordingPainter painter;
	StyleBox box;
	box.mode = StyleBox::MODE_BITMAP;
	// A 12 x 12 bitmap with margins of 4 splits into nine slices of 4 x 4, so the right and bottom
	// slices start at 12 - 4 = 8 in the source.
	box.bitmap = painter.add_bitmap(Size(12, 12), GUI::Color(255));
	for (int m = 0; m < 4; m++)
		box.bitmap_margins[m] = 4;
	painter.draw_stylebox(box, Point(0, 0), Size(20, 16));
	// Corners first (whole), then edges and centre tiled from the 4x4 slices.
	ASSERT_GE(painter.primitives.size(), 4u);
	EXPECT_TRUE(same_rect(painter.primitives[0].rect, rect(0, 0, 4, 4)));
	EXPECT_TRUE(same_rect(painter.primitives[1].rect, rect(16, 0, 4, 4)));
	EXPECT_TRUE(painter.primitives[1].source == Point(8, 0));
	EXPECT_TRUE(same_rect(painter.primitives[3].rect, rect(16, 12, 4, 4)));
	EXPECT_TRUE(painter.primitives[3].source == Point(8, 8));
	int covered = 0;
	for (const Primitive &primitive : painter.primitives) {
		covered += primitive.rect.size.width * primitive.rect.size.height;
		EXPECT_TRUE(same_color(primitive.color, GUI::Color(255)));
	}
	EXPECT_EQ(covered, 20 * 16); // the pieces cover the box exactly once

	// Margins all 0: only the centre, tiled over the whole box.
	painter.primitives.clear();
	for (int m = 0; m < 4; m++)
		box.bitmap_margins[m] = 0;
	painter.draw_stylebox(box, Point(0, 0), Size(20, 16));
	// Whole 12 x 12 tiles do not fit into 20 x 16, so the columns are 12 and 8 wide and the rows
	// 12 and 4 high; the last piece is the 8 x 4 remainder.
	ASSERT_EQ(painter.primitives.size(), 4u);
	EXPECT_TRUE(same_rect(painter.primitives[3].rect, rect(12, 12, 8, 4)));
}

TEST_F(GUIPainterTest, StyleBoxMetrics) {
	RecordingPainter painter;
	StyleBox plain;
	StyleBox flat(3, GUI::Color(0), GUI::Color(0));
	// A margin of -1 means unset and falls back to the border width, here 3; the top margin of 7
	// replaces it.
	flat.margins[GUI::MARGIN_LEFT] = -1;
	flat.margins[GUI::MARGIN_TOP] = 7;
	flat.margins[GUI::MARGIN_RIGHT] = -1;
	flat.margins[GUI::MARGIN_BOTTOM] = -1;
	StyleBox sliced;
	sliced.mode = StyleBox::MODE_BITMAP;
	sliced.bitmap = painter.add_bitmap(Size(10, 12), GUI::Color(255));
	// In the order left, top, right, bottom.
	const int slices[4] = { 1, 2, 3, -4 };
	for (int m = 0; m < 4; m++)
		sliced.bitmap_margins[m] = slices[m];

	for (int m = 0; m < 4; m++)
		EXPECT_EQ(painter.get_stylebox_margin(plain, GUI::Margin(m)), 0);
	EXPECT_EQ(painter.get_stylebox_margin(flat, GUI::MARGIN_TOP), 7);
	EXPECT_EQ(painter.get_stylebox_margin(flat, GUI::MARGIN_LEFT), 3);
	// A negative slice counts as 0 when asked for as a margin, yet enters the centre's size with
	// its sign: 12 + 4 - 2 = 14, and the top margin of 2 makes the full height 16.
	EXPECT_EQ(painter.get_stylebox_margin(sliced, GUI::MARGIN_BOTTOM), 0);
	EXPECT_TRUE(painter.get_stylebox_offset(flat) == Point(3, 7));
	// Left and right give 3 + 3, top and bottom 7 + 3. A flat box has no centre bitmap, so asking
	// for the centre adds nothing.
	EXPECT_TRUE(painter.get_stylebox_min_size(flat, true) == Size(6, 10));
	EXPECT_TRUE(painter.get_stylebox_min_size(sliced, false) == Size(4, 2));
	// Centre slice: (10 - 3 - 1, 12 - (-4) - 2).
	EXPECT_TRUE(painter.get_stylebox_min_size(sliced, true) == Size(10, 16));
	sliced.mode = StyleBox::MODE_FLAT_BITMAP;
	// In this mode the centre is not taken from the bitmap, so only the margins remain: 1 + 3 and
	// 2 + 0.
	EXPECT_TRUE(painter.get_stylebox_min_size(sliced, true) == Size(4, 2));
}

TEST_F(GUIPainterTest, Arrows) {
	// Spans are one pixel high and listed from top to bottom. A DOWN arrow loses one pixel at each
	// end per row, 7, 5, 3, 1, and UP runs the other way. Sizes too small for an arrow give no
	// spans.
	struct Case {
		GUI::Direction dir;
		Size size;
		bool keep;
		std::vector<Rect> rows;
	} cases[] = {
		{ GUI::DOWN, Size(9, 9), true, { rect(0, 2, 7, 1), rect(1, 3, 5, 1), rect(2, 4, 3, 1), rect(3, 5, 1, 1) } },
		{ GUI::UP, Size(8, 4), false, { rect(3, 0, 1, 1), rect(2, 1, 3, 1), rect(1, 2, 5, 1), rect(0, 3, 7, 1) } },
		{ GUI::LEFT, Size(4, 4), false, { rect(4, 0, -1, 1), rect(2, 1, 1, 1), rect(0, 2, 3, 1), rect(2, 3, 1, 1) } },
		{ GUI::RIGHT, Size(4, 4), false, { rect(1, 0, -1, 1), rect(1, 1, 1, 1), rect(1, 2, 3, 1), rect(1, 3, 1, 1) } },
		{ GUI::DOWN, Size(1, 1), false, {} },
		{ GUI::DOWN, Size(0, 9), false, {} },
	};
	for (const Case &c : cases) {
		// Recorded before clipping would drop the empty spans: use a raw recorder.
		struct Spans : RecordingPainter {
			std::vector<Rect> spans;
			using RecordingPainter::draw_fill_rect;
			// Stores the request without passing it on, so negative widths stay visible.
			// Overriding one overload hides the others of that name, which the using line brings
			// back.
			void draw_fill_rect(const Point &p_pos, const Size &p_size, const GUI::Color &) override { spans.push_back(Rect(p_pos, p_size)); }
		} painter;
		painter.draw_arrow(Point(0, 0), c.size, c.dir, GUI::Color(0), c.keep);
		// Fatal, since the loop below indexes spans by the expected count.
		ASSERT_EQ(painter.spans.size(), c.rows.size()) << int(c.dir);
		for (size_t i = 0; i < c.rows.size(); i++)
			EXPECT_TRUE(same_rect(painter.spans[i], c.rows[i])) << int(c.dir) << " row " << i;
	}
}

TEST_F(GUIPainterTest, CircleColumns) {
	RecordingPainter painter;
	// The corners are given far one first; the result must still run from the smaller to the
	// larger coordinate, so the column at x = 2 starts at y = 0 with height 2.
	painter.draw_circle(Point(4, 2), Point(0, 0), GUI::Color(0));
	std::vector<Primitive> fills = painter.fills();
	ASSERT_EQ(fills.size(), 3u); // the outer columns have no height
	EXPECT_TRUE(same_rect(fills[1].rect, rect(2, 0, 1, 2)));
	painter.primitives.clear();
	painter.draw_circle(Point(3, 0), Point(3, 10), GUI::Color(0)); // zero width
	EXPECT_TRUE(painter.primitives.empty());
	expect_no_reports();
}

TEST_F(GUIPainterTest, TilingFollowsTheGridAndCutsAtTheEdges) {
	RecordingPainter painter;
	const int bitmap = painter.add_bitmap(Size(30, 30), GUI::Color(255));
	// Tiles start at multiples of 10 from the origin. The destination from 5 to 25 therefore meets
	// three columns and three rows, cut to 5, 10 and 5 pixels, and the first piece starts halfway
	// into its tile, at source (5, 5).
	painter.draw_tiled_bitmap_region(bitmap, rect(0, 0, 10, 10), rect(5, 5, 20, 20), Point(0, 0), GUI::Color(255));
	ASSERT_EQ(painter.primitives.size(), 9u);
	EXPECT_TRUE(same_rect(painter.primitives[0].rect, rect(5, 5, 5, 5)));
	EXPECT_TRUE(painter.primitives[0].source == Point(5, 5));
	EXPECT_TRUE(same_rect(painter.primitives[4].rect, rect(10, 10, 10, 10)));
	EXPECT_TRUE(same_rect(painter.primitives[8].rect, rect(20, 20, 5, 5)));
	EXPECT_TRUE(painter.primitives[8].source == Point(0, 0));

	// An origin right of and below the destination sets the same grid.
	painter.primitives.clear();
	// The offset into the tile comes from 5 - 30 = -25, whose remainder by 10 is -5 in C++; it has
	// to be brought up to 5 to match the grid above.
	painter.draw_tiled_bitmap_region(bitmap, rect(0, 0, 10, 10), rect(5, 5, 20, 20), Point(30, 30), GUI::Color(255));
	ASSERT_EQ(painter.primitives.size(), 9u);
	EXPECT_TRUE(painter.primitives[0].source == Point(5, 5));

	// No tile, no destination, no bitmap: nothing.
	painter.primitives.clear();
	painter.draw_tiled_bitmap_region(bitmap, rect(0, 0, 0, 10), rect(5, 5, 20, 20), Point(), GUI::Color(255));
	painter.draw_tiled_bitmap_region(bitmap, rect(0, 0, 10, 10), rect(5, 5, 0, 20), Point(), GUI::Color(255));
	// No bitmap was added under 99, and the call must stay silent as well as draw nothing.
	painter.draw_tiled_bitmap_region(99, rect(0, 0, 10, 10), rect(5, 5, 20, 20), Point(), GUI::Color(255));
	EXPECT_TRUE(painter.primitives.empty());
	expect_no_reports();
}

} // namespace
