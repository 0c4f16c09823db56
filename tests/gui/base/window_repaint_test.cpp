/*
 * Checks how a window merges, clips and draws repaint requests, how it sizes and places itself and
 * its child windows, and when tooltips appear. The fixture lays out two probes in a fixed
 * container and then empties the records, so a test starts with nothing logged. A typical test
 * changes a frame or asks for a repaint, runs a frame pass, and compares the logged draws and the
 * rectangles the painter recorded. Requests stay queued until that pass, so it has to come before
 * the comparison. The tooltip tests use the same tree and also advance time.
 */
#include "gui/containers/center_container.h"
#include "gui/gui_tree_test_support.h"

namespace {

using GUI::Point;
using GUI::Rect;
using GUI::Size;
using GUI::Window;

class SlotCounter : public SignalTarget {
public:
	int calls = 0;
	void count() { calls++; }
};

class WindowRepaintTest : public GuiTreeTest {
protected:
	GUI::FixedContainer *box = nullptr;
	Probe *p = nullptr, *q = nullptr;

	void SetUp() override {
		GuiTreeTest::SetUp();
		box = memnew(GUI::FixedContainer);
		set_content(root, box, Size(200, 100));
		p = memnew(Probe("P", &log, Size(20, 20)));
		q = memnew(Probe("Q", &log, Size(20, 20)));
		box->add_frame(p);
		// P sits at the origin and Q starts at x 40, so the two never touch and the box needs at
		// least 40 + 20 = 60 by 20 pixels.
		box->add_frame(q, Point(40, 0));
		// This pass lays out and draws the new tree. The records are emptied after it, or the
		// first repaint would turn up in the tests' results.
		frame_pass();
		painter.screen_updates.clear();
		take_log();
	}
	// Reading empties the painter's record, so a second call reports only the updates made since
	// the first.
	std::vector<std::string> screen_updates() {
		std::vector<std::string> out;
		for (const Rect &r : painter.screen_updates)
			out.push_back(describe(r));
		painter.screen_updates.clear();
		return out;
	}
};

TEST_F(WindowRepaintTest, QueuedRectanglesMergeUntilNoneTouch) {
	struct Case {
		const char *name;
		std::vector<Rect> requests;
		// Compared in the order the painter receives them: in the "apart" case the later request
		// comes out first.
		std::vector<std::string> expected;
	} cases[] = {
		{ "touching", { rect(0, 0, 10, 10), rect(10, 0, 10, 10) }, { "(0,0,20,10)" } },
		{ "contained", { rect(0, 0, 50, 50), rect(10, 10, 5, 5) }, { "(0,0,50,50)" } },
		{ "apart", { rect(0, 0, 10, 10), rect(100, 50, 10, 10) }, { "(100,50,10,10)", "(0,0,10,10)" } },
		{ "bridging", { rect(0, 0, 10, 10), rect(100, 0, 10, 10), rect(5, 5, 100, 2) }, { "(0,0,110,10)" } },
	};
	// In the "bridging" case the first two rectangles lie 90 pixels apart, but the third spans x 5
	// to 105 and meets both, so all three become one that reaches from x 0 to 110.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		for (const Rect &r : c.requests)
			root->update(r);
		// Empties the queue before the next case, whose rectangles could otherwise merge with
		// these.
		frame_pass();
		EXPECT_EQ(screen_updates(), c.expected);
	}
}

TEST_F(WindowRepaintTest, ARepaintRequestWhileRepaintingIsRefused) {
	class UpdatingProbe : public Probe {
	public:
		// Asks for a repaint from inside the repaint, while the window is still working through
		// its list of rectangles.
		void draw(const Point &, const Size &, const Rect &) override { update(); }
		explicit UpdatingProbe(std::vector<std::string> *p_log) :
				Probe("U", p_log) {}
	};
	box->add_frame(memnew(UpdatingProbe(&log)), Point(100, 50));
	frame_pass();
	std::vector<std::string> messages = report_messages();
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_NE(messages[0].find("update rect list locked"), std::string::npos);
	take_reports();
	// The repaint that was under way still reaches the screen, although the request made during it
	// was refused.
	EXPECT_EQ(screen_updates().size(), 1u);
	frame_pass();
	EXPECT_TRUE(screen_updates().empty()); // the refused request left nothing queued
}

TEST_F(WindowRepaintTest, SizesRespectTheRootFramesMinimum) {
	root->set_size(Size(10, 300));
	// The requested width of 10 is raised to the 60 the box needs, while the height of 300 is
	// above the minimum and stays.
	EXPECT_TRUE(same_rect(Rect(Point(), root->get_size()), rect(0, 0, 60, 300)));
	root->set_no_stretch_root_frames(true);
	root->set_size(Size(500, 500));
	// With stretching off, the window takes exactly the root frame's minimum, however much larger
	// the requested size is.
	EXPECT_TRUE(same_rect(Rect(Point(), root->get_size()), rect(0, 0, 60, 20)));
}

