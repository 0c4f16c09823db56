/*
 * Checks how a root window routes mouse and key events through its child windows to their frames.
 * The fixture builds a small tree whose frames append a line to one shared log for each event they
 * receive. A test feeds events to the root, then compares the log with the exact list expected, so
 * the order of delivery is tested along with the targets. Coordinates in the log are local to the
 * frame that logs them, while events are given in root coordinates. take_log() also empties the
 * log, so calling it between steps separates their effects.
 */
#include <stdexcept>

#include "gui/gui_tree_test_support.h"
#include "os/keyboard.h"

namespace {

using GUI::Point;
using GUI::Rect;
using GUI::Size;
using GUI::Window;

// Writes signals into the same log as the frames, which makes their order relative to frame events
// visible.
class SignalLog : public SignalTarget {
public:
	// Borrowed from the test fixture, so it must outlive this object.
	std::vector<std::string> *log;
	std::string name;
	void cancelled() { log->push_back(name + ":cancel"); }
	// The parameters have to match the five of key_unhandled_signal; only the scan code is logged.
	void unhandled(unsigned long, unsigned long p_scan_code, bool, bool, int) { log->push_back(name + ":unhandled" + std::to_string(p_scan_code)); }
	SignalLog(std::vector<std::string> *p_log, const std::string &p_name) :
			log(p_log), name(p_name) {}
};

// The root shows a LoggingBox "R" holding probe "P" at (0, 0, 20, 20) and
// probe "Q" at (40, 0, 20, 20).
class WindowInputTest : public GuiTreeTest {
protected:
	LoggingBox *box = nullptr;
	Probe *p = nullptr, *q = nullptr;

	void SetUp() override {
		GuiTreeTest::SetUp();
		box = memnew(LoggingBox("R", &log));
		set_content(root, box, Size(200, 100));
		p = memnew(Probe("P", &log, Size(20, 20)));
		q = memnew(Probe("Q", &log, Size(20, 20)));
		box->add_frame(p);
		box->add_frame(q, Point(40, 0));
		// The first pass and the emptied log keep the entries caused by building the tree out of
		// the tests' expectations.
		frame_pass();
		take_log();
	}

	// A child window at p_pos with a 30 x 30 LoggingBox named p_name.
	Window *child_window(Window *p_parent, int p_mode, const Point &p_pos, const std::string &p_name) {
		// The window is not shown here; tests call show() themselves, after connecting signals or
		// before adding frames.
		Window *w = memnew(Window(p_parent, p_mode, Window::SIZE_NORMAL));
		set_content(w, memnew(LoggingBox(p_name, &log)), Size(30, 30));
		w->set_pos(p_pos);
		return w;
	}
	// Both halves go to the same point, so no frame is left pressed for the next event.
	void click(const Point &p_pos, int p_button = GUI::BUTTON_LEFT) {
		root->mouse_button(p_pos, p_button, true, 0);
		root->mouse_button(p_pos, p_button, false, 0);
	}
};

TEST_F(WindowInputTest, APressOutsideStackedPopupsCancelsBothAndReachesTheWindowBelow) {
	Window *first = child_window(root, Window::MODE_POPUP, Point(100, 0), "F");
	Window *second = child_window(root, Window::MODE_POPUP, Point(150, 0), "S");
	SignalLog first_log(&log, "F"), second_log(&log, "S");
	Method cancel_first, cancel_second;
	cancel_first.set(&first_log, &SignalLog::cancelled);
	cancel_second.set(&second_log, &SignalLog::cancelled);
	first->popup_cancel_signal.connect(cancel_first);
	second->popup_cancel_signal.connect(cancel_second);
	first->show();
	second->show();
	take_log();
	// (5, 5) misses both popups, which start at x 100 and x 150. The later one is cancelled first,
	// and only then is P entered and pressed; the press bubbles on to its parent R.
	root->mouse_button(Point(5, 5), GUI::BUTTON_LEFT, true, 0);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "S:cancel", "F:cancel", "P:enter", "P:motion(5,5)", "P:press1(5,5)", "R:press1(5,5)" }));
	EXPECT_FALSE(first->is_visible() || second->is_visible());
}

