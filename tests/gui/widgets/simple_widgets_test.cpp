/*
 * Checks the minimum sizes and the drawing of labels, icons and separators by placing them in a
 * fixed container and inspecting what a recording painter received. A test usually adds the
 * widget, runs a frame pass so that pending layout and drawing happen, and then reads the recorded
 * primitives or screen updates. Records pile up between passes, so tests that count them clear the
 * list first.
 */
#include "gui/gui_tree_test_support.h"
#include "gui/widgets/icon.h"
#include "gui/widgets/label.h"
#include "gui/widgets/separator.h"

namespace {

using GUI::Point;
using GUI::Rect;
using GUI::Size;

class SimpleWidgetsTest : public GuiTreeTest {
protected:
	GUI::FixedContainer *box = nullptr;
	void SetUp() override {
		GuiTreeTest::SetUp();
		box = memnew(GUI::FixedContainer);
		set_content(root, box, Size(200, 100));
	}
	// Read from the skin at each call, so the expected sizes follow the skin instead of a fixed
	// number.
	int margin() { return skin.get_constant(GUI::C_LABEL_MARGIN); }
};

TEST_F(SimpleWidgetsTest, LabelLinesSetTheMinimumSize) {
	GUI::Label *label = memnew(GUI::Label(String("ab\ncd")));
	EXPECT_TRUE(same_rect(Rect(Point(), label->get_minimum_size()), rect(0, 0, 0, 0))); // no window yet
	box->add_frame(label);
	EXPECT_TRUE(same_rect(Rect(Point(), label->get_minimum_size()), rect(0, 0, 12 + 2 * margin(), 2 * 10 + 2 * margin())));
	// The shadow widens the label by the size of its offset whatever the sign: 12 + 3 = 15 and 20
	// + 2 = 22.
	label->set_shadow_offset(Point(3, -2));
	EXPECT_TRUE(same_rect(Rect(Point(), label->get_minimum_size()), rect(0, 0, 15 + 2 * margin(), 22 + 2 * margin())));
	EXPECT_FALSE(label->can_fill_vertical());
	EXPECT_EQ(label->get_type(), String("Label"));
}

TEST_F(SimpleWidgetsTest, LabelDrawsTheShadowOnceThenTheTextWithItsAlpha) {
	GUI::Label *label = memnew(GUI::Label(String("a")));
	box->add_frame(label);
	label->set_shadow_offset(Point(3, 2));
	label->set_alpha(128);
	frame_pass();
	std::vector<RecordingPainter::Primitive> glyphs;
	// Glyphs are the bitmap primitives, kept in drawing order: the shadow has to come first or it
	// would cover the text.
	for (const RecordingPainter::Primitive &p : painter.primitives) {
		if (p.kind == RecordingPainter::Primitive::BITMAP)
			glyphs.push_back(p);
	}
	ASSERT_EQ(glyphs.size(), 2u);
	int m = margin();
	EXPECT_TRUE(same_rect(glyphs[0].rect, rect(m + 3, m + 2, 6, 10)));
	EXPECT_TRUE(same_rect(glyphs[1].rect, rect(m, m, 6, 10)));
	EXPECT_EQ(glyphs[0].color.a, 128);
	EXPECT_TRUE(same_color(glyphs[1].color, GUI::Color(0, 0, 0, 128)));
}

TEST_F(SimpleWidgetsTest, SettingTheSameTextRequestsNothing) {
	GUI::Label *label = memnew(GUI::Label(String("ab")));
	box->add_frame(label);
	// Carries out the updates that adding the label caused, so that what is recorded later comes
	// from set_text alone.
	frame_pass();
	painter.screen_updates.clear();
	label->set_text(String("ab"));
	frame_pass();
	EXPECT_TRUE(painter.screen_updates.empty());
	// The counterpart: a real change does reach the list, so the empty one above means something.
	label->set_text(String("abc"));
	frame_pass();
	EXPECT_FALSE(painter.screen_updates.empty());
}

TEST_F(SimpleWidgetsTest, IconFallsBackToTheSkinsDefaultBitmap) {
	GUI::Icon *icon = memnew(GUI::Icon);
	box->add_frame(icon);
	EXPECT_TRUE(same_rect(Rect(Point(), icon->get_minimum_size()), rect(0, 0, 0, 0)));
	int bitmap = painter.add_bitmap(Size(8, 4), GUI::Color(255));
	skin.set_bitmap(GUI::BITMAP_ICON_DEFAULT, bitmap);
	EXPECT_TRUE(same_rect(Rect(Point(), icon->get_minimum_size()), rect(0, 0, 8, 4)));
	// Larger than the bitmap, which is then centered: (20 - 8) / 2 = 6 and (20 - 4) / 2 = 8.
	box->set_child_size(icon, Size(20, 20));
	painter.primitives.clear();
	frame_pass();
	ASSERT_EQ(painter.primitives.size(), 1u);
	EXPECT_TRUE(same_rect(painter.primitives[0].rect, rect(6, 8, 8, 4)));
}

TEST_F(SimpleWidgetsTest, HSeparatorIsInsetByTheExtraMargin) {
	skin.set_stylebox(GUI::SB_SEPARATOR, GUI::StyleBox(1, GUI::Color(9), GUI::Color(9), GUI::Color(9), false));
	GUI::HSeparator *separator = memnew(GUI::HSeparator);
	// The height of 0 is below the minimum, and the line is still drawn 2 pixels high.
	box->add_frame(separator, Point(), Size(50, 0));
	int e = skin.get_constant(GUI::C_SEPARATOR_EXTRA_MARGIN);
	EXPECT_TRUE(same_rect(Rect(Point(), separator->get_minimum_size()), rect(0, 0, 2, 2 + 2 * e)));
	painter.primitives.clear();
	frame_pass();
	Rect covered = painter.primitives.at(0).rect;
	// The style box may be painted in several pieces, so their union is compared and not a single
	// one.
	for (const RecordingPainter::Primitive &p : painter.primitives)
		covered = covered.merge(p.rect);
	EXPECT_TRUE(same_rect(covered, rect(e, e, 50 - 2 * e, 2)));
	EXPECT_EQ(separator->get_type(), String("Frame"));
}

} // namespace