// A script or dialog that sets a second root frame learns why it never
// shows: the window keeps its first one and says so.
TEST_F(WindowRepaintTest, ASecondRootFrameIsRefusedWithAReport) {
	GUI::FixedContainer *other = memnew(GUI::FixedContainer);
	other->set_minimum_size(Size(300, 300));
	root->set_root_frame(other);
	root->set_root_frame(box); // the same one again is no new root either
	std::vector<std::string> messages = report_messages();
	ASSERT_EQ(messages.size(), 2u);
	for (const std::string &message : messages)
		EXPECT_NE(message.find("gui/base/window.cpp:"), std::string::npos) << message;
	EXPECT_NE(messages[0].find(" - Window already has a root frame"), std::string::npos) << messages[0];
	// Reading the messages leaves the reports in place. They are taken here so that the final
	// check covers only what happens from this point on.
	take_reports();
	EXPECT_EQ(root->get_root_frame(), box);
	EXPECT_EQ(other->get_window(), nullptr);
	// The refused frame's size requests do not reach the window.
	other->top_size_adjust_signal.call(Size(300, 300));
	EXPECT_TRUE(same_rect(Rect(Point(), root->get_size()), rect(0, 0, 200, 100)));
	// The window never took this frame, so the test still owns it and has to delete it.
	memdelete(other);
	frame_pass();
	expect_no_reports();
}

// The expected values follow from a 640 by 480 display. A normal window is pushed back inside, so
// x 630 becomes 640 - 30 = 610. Centring gives (640 - 30) / 2 = 305 and (480 - 30) / 2 = 225. The
// top-level mode takes three quarters of each side, 480 by 360, which leaves margins of 80 and 60.
TEST_F(WindowRepaintTest, SizeModesPlaceChildWindowsOnTheDisplay) {
	struct Case {
		int size_mode;
		Point pos;
		Rect expected;
	} cases[] = {
		{ Window::SIZE_NORMAL, Point(-20, 10), rect(0, 10, 30, 30) },
		{ Window::SIZE_NORMAL, Point(630, 470), rect(610, 450, 30, 30) },
		{ Window::SIZE_CENTER, Point(), rect(305, 225, 30, 30) },
		{ Window::SIZE_TOPLEVEL_CENTER, Point(), rect(80, 60, 480, 360) },
		{ Window::SIZE_HCENTER, Point(), rect(305, 30, 30, 30) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.size_mode);
		Window *w = memnew(Window(root, Window::MODE_NORMAL, c.size_mode));
		GUI::FixedContainer *content = memnew(GUI::FixedContainer);
		content->set_minimum_size(Size(30, 30));
		set_content(w, content, Size(30, 30));
		w->set_pos(c.pos);
		w->show();
		// Read without a frame pass in between: position and size must already be settled once the
		// window is shown.
		EXPECT_TRUE(same_rect(Rect(w->get_pos(), w->get_size()), c.expected));
		memdelete(w);
	}
}

// Both slots are connected once and see the same three passes; only the frame slot is called again
// after the first.
TEST_F(WindowRepaintTest, UpdateSlotsRunOnceFrameSlotsEveryFrame) {
	SlotCounter once, every;
	Method once_slot, every_slot;
	once_slot.set(&once, &SlotCounter::count);
	every_slot.set(&every, &SlotCounter::count);
	root->update_signal.connect(once_slot);
	root->frame_signal.connect(every_slot);
	for (int i = 0; i < 3; i++)
		frame_pass();
	EXPECT_EQ(once.calls, 1);
	EXPECT_EQ(every.calls, 3);
}

TEST_F(WindowRepaintTest, OnlyFramesInsideTheRepaintedRectangleAreDrawn) {
	// Queues just Q's own rectangle. P lies outside it, so P must not appear in the log.
	q->update();
	frame_pass();
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "Q:draw(40,0)" }));
	EXPECT_EQ(screen_updates(), (std::vector<std::string>{ "(40,0,20,20)" }));
	p->hide();
	// Hiding P may cause a repaint of its own. This pass and the emptied log keep that apart from
	// the update request tested next.
	frame_pass();
	take_log();
	p->update();
	frame_pass();
	EXPECT_TRUE(take_log().empty()); // a hidden frame asks for nothing
}

