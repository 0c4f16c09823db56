/*
 * Pins down the arithmetic of the GUI value types: integer points and sizes, rectangles whose far
 * edges lie outside, and colors with 8-bit channels. Most checks are tables of inputs with
 * expected results, run on plain values without a window or painter. Dividing a point by zero is
 * the one case that reports, and its test reads the captured messages.
 */
#include "engine_test.h"
#include "gui/base/gui_types.h"
#include "gui/painter_test_support.h"

namespace {

using GUI::Point;
using GUI::Rect;
using GUI::Size;

class GUITypesTest : public EngineTest {};

::testing::AssertionResult same(const Rect &p_a, const Rect &p_b) {
	// A mismatch prints only the first rectangle, so pass the computed one first.
	if (p_a.pos == p_b.pos && p_a.size == p_b.size)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << p_a.pos.x << "," << p_a.pos.y << "," << p_a.size.width << "," << p_a.size.height << ")";
}

TEST_F(GUITypesTest, PointArithmeticAndAliases) {
	Point p(7, -7);
	// Division cuts toward zero: -7 / 2 gives -3, not -4.
	EXPECT_TRUE(p / 2 == Point(3, -3));
	EXPECT_TRUE(p * 2 == Point(14, -14));
	EXPECT_TRUE(p + Point(1, 2) == Point(8, -5));
	EXPECT_TRUE(p - Point(1, 2) == Point(6, -9));
	// Each compound operator changes p, so every line starts from the result before it: the last
	// one divides (18, -24) by -4, where 18 / -4 is cut to -4.
	EXPECT_TRUE((p += Point(1, 1)) == Point(8, -6));
	EXPECT_TRUE((p -= Point(2, 2)) == Point(6, -8));
	EXPECT_TRUE((p *= 3) == Point(18, -24));
	EXPECT_TRUE((p /= -4) == Point(-4, 6));
	EXPECT_TRUE(Point() == Point(0, 0));

	Size s(1, 2);
	s.swap_xy();
	EXPECT_EQ(s.width, 2);
	EXPECT_EQ(s.height, 1);
	// Width and x share one storage, so writing one changes the other.
	s.width = 9;
	EXPECT_EQ(s.x, 9);
}

// The right and bottom edges lie outside a rectangle, yet rectangles that
// only touch intersect.
TEST_F(GUITypesTest, RectEdgeConventions) {
	const Rect ten = rect(0, 0, 10, 10);
	// At x = 10 the clip keeps its position and height but has width 0; at x = 11 there is a gap
	// and the clip is the default Rect. In the last row x runs from -5 to 5, so the clip covers 0
	// to 5 and the merge -5 to 10, 15 wide.
	struct Case {
		Rect other;
		bool intersects;
		bool contains;
		Rect clip;
		Rect merge;
	} cases[] = {
		{ rect(10, 0, 5, 5), true, false, rect(10, 0, 0, 5), rect(0, 0, 15, 10) },
		{ rect(10, 10, 1, 1), true, false, rect(10, 10, 0, 0), rect(0, 0, 11, 11) },
		{ rect(11, 0, 5, 5), false, false, Rect(), rect(0, 0, 16, 10) },
		{ rect(0, 0, 10, 10), true, true, rect(0, 0, 10, 10), rect(0, 0, 10, 10) },
		{ rect(0, 0, 11, 10), true, false, rect(0, 0, 10, 10), rect(0, 0, 11, 10) },
		{ rect(2, 3, 4, 5), true, true, rect(2, 3, 4, 5), rect(0, 0, 10, 10) },
		{ rect(-5, 5, 10, 20), true, false, rect(0, 5, 5, 5), rect(-5, 0, 15, 25) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(::testing::Message() << c.other.pos.x << "," << c.other.pos.y << "," << c.other.size.width << "," << c.other.size.height);
		EXPECT_EQ(ten.intersects_with(c.other), c.intersects);
		// Intersecting must not depend on which rectangle asks; containing does, so it is checked
		// one way only.
		EXPECT_EQ(c.other.intersects_with(ten), c.intersects);
		EXPECT_EQ(ten.contains(c.other), c.contains);
		EXPECT_TRUE(same(ten.clip(c.other), c.clip));
		EXPECT_TRUE(same(ten.merge(c.other), c.merge));
	}

	// A merge also covers the gap between rectangles that lie apart.
	EXPECT_TRUE(same(rect(0, 0, 5, 5).merge(rect(10, 10, 5, 5)), rect(0, 0, 15, 15)));
	EXPECT_TRUE(same(rect(0, 0, 5, 5).clip(rect(10, 10, 5, 5)), Rect()));
}

TEST_F(GUITypesTest, RectPointsAndArea) {
	const Rect ten = rect(0, 0, 10, 10);
	struct Case {
		Point p;
		bool inside;
	} points[] = {
		{ Point(0, 0), true },
		{ Point(9, 9), true },
		{ Point(10, 5), false },
		{ Point(5, 10), false },
		{ Point(-1, 5), false },
	};
	for (const Case &c : points)
		EXPECT_EQ(ten.has_point(c.p), c.inside) << c.p.x << "," << c.p.y;

	// One side of zero or less is enough to have no area, even if the other is positive.
	struct AreaCase {
		Rect r;
		bool no_area;
	} areas[] = {
		{ rect(0, 0, 0, 5), true },
		{ rect(0, 0, 5, -1), true },
		{ rect(3, 3, 1, 1), false },
		{ Rect(), true },
	};
	for (const AreaCase &c : areas) {
		EXPECT_EQ(c.r.has_no_area(), c.no_area);
		EXPECT_EQ(c.r.no_area(), c.no_area);
	}
}

TEST_F(GUITypesTest, ColorChannelsAndBrightness) {
	GUI::Color grey(100);
	EXPECT_EQ(grey.get_v(), 100);
	EXPECT_EQ(grey.a, 255);
	// Brightness is the mean of the three channels, (255 + 255 + 0) / 3 = 170; alpha takes no
	// part.
	EXPECT_EQ(GUI::Color(255, 255, 0).get_v(), 170);
	EXPECT_EQ(GUI::Color(255, 255, 255).get_v(), 255); // no 8-bit overflow in the sum
	GUI::Color c(1, 2, 3, 4);
	EXPECT_EQ(c.r, 1);
	EXPECT_EQ(c.g, 2);
	EXPECT_EQ(c.b, 3);
	EXPECT_EQ(c.a, 4);
}

TEST_F(GUITypesTest, DefaultsAndLowByteGrey) {
	const GUI::Color black;
	EXPECT_EQ(black.r + black.g + black.b, 0);
	EXPECT_EQ(black.a, 255);
	const GUI::Color wrapped(300); // keeps the low 8 bits
	// 300 - 256 = 44.
	EXPECT_EQ(wrapped.r, 44);
	EXPECT_EQ(wrapped.b, 44);
	EXPECT_EQ(wrapped.a, 255);
	EXPECT_TRUE(same(Rect(Point(3, 4)), rect(3, 4, 0, 0)));
	// The factor is cut to 1 before multiplying; a real product would give 5.7 and 7.6 instead.
	EXPECT_TRUE(Point(3, 4) * 1.9 == Point(3, 4));
}

TEST_F(GUITypesTest, DivisionByZeroKeepsThePoint) {
	Point p(6, -8);
	// Both the plain and the compound operator report, hence two messages below.
	EXPECT_TRUE(p / 0 == Point(6, -8));
	p /= 0;
	EXPECT_TRUE(p == Point(6, -8));
	std::vector<std::string> messages = report_messages();
	ASSERT_EQ(messages.size(), 2u);
	// rfind from position 0 tests for a prefix; the source line number that follows is left out of
	// the comparison.
	EXPECT_EQ(messages[0].rfind("GUI: gui/base/gui_types.h:", 0), 0u);
	EXPECT_NE(messages[0].find(" - Point divided by zero"), std::string::npos);
}

} // namespace