TEST_F(WindowInputTest, APressOutsideAModalReachesOnlyTheModal) {
	Window *modal = child_window(root, Window::MODE_MODAL, Point(100, 50), "M");
	modal->show();
	LoggingBox *content = static_cast<LoggingBox *>(modal->get_root_frame());
	Probe *inside = memnew(Probe("I", &log, Size(30, 30)));
	content->add_frame(inside);
	frame_pass();
	take_log();
	root->mouse_button(Point(5, 5), GUI::BUTTON_LEFT, true, 0);
	EXPECT_TRUE(take_log().empty()); // the modal has no frame at (-95, -45)
	// Ends the press that hit nothing, so that the next one starts afresh.
	root->mouse_button(Point(5, 5), GUI::BUTTON_LEFT, false, 0);
	root->mouse_button(Point(110, 60), GUI::BUTTON_LEFT, true, 0);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "I:press1(10,10)", "M:press1(10,10)" }));
}

TEST_F(WindowInputTest, ADragDeliversMotionsAndTheReleaseToThePressedFrame) {
	root->mouse_motion(Point(5, 5), Point(), 0);
	root->mouse_button(Point(5, 5), GUI::BUTTON_LEFT, true, 0);
	take_log();
	// The pointer is now over Q, but the pressed P still gets the motion, as (45, 5) because P
	// sits at the origin. P is told that the pointer left, while Q is entered only after the
	// release ends the drag.
	root->mouse_motion(Point(45, 5), Point(40, 0), GUI::BUTTON_MASK_LEFT);
	root->mouse_button(Point(45, 5), GUI::BUTTON_LEFT, false, 0);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "P:leave", "P:motion(45,5)", "P:release1(45,5)", "R:release1(45,5)", "Q:enter" }));
}

TEST_F(WindowInputTest, StopEventEndsBubblingAndTheWheelNeverGrabs) {
	// R is P's parent and would log the press next if the event were not stopped.
	p->on_press = [this](Probe *) { root->stop_event(); };
	root->mouse_button(Point(5, 5), GUI::BUTTON_LEFT, true, 0);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "P:press1(5,5)" }));
	// Without this release P would stay pressed and the wheel steps below would not start from a
	// clean state.
	root->mouse_button(Point(5, 5), GUI::BUTTON_LEFT, false, 0);
	p->on_press = nullptr;
	take_log();

	root->mouse_button(Point(5, 5), GUI::BUTTON_WHEEL_UP, true, 0);
	// No release was sent for the first wheel step. Had it grabbed P, this one would go to P as
	// (45, 5); instead Q gets it as (5, 5), since Q starts at x 40.
	root->mouse_button(Point(45, 5), GUI::BUTTON_WHEEL_UP, true, 0);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "P:press4(5,5)", "R:press4(5,5)", "Q:press4(5,5)", "R:press4(5,5)" }));
}

TEST_F(WindowInputTest, LeftClickFocusesRightClickDoesNot) {
	p->set_focus_mode(GUI::FOCUS_CLICK);
	click(Point(5, 5), GUI::BUTTON_RIGHT);
	// Checked before the left click, because the focus that click sets would hide the difference.
	EXPECT_EQ(root->get_focused_child(), nullptr);
	click(Point(5, 5));
	EXPECT_EQ(root->get_focused_child(), p);
}

TEST_F(WindowInputTest, ArrowsMoveTheFocusAndAreStillReportedATabIsNot) {
	SignalLog unhandled(&log, "W");
	Method5<unsigned long, unsigned long, bool, bool, int> slot;
	slot.set(&unhandled, &SignalLog::unhandled);
	root->key_unhandled_signal.connect(slot);
	p->set_focus_mode(GUI::FOCUS_ALL);
	q->set_focus_mode(GUI::FOCUS_ALL);
	// Nothing has the focus yet, so Tab gives it to P. It leaves no key entry and no unhandled
	// entry in the log.
	root->key(0, KEY_TAB, true, false, 0);
	EXPECT_EQ(root->get_focused_child(), p);
	root->key(0, KEY_RIGHT, true, false, 0);
	EXPECT_EQ(root->get_focused_child(), q);
	root->key(0, KEY_LEFT, true, false, 0);
	EXPECT_EQ(root->get_focused_child(), p);
	p->consume_keys = true;
	root->key(0, KEY_a, true, false, 0);
	// An arrow goes to the focused frame first, then moves the focus, then is reported as
	// unhandled: P logs 188, Q gets the focus, W logs 188. The last key is consumed by P, so W has
	// no entry for it.
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "P:focus_enter", "P:key188", "P:focus_leave", "Q:focus_enter", "W:unhandled188", "Q:key189", "Q:focus_leave", "P:focus_enter", "W:unhandled189", "P:key46" }));
}