// A leaf that notes the painter's local rectangle and clip rectangle (or
// "none") each time it is drawn.
class PainterStateProbe : public GUI::Widget {
public:
	std::string name;
	std::vector<std::string> *log;
	// Logs the painter's state at the moment of drawing, which is the only time the rectangles
	// pushed for this frame are in effect.
	void draw(const Point &, const Size &, const Rect &) override {
		GUI::Painter *painter = get_painter();
		log->push_back(name + " local" + describe(painter->get_local_rect()) + " clip" + (painter->has_clip_rect() ? describe(painter->get_clip_rect()) : std::string("none")));
	}
	PainterStateProbe(const std::string &p_name, std::vector<std::string> *p_log, bool p_clipping) :
			name(p_name), log(p_log) {
		set_minimum_size(Size(20, 20));
		set_clipping(p_clipping);
	}
};

// Siblings follow one another in the painter's local rectangle: the clip
// of a clipping child must not reach the next child, nor a nested
// container's rectangle its parent's next child.
TEST_F(WindowRepaintTest, EachChildDrawsInItsOwnRectangleAndOnlyClippingChildrenAreClipped) {
	GUI::FixedContainer *nested = memnew(GUI::FixedContainer);
	box->add_frame(memnew(PainterStateProbe("A", &log, true)), Point(100, 10));
	box->add_frame(nested, Point(130, 20));
	nested->add_frame(memnew(PainterStateProbe("N", &log, false)), Point(5, 5));
	box->add_frame(memnew(PainterStateProbe("B", &log, false)), Point(160, 30));
	box->add_frame(memnew(PainterStateProbe("C", &log, true)), Point(100, 60));
	frame_pass();
	take_log();
	// Repaints the whole window, so the clip that non-clipping children see is the full
	// (0,0,200,100).
	root->update(Rect(Point(), Size(200, 100)));
	frame_pass();
	std::vector<std::string> drawn;
	// P and Q are drawn as well; only lines written by the state probes contain " local".
	for (const std::string &line : take_log()) {
		if (line.find(" local") != std::string::npos)
			drawn.push_back(line);
	}
	// Children are drawn newest first, so the nested container's N comes between B and A. Its
	// place is the sum of both offsets: 130 + 5 = 135 and 20 + 5 = 25.
	EXPECT_EQ(drawn, (std::vector<std::string>{
							 "C local(100,60,20,20) clip(100,60,20,20)",
							 "B local(160,30,20,20) clip(0,0,200,100)", // the repainted area's
							 "N local(135,25,20,20) clip(0,0,200,100)",
							 "A local(100,10,20,20) clip(100,10,20,20)",
					 }));
	// After the repaint, everything pushed must have been popped again, leaving the whole display
	// and no clip.
	EXPECT_TRUE(same_rect(painter.get_local_rect(), Rect(Point(), painter.get_display_size())));
	EXPECT_FALSE(painter.has_clip_rect());
	expect_no_reports();
}

// A leaf that fills far past its own rectangle, as a frame pushing its own
// local rectangle may: only the clip of the repainted area and the display
// bound what it leaves. It notes whether a clip was active.
class Spill : public GUI::Widget {
public:
	bool saw_clip = false;
	void draw(const Point &, const Size &, const Rect &) override {
		GUI::Painter *painter = get_painter();
		// Noted before the frame pushes anything itself, so it reflects only what the window set
		// up.
		saw_clip = painter->has_clip_rect();
		painter->push_local_rect(rect(-50, -50, 1000, 1000));
		painter->draw_fill_rect(Point(), Size(1000, 1000), GUI::Color(9));
		// Has to match the push above, or the frames drawn afterwards would inherit this
		// rectangle.
		painter->pop_local_rect();
	}
	Spill() { set_minimum_size(Size(200, 100)); }
};

