#include "gui/gui_tree_test_support.h"

#include "gui/widgets/text_view.h"

namespace {

typedef std::vector<std::pair<int, int> > Pens;

// A text view at (0, 0) of a fixed width inside the root, on the fixture's
// font (letters 6 wide, height 10, ascent 8) with a 6-pixel space.
class GuiTextView : public GuiTreeTest {
protected:
	GUI::FixedContainer *box = nullptr;
	GUI::TextView *view = nullptr;

	void SetUp() override {
		GuiTreeTest::SetUp();
		int glyphs = painter.add_bitmap(GUI::Size(6, 10), GUI::Color(255));
		painter.font_add_char(0, ' ', glyphs, rect(0, 0, 6, 10), 0);
		box = memnew(GUI::FixedContainer);
		set_content(root, box, GUI::Size(200, 200));
	}
	void show(const String &p_text, int p_align, int p_width, int p_height = 100) {
		view = memnew(GUI::TextView(p_text, p_align));
		box->add_frame(view, GUI::Point(), GUI::Size(p_width, p_height));
		frame_pass();
	}
	// Top-left corners of the glyphs drawn, in order.
	Pens glyphs_drawn() {
		painter.primitives.clear();
		root->redraw_all();
		Pens pens;
		for (const RecordingPainter::Primitive &p : painter.primitives) {
			if (p.kind == RecordingPainter::Primitive::BITMAP)
				pens.push_back({ p.rect.pos.x, p.rect.pos.y });
		}
		return pens;
	}
};

TEST_F(GuiTextView, WrapsWordsThatReachTheWidth) {
	show("aaa bbb ccc", GUI::TextView::ALIGN_LEFT, 50);
	EXPECT_EQ(glyphs_drawn(), Pens({ { 0, 0 }, { 6, 0 }, { 12, 0 }, { 24, 0 }, { 30, 0 }, { 36, 0 }, { 0, 10 }, { 6, 10 }, { 12, 10 } }));
	EXPECT_EQ(view->get_range()->get_max(), 2);
	EXPECT_EQ(view->get_minimum_size(), GUI::Size(18, 20)); // the last line's width
	expect_no_reports();
}

TEST_F(GuiTextView, AlignmentsPlaceEachLine) {
	struct Case {
		int align;
		Pens pens;
	} cases[] = {
		{ GUI::TextView::ALIGN_LEFT, { { 0, 0 }, { 12, 0 }, { 0, 10 } } },
		{ GUI::TextView::ALIGN_CENTER, { { 16, 0 }, { 28, 0 }, { 22, 10 } } },
		{ GUI::TextView::ALIGN_RIGHT, { { 32, 0 }, { 44, 0 }, { 44, 10 } } },
		// Edge to edge: the gap takes the free space; a lone word starts left.
		{ GUI::TextView::ALIGN_FILL, { { 0, 0 }, { 44, 0 }, { 0, 10 } } },
	};
	for (const Case &c : cases) {
		show("a b\nc", c.align, 50);
		EXPECT_EQ(glyphs_drawn(), c.pens) << "align " << c.align;
		box->remove(view);
		memdelete(view);
	}
}

TEST_F(GuiTextView, EmptyLinesAndScrolledStart) {
	show("a\n\nb\nc\nd", GUI::TextView::ALIGN_LEFT, 50);
	EXPECT_EQ(view->get_range()->get_max(), 5);
	EXPECT_EQ(glyphs_drawn(), Pens({ { 0, 0 }, { 0, 20 }, { 0, 30 }, { 0, 40 } }));
	box->remove(view);
	memdelete(view);

	// Not resizeable, the view asks for no space and only its drawing lays
	// the text out: the page stays that of the first layout, 0, so the range
	// can point past the first lines.
	view = memnew(GUI::TextView("a\nb\nc\nd", GUI::TextView::ALIGN_LEFT));
	view->set_resizeable(false);
	box->add_frame(view, GUI::Point(), GUI::Size(50, 100));
	frame_pass();
	EXPECT_EQ(view->get_minimum_size(), GUI::Size(0, 0));
	view->get_range()->set(2);
	EXPECT_EQ(glyphs_drawn(), Pens({ { 0, 0 }, { 0, 10 } })); // "c" and "d"
	expect_no_reports();
}

TEST_F(GuiTextView, MeasuresAndPageFollowPreviousLayout) {
	show("", GUI::TextView::ALIGN_LEFT, 50);
	EXPECT_EQ(view->get_minimum_size(), GUI::Size(0, 10)); // one line of no words
	box->remove(view);
	memdelete(view);

	view = memnew(GUI::TextView("a\nb\nc", GUI::TextView::ALIGN_LEFT));
	box->add_frame(view, GUI::Point(), GUI::Size(50, 100));
	view->get_minimum_size();
	EXPECT_EQ(view->get_range()->get_page(), 0); // no layout before the first
	view->resize(GUI::Size(50, 100));
	view->get_minimum_size();
	EXPECT_EQ(view->get_range()->get_page(), 3);

	// A new text waits for the next query.
	frame_pass(); // lays the view out at its width of 50
	view->set_text("a b c d e f g h");
	EXPECT_EQ(view->get_range()->get_max(), 3);
	EXPECT_EQ(view->get_minimum_size(), GUI::Size(42, 20));
	EXPECT_EQ(view->get_range()->get_max(), 2);
}

} // namespace
