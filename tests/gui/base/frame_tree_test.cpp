/*
 * Drives a small tree of probes in one container through the window's key, mouse and redraw entry
 * points and checks focus, hit testing, overrides and detaching. The probes write to one shared
 * log; SetUp runs a frame pass and empties that log, so each test starts with a placed tree and no
 * old entries. A frame taken out of the box is no longer the tree's to free, so the test deletes
 * it itself.
 */
#include "gui/gui_tree_test_support.h"
#include "os/keyboard.h"

namespace {

using GUI::Point;
using GUI::Rect;
using GUI::Size;

class FrameTreeTest : public GuiTreeTest {
protected:
	GUI::FixedContainer *box = nullptr;
	Probe *a = nullptr, *b = nullptr, *c = nullptr;

	// A, B and C added in that order, all over the same 10 x 10 square.
	void SetUp() override {
		GuiTreeTest::SetUp();
		box = memnew(GUI::FixedContainer);
		set_content(root, box, Size(100, 100));
		a = memnew(Probe("A", &log));
		b = memnew(Probe("B", &log));
		c = memnew(Probe("C", &log));
		for (Probe *p : { a, b, c }) {
			box->add_frame(p);
			p->set_focus_mode(GUI::FOCUS_ALL);
		}
		frame_pass();
		take_log();
	}

	// The cast is unchecked and holds because only probes take the focus in these tests; focusing
	// another kind of frame would break it.
	std::string focused() {
		GUI::Frame *f = root->get_focused_child();
		return f ? static_cast<Probe *>(f)->name : "none";
	}
	void press_key(int p_key, int p_mask = 0) { root->key(0, p_key, true, false, p_mask); }
};

TEST_F(FrameTreeTest, EarliestChildIsDrawnOnTopAndHitFirst) {
	// Drawing runs from the last child to the first, so A paints over the others, and the hit test
	// has to agree with what is visible.
	root->redraw_all();
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "C:draw(0,0)", "B:draw(0,0)", "A:draw(0,0)" }));
	EXPECT_EQ(root->find_frame_at(Point(5, 5)), a);
	EXPECT_EQ(root->find_frame_at(Point(10, 5)), nullptr); // the far edge is outside
	EXPECT_EQ(root->find_frame_at(Point(50, 50)), nullptr); // a container is never hit itself
}

TEST_F(FrameTreeTest, TabWalksInsertionOrderAndSkipsClickOnlyAndHiddenFrames) {
	Probe *click_only = memnew(Probe("D", &log));
	Probe *hidden = memnew(Probe("E", &log));
	box->add_frame(click_only);
	box->add_frame(hidden);
	click_only->set_focus_mode(GUI::FOCUS_CLICK);
	hidden->set_focus_mode(GUI::FOCUS_ALL);
	hidden->hide();
	std::vector<std::string> forward, backward;
	// With nothing focused the first Tab takes A; the fourth wraps from C to A because D and E
	// cannot be reached.
	for (int i = 0; i < 4; i++) {
		press_key(KEY_TAB);
		forward.push_back(focused());
	}
	// Focus stands on A, so the first step back wraps to C, again passing over D and E.
	for (int i = 0; i < 3; i++) {
		press_key(KEY_TAB, KEY_MASK_SHIFT);
		backward.push_back(focused());
	}
	EXPECT_EQ(forward, (std::vector<std::string>{ "A", "B", "C", "A" }));
	EXPECT_EQ(backward, (std::vector<std::string>{ "C", "B", "A" }));
}

TEST_F(FrameTreeTest, RefusedAddsAndRemovesLeaveTheTreeUnchanged) {
	GUI::FixedContainer *other = memnew(GUI::FixedContainer);
	box->add_frame(other);
	other->add_frame(a); // already in box
	// Never enters the tree, so it can live on the stack.
	Probe stray("S", &log);
	other->remove(&stray);
	b->set_parent(nullptr); // listed in box but without its parent: a second add must fail
	box->add_frame(b);
	// Puts the link back so that the list and the parent pointers agree again before the tree is
	// used further.
	b->set_parent(box);
	std::vector<std::string> messages = report_messages();
	ASSERT_EQ(messages.size(), 3u);
	EXPECT_NE(messages[0].find("Child already has a parent!"), std::string::npos);
	EXPECT_NE(messages[1].find("Trying to delete unexisting frame"), std::string::npos);
	EXPECT_NE(messages[2].find("Trying to add frame twice"), std::string::npos);
	take_reports();
	EXPECT_EQ(a->get_parent(), box);
	EXPECT_FALSE(other->is_child(a));
	int children = 0;
	for (GUI::Container::ChildIterator it = box->first_child(); it.frame; it = box->next_child(it))
		children++;
	// A, B, C and other; a second entry for B would make it 5.
	EXPECT_EQ(children, 4);
}