// The repainted area's clip is left out only when it would keep the whole
// display, which every painter cuts to anyway: what is drawn is the same
// either way.
TEST_F(WindowRepaintTest, TheRepaintClipIsLeftOutOnlyWhereItKeepsTheWholeDisplay) {
	struct Case {
		const char *name;
		Size display;
		Point window_pos;
		Rect repainted; // in the window
		Rect filled; // on the display
		// False only where the repainted area covers the display completely. In the last case the
		// window starts at (20,10), so without a clip the spill would also fill the strips to its
		// left and above it; its right part is cut at 200, leaving 200 - 20 = 180 pixels.
		bool clipped;
	} cases[] = {
		{ "window over the display, all repainted", Size(200, 100), Point(), rect(0, 0, 200, 100), rect(0, 0, 200, 100), false },
		{ "repainted area past the window", Size(200, 100), Point(), rect(-10, -10, 300, 300), rect(0, 0, 200, 100), false },
		{ "part repainted", Size(200, 100), Point(), rect(10, 20, 50, 30), rect(10, 20, 50, 30), true },
		{ "display larger than the window", Size(300, 200), Point(), rect(0, 0, 200, 100), rect(0, 0, 200, 100), true },
		{ "window moved off the corner", Size(200, 100), Point(20, 10), rect(0, 0, 200, 100), rect(20, 10, 180, 90), true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Each case needs its own painter because the display size is part of the case. It is
		// declared before the window, which draws through it and is deleted first.
		RecordingPainter display(c.display);
		Window *window = memnew(Window(&display, nullptr, &skin));
		GUI::FixedContainer *content = memnew(GUI::FixedContainer);
		Spill *spill = memnew(Spill);
		content->add_frame(spill);
		set_content(window, content, Size(200, 100));
		window->set_pos(c.window_pos);
		// The first check does the initial layout and drawing; its primitives are dropped so that
		// exactly one fill, from the requested repaint, is left to measure.
		window->check_for_updates();
		display.primitives.clear();
		window->update(c.repainted);
		window->check_for_updates();
		std::vector<RecordingPainter::Primitive> fills = display.fills();
		ASSERT_EQ(fills.size(), 1u);
		EXPECT_TRUE(same_rect(fills[0].rect, c.filled));
		EXPECT_EQ(spill->saw_clip, c.clipped);
		EXPECT_FALSE(display.has_clip_rect());
		memdelete(window);
	}
	expect_no_reports();
}

class TooltipTest : public WindowRepaintTest {
protected:
	// A tooltip is a window of its own, so finding a window other than the root at a point means
	// one is showing there. The search may also find no window at all.
	bool tooltip_shown_at(const Point &p_pos) {
		Window *w = root->find_window_at(p_pos);
		return w && w != root;
	}
};

TEST_F(TooltipTest, ShowsOnTheSecondTickAtTheDisplacementAndHidesOverAnotherFrame) {
	p->set_tooltip("tip");
	// The tooltip appears 20 pixels right of and 10 below the pointer: (5,5) gives (25,15), and
	// (24,15) is already outside it. It takes two steps of 250 ms to show.
	root->mouse_motion(Point(5, 5), Point(), 0);
	pass_ms(250);
	EXPECT_FALSE(tooltip_shown_at(Point(25, 15)));
	pass_ms(250);
	EXPECT_TRUE(tooltip_shown_at(Point(25, 15)));
	EXPECT_FALSE(tooltip_shown_at(Point(24, 15)));
	frame_pass();
	// Moves onto Q, which has no tooltip, so the old one goes at once and waiting longer brings up
	// no other.
	root->mouse_motion(Point(45, 5), Point(40, 0), 0);
	EXPECT_FALSE(tooltip_shown_at(Point(25, 15)));
	pass_ms(1000);
	EXPECT_FALSE(tooltip_shown_at(Point(25, 15)));
}

TEST_F(TooltipTest, ADisabledProviderPassesToItsParent) {
	GUI::FixedContainer *group = memnew(GUI::FixedContainer);
	Probe *inner = memnew(Probe("I", &log, Size(20, 20)));
	box->add_frame(group, Point(100, 0));
	group->add_frame(inner);
	group->set_tooltip("group tip");
	inner->set_tooltip("inner tip");
	inner->set_tooltip_enabled(false);
	class TooltipSeen : public SignalTarget {
	public:
		int shown = 0;
		void seen() { shown++; }
	} group_seen, inner_seen;
	Method group_slot, inner_slot;
	group_slot.set(&group_seen, &TooltipSeen::seen);
	inner_slot.set(&inner_seen, &TooltipSeen::seen);
	group->tooltip_signal.connect(group_slot);
	inner->tooltip_signal.connect(inner_slot);
	// Lays out the new frames first, so that the pointer at (105,5) really lands on the inner
	// probe.
	frame_pass();
	root->mouse_motion(Point(105, 5), Point(), 0);
	pass_ms(500);
	EXPECT_EQ(group_seen.shown, 1);
	EXPECT_EQ(inner_seen.shown, 0);
	EXPECT_TRUE(tooltip_shown_at(Point(125, 15)));
}

TEST_F(TooltipTest, OwnerDeletedWhileShownAndRootDestroyedWithItsTimerPending) {
	p->set_tooltip("tip");
	root->mouse_motion(Point(5, 5), Point(), 0);
	pass_ms(500);
	ASSERT_TRUE(tooltip_shown_at(Point(25, 15)));
	memdelete(p);
	frame_pass();
	// The pointer is now over the place the deleted probe held. A tooltip left over from it, or
	// shown anew, would cover (26,16).
	root->mouse_motion(Point(6, 6), Point(1, 1), 0);
	EXPECT_FALSE(tooltip_shown_at(Point(26, 16)));
	memdelete(root);
	// Keeps the fixture from holding a pointer to the deleted window.
	root = nullptr;
	pass_ms(1000); // the tooltip timer left with the root
	expect_no_reports();
}

} // namespace