TEST_F(WindowInputTest, EscapeClosesTheTopPopupButNotAModal) {
	Window *modal = child_window(root, Window::MODE_MODAL, Point(0, 0), "M");
	modal->show();
	root->key(0, KEY_ESCAPE, true, false, 0);
	EXPECT_TRUE(modal->is_visible());
	// A child of the modal, so Escape has a popup on top to close; the same key left the modal
	// open a moment ago.
	Window *popup = child_window(modal, Window::MODE_POPUP, Point(10, 10), "U");
	popup->show();
	root->key(0, KEY_ESCAPE, true, false, 0);
	EXPECT_FALSE(popup->is_visible());
	EXPECT_TRUE(modal->is_visible());
}

TEST_F(WindowInputTest, NestedWindowsArePlacedAndHitAtTheSumOfAllAncestors) {
	Window *one = child_window(root, Window::MODE_NORMAL, Point(10, 10), "1");
	Window *two = child_window(one, Window::MODE_NORMAL, Point(10, 10), "2");
	Window *three = child_window(two, Window::MODE_NORMAL, Point(10, 10), "3");
	for (Window *w : { one, two, three })
		w->show();
	Probe *deep = memnew(Probe("D", &log, Size(30, 30)));
	static_cast<GUI::Container *>(three->get_root_frame())->add_frame_internal(deep, false);
	frame_pass();
	take_log();
	// A rect of size 0 reduces the comparison to the position: three offsets of (10, 10) add up to
	// (30, 30).
	EXPECT_TRUE(same_rect(Rect(three->get_global_pos()), rect(30, 30, 0, 0)));
	// Less the offset of (30, 30) this is (5, 6) in D. Bubbling ends at the root frame of window 3
	// and does not climb into the windows around it.
	root->mouse_button(Point(35, 36), GUI::BUTTON_LEFT, true, 0);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "D:press1(5,6)", "3:press1(5,6)" }));
	// Forgets earlier updates, so that the one counted below can only come from D's own request.
	painter.screen_updates.clear();
	deep->update();
	frame_pass();
	ASSERT_EQ(painter.screen_updates.size(), 1u);
	EXPECT_TRUE(same_rect(painter.screen_updates[0], rect(30, 30, 30, 30)));
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "D:draw(30,30)" }));
}

TEST_F(WindowInputTest, HandlersDeletingFramesOrWindowsEndTheRouting) {
	// A press handler deleting its own frame's container.
	GUI::FixedContainer *inner = memnew(GUI::FixedContainer);
	Probe *victim = memnew(Probe("V", &log, Size(20, 20)));
	box->add_frame(inner, Point(100, 0));
	inner->add_frame(victim);
	frame_pass();
	// Deleting the container also destroys the victim while its handler is still on the stack. The
	// motion and the release that follow must cope with a pressed frame that no longer exists.
	victim->on_press = [inner](Probe *) { memdelete(inner); };
	root->mouse_motion(Point(105, 5), Point(), 0);
	root->mouse_button(Point(105, 5), GUI::BUTTON_LEFT, true, 0);
	root->mouse_motion(Point(106, 5), Point(1, 0), GUI::BUTTON_MASK_LEFT);
	root->mouse_button(Point(106, 5), GUI::BUTTON_LEFT, false, 0);
	take_log();

	// A press handler deleting the popup it sits in.
	Window *popup = child_window(root, Window::MODE_POPUP, Point(100, 50), "U");
	Probe *item = memnew(Probe("I", &log, Size(30, 30)));
	static_cast<GUI::Container *>(popup->get_root_frame())->add_frame_internal(item, false);
	popup->show();
	frame_pass();
	take_log();
	// Here the whole window goes away in the middle of routing. The log ends with I's press: the
	// popup's root frame U gets no bubbled press, and the later release reaches nobody, not even
	// the frames of the root.
	item->on_press = [popup](Probe *) { memdelete(popup); };
	root->mouse_motion(Point(105, 55), Point(), 0);
	root->mouse_button(Point(105, 55), GUI::BUTTON_LEFT, true, 0);
	root->mouse_button(Point(105, 55), GUI::BUTTON_LEFT, false, 0);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "I:enter", "I:motion(5,5)", "I:press1(5,5)" }));
	// An ordinary click shows that no stale press is left behind in the root.
	click(Point(5, 5));
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "P:press1(5,5)", "R:press1(5,5)", "P:release1(5,5)", "R:release1(5,5)" }));
}