TEST_F(FrameTreeTest, OverridesMapOneLevelAndTheLatestWins) {
	// The override swaps the id once and the result is not mapped again: the label margin gives
	// the skin's X displacement, although X itself is redirected to Y.
	a->add_constant_override(GUI::C_LABEL_MARGIN, GUI::C_TOOLTIP_DISPLACEMENT_X);
	a->add_constant_override(GUI::C_TOOLTIP_DISPLACEMENT_X, GUI::C_TOOLTIP_DISPLACEMENT_Y);
	EXPECT_EQ(a->constant(GUI::C_LABEL_MARGIN), skin.get_constant(GUI::C_TOOLTIP_DISPLACEMENT_X));
	EXPECT_EQ(a->constant(GUI::C_TOOLTIP_DISPLACEMENT_X), skin.get_constant(GUI::C_TOOLTIP_DISPLACEMENT_Y));
	a->add_constant_override(GUI::C_LABEL_MARGIN, GUI::C_BOX_CONTAINER_DEFAULT_SEPARATION);
	EXPECT_EQ(a->constant(GUI::C_LABEL_MARGIN), skin.get_constant(GUI::C_BOX_CONTAINER_DEFAULT_SEPARATION));

	// Outside any tree there is no skin to ask, so lookups fall back to -1 for fonts and bitmaps,
	// 0 for constants and opaque black for colors.
	Probe loose("L", &log);
	EXPECT_EQ(loose.font(GUI::FONT_LABEL), -1);
	EXPECT_EQ(loose.bitmap(GUI::BITMAP_ICON_DEFAULT), -1);
	EXPECT_EQ(loose.constant(GUI::C_LABEL_MARGIN), 0);
	EXPECT_TRUE(same_color(loose.color(GUI::COLOR_LABEL_FONT), GUI::Color(0, 0, 0, 255)));
}

TEST_F(FrameTreeTest, AFrameLeavingItsWindowTakesTheWindowsReferencesWithIt) {
	press_key(KEY_TAB);
	ASSERT_EQ(focused(), "A");
	root->mouse_motion(Point(5, 5), Point(), 0);
	// The button stays down, so A is focused, under the mouse and pressed when it leaves.
	root->mouse_button(Point(5, 5), GUI::BUTTON_LEFT, true, 0);
	box->remove(a);
	EXPECT_EQ(a->get_window(), nullptr);
	EXPECT_EQ(root->get_focused_child(), nullptr);
	memdelete(a); // the window must hold nothing of it now
	// These events would go to the pressed frame; a pointer to A left in the window would now be
	// used after its deletion.
	root->mouse_motion(Point(6, 6), Point(1, 1), GUI::BUTTON_MASK_LEFT);
	root->mouse_button(Point(6, 6), GUI::BUTTON_LEFT, false, 0);
	press_key(KEY_TAB);
	EXPECT_EQ(focused(), "B");

	GUI::FixedContainer *branch = memnew(GUI::FixedContainer);
	Probe *leaf = memnew(Probe("L", &log));
	box->add_frame(branch);
	branch->add_frame(leaf);
	leaf->set_focus_mode(GUI::FOCUS_ALL);
	leaf->get_focus();
	// The branch stays listed in box; clearing its window alone has to reach the leaf below it and
	// drop the focus.
	branch->set_window(nullptr);
	EXPECT_EQ(leaf->get_window(), nullptr);
	EXPECT_EQ(root->get_focused_child(), nullptr);
}

TEST_F(FrameTreeTest, GlobalPositionsAddTheContentOriginsOfAllContainers) {
	skin.set_stylebox(GUI::SB_CONTAINER, GUI::StyleBox(3, GUI::Color(1), GUI::Color(2)));
	GUI::FixedContainer *inner = memnew(GUI::FixedContainer);
	Probe *deep = memnew(Probe("D", &log));
	box->set_child_pos(a, Point(0, 0));
	box->add_frame(inner, Point(20, 30));
	inner->add_frame(deep, Point(4, 5));
	frame_pass();
	// x is 20 + 3 + 4 = 27 and y is 30 + 3 + 5 = 38, the 3 being the border width set above. Both
	// rectangles have size 0, so only the position is compared.
	EXPECT_TRUE(same_rect(Rect(deep->get_global_pos()), rect(20 + 3 + 4, 30 + 3 + 5, 0, 0)));
	EXPECT_EQ(root->find_frame_at(Point(27, 38)), deep);
}

} // namespace