TEST_F(WindowInputTest, AHoveredPopupItemDeletedThenAMotion) {
	Window *popup = child_window(root, Window::MODE_POPUP, Point(100, 50), "U");
	Probe *item = memnew(Probe("I", &log, Size(30, 30)));
	static_cast<GUI::Container *>(popup->get_root_frame())->add_frame_internal(item, false);
	popup->show();
	frame_pass();
	take_log();
	root->mouse_motion(Point(105, 55), Point(), 0);
	// The hovered frame vanishes without a leave entry, and the next motion must not be sent to
	// it. Deleting the popup as well leaves the root to find P by itself.
	memdelete(item);
	root->mouse_motion(Point(106, 56), Point(1, 1), 0);
	memdelete(popup);
	root->mouse_motion(Point(5, 5), Point(1, 1), 0);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "I:enter", "I:motion(5,5)", "P:enter", "P:motion(5,5)" }));
}

TEST_F(WindowInputTest, AThrowingHandlerLeavesTheWindowWorking) {
	p->on_press = [](Probe *) { throw std::runtime_error("script error"); };
	// The exception passes through mouse_button() to the caller, which cuts the routing short.
	EXPECT_THROW(root->mouse_button(Point(5, 5), GUI::BUTTON_LEFT, true, 0), std::runtime_error);
	root->mouse_button(Point(5, 5), GUI::BUTTON_LEFT, false, 0);
	p->on_press = nullptr;
	take_log();
	// Called outside any event, this must not swallow the next one: both halves of the click still
	// bubble from Q to R.
	root->stop_event();
	click(Point(45, 5));
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "Q:press1(5,5)", "R:press1(5,5)", "Q:release1(5,5)", "R:release1(5,5)" }));

	class ThrowingProbe : public Probe {
	public:
		// While set, each draw throws, so a frame pass is left halfway through; cleared, the probe
		// draws nothing and the pass can finish.
		bool armed = true;
		void draw(const Point &, const Size &, const Rect &) override {
			if (armed)
				throw std::runtime_error("draw error");
		}
		ThrowingProbe(std::vector<std::string> *p_log) :
				Probe("T", p_log) {}
	};
	ThrowingProbe *thrower = memnew(ThrowingProbe(&log));
	box->add_frame(thrower, Point(100, 50));
	EXPECT_THROW(frame_pass(), std::runtime_error);
	thrower->armed = false;
	// Asks for a redraw, so that the next pass has something to do.
	q->update();
	frame_pass(); // neither locked nor left with unbalanced painter stacks
	expect_no_reports();
	EXPECT_TRUE(same_rect(painter.get_local_rect(), rect(0, 0, 640, 480))); // the empty stack: the display
}

TEST_F(WindowInputTest, ButtonsOutsideTheTableAreRoutedWithoutBeingRecorded) {
	root->mouse_button(Point(5, 5), 9, true, 0);
	root->mouse_button(Point(5, 5), 9, false, 0);
	// A negative number could not serve as an index. Like 9, it is still delivered to P and
	// bubbles to R with its number unchanged.
	root->mouse_button(Point(5, 5), -1, true, 0);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "P:press9(5,5)", "R:press9(5,5)", "P:release9(5,5)", "R:release9(5,5)", "P:press-1(5,5)", "R:press-1(5,5)" }));
}

} // namespace
