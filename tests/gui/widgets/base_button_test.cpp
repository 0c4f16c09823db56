/*
 * Checks how buttons and button groups react to mouse, keys, toggling, disabling and deletion. The
 * tests drive the root window as a user would, while hooks, signals and the group's signal all
 * write to one log, so comparing the log checks both what ran and in which order. take_log() is
 * called before the steps under test to drop entries from earlier ones.
 */
#include "gui/widgets/controls_test_support.h"

#include "gui/widgets/base_button.h"
#include "gui/widgets/button_group.h"

namespace {

// A button that logs its hooks into the same log as the signals, so the
// order of hooks and signals shows.
class HookedButton : public GUI::BaseButton {
public:
	std::vector<std::string> *log;
	std::function<void()> on_pressed;
	void pressed() override {
		// Logged before on_pressed runs, because that function may delete the button and the log
		// with it would be out of reach.
		log->push_back("pressed()");
		if (on_pressed)
			on_pressed();
	}
	void toggled(bool p_on) override { log->push_back(std::string("toggled(") + (p_on ? "true" : "false") + ")"); }
	explicit HookedButton(std::vector<std::string> *p_log) :
			log(p_log) { set_minimum_size(GUI::Size(40, 20)); }
};

// One hooked 40 x 20 button at (50, 50), its signals logged.
class GuiBaseButton : public GuiControlsTest {
protected:
	HookedButton *button = nullptr;
	ControlSignals slots{ &log };
	// The button covers x 50 to 89 and y 50 to 69, so the first point is on it and the second well
	// clear.
	const GUI::Point inside{ 60, 60 };
	const GUI::Point outside{ 150, 150 };

	void SetUp() override {
		GuiControlsTest::SetUp();
		button = place(memnew(HookedButton(&log)), GUI::Point(50, 50), GUI::Size(40, 20));
		connect_signals(button);
	}
	// The hover signal is left out, so pointer moves add nothing to the logs that tests compare;
	// the one test that needs it connects it itself.
	void connect_signals(GUI::BaseButton *p_button) {
		Method pressed;
		pressed.set(&slots, &ControlSignals::pressed);
		p_button->pressed_signal.connect(pressed);
		Method1<bool> toggled;
		toggled.set(&slots, &ControlSignals::toggled);
		p_button->toggled_signal.connect(toggled);
	}
	// Counts only the signal; the hook logs "pressed()", which does not match.
	int presses() {
		int n = 0;
		for (const std::string &entry : log)
			n += entry == "pressed_signal";
		return n;
	}
};

// A press counts when the left button goes down and comes up over the button. Leaving in between
// only suspends it: coming back before the release still gives one press.
TEST_F(GuiBaseButton, MousePressTable) {
	struct Case {
		const char *name;
		std::function<void()> steps;
		int presses;
	};
	const Case cases[] = {
		{ "inside, release inside", [this]() { click(inside); }, 1 },
		{ "press, leave, release", [this]() { move_to(inside); press(); move_to(outside, GUI::BUTTON_MASK_LEFT); release(); }, 0 },
		{ "press, leave, re-enter, release", [this]() { move_to(inside); press(); move_to(outside, GUI::BUTTON_MASK_LEFT); move_to(inside, GUI::BUTTON_MASK_LEFT); release(); }, 1 },
		{ "right button", [this]() { click(inside, GUI::BUTTON_RIGHT); }, 0 },
		{ "middle button", [this]() { click(inside, GUI::BUTTON_MIDDLE); }, 0 },
		{ "wheel", [this]() { click(inside, GUI::BUTTON_WHEEL_UP); click(inside, GUI::BUTTON_WHEEL_DOWN); }, 0 },
	};
	for (const Case &c : cases) {
		take_log();
		c.steps();
		EXPECT_EQ(presses(), c.presses) << c.name;
		// The pointer must leave first, as an idle button under it would report DRAW_HOVER.
		move_to(outside);
		EXPECT_EQ(button->get_draw_mode(), GUI::BaseButton::DRAW_NORMAL) << c.name; // no press sticks
	}
}

// Space and Return press once, on release, with or without Ctrl. The two repeated key-downs must
// not add presses, and keypad Enter and letters do nothing.
TEST_F(GuiBaseButton, KeysPressOnReleaseOnly) {
	struct Case {
		const char *name;
		int key;
		int mods;
		int presses;
	};
	const Case cases[] = {
		{ "Space", KEY_SPACE, 0, 1 },
		{ "Return", KEY_RETURN, 0, 1 },
		{ "Ctrl+Space", KEY_SPACE, KEY_MASK_CTRL, 1 },
		{ "keypad Enter", KEY_KP_ENTER, 0, 0 },
		{ "letter", KEY_a, 0, 0 },
	};
	root->set_focus(button);
	for (const Case &c : cases) {
		take_log();
		key_down(c.key, false, c.mods);
		key_down(c.key, true, c.mods);
		key_down(c.key, true, c.mods);
		EXPECT_EQ(presses(), 0) << c.name << ": nothing while held";
		key_up(c.key, c.mods);
		EXPECT_EQ(presses(), c.presses) << c.name;
	}
	// Focus lost while the key is held cancels the press.
	take_log();
	key_down(KEY_SPACE);
	root->clear_focus();
	// The release is handed to the button directly because the root window no longer has it
	// focused. This way the test shows that losing focus cancelled the press, and not merely that
	// the release went elsewhere.
	button->key(0, KEY_SPACE, false, false, 0);
	EXPECT_EQ(presses(), 0);
}

// One click logs the pressed hook, the pressed signal, the toggled hook and the toggled signal, in
// that order, and the toggled pair carries the new state.
TEST_F(GuiBaseButton, ToggleModeRunsHooksBeforeSignalsAndFlips) {
	button->set_toggle_mode(true);
	take_log();
	click(inside);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "pressed()", "pressed_signal", "toggled(true)", "toggled_signal:true" }));
	EXPECT_TRUE(button->is_pressed());
	click(inside);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "pressed()", "pressed_signal", "toggled(false)", "toggled_signal:false" }));

	button->set_pressed(true); // silent
	EXPECT_TRUE(button->is_pressed());
	EXPECT_TRUE(take_log().empty());
	// Leaving toggle mode keeps the checked state, which is why the button still reads as pressed
	// at the end.
	button->set_toggle_mode(false);
	button->set_pressed(false); // refused outside toggle mode
	EXPECT_TRUE(button->is_pressed());
}

TEST_F(GuiBaseButton, DisabledButtonTracksHoverOnly) {
	Method1<bool> hover;
	hover.set(&slots, &ControlSignals::hover);
	button->hover_signal.connect(hover);
	button->set_disabled(true);
	root->set_focus(button);
	take_log();
	click(inside);
	// Called directly for its return value: a disabled button reports the key as not handled, even
	// though it was given focus.
	EXPECT_FALSE(button->key(0, KEY_SPACE, true, false, 0));
	move_to(outside);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "hover_signal:true", "hover_signal:false" }));
	EXPECT_EQ(button->get_draw_mode(), GUI::BaseButton::DRAW_DISABLED);
}

// While the mouse is pressing inside, the look is the opposite of the checked state; while
// pressing outside, it is the checked state itself. DRAW_HOVER appears only for an unchecked
// button with no press under way.
TEST_F(GuiBaseButton, DrawModesShowWhatAReleaseWouldGive) {
	using B = GUI::BaseButton;
	EXPECT_EQ(button->get_draw_mode(), B::DRAW_NORMAL);
	move_to(inside);
	EXPECT_EQ(button->get_draw_mode(), B::DRAW_HOVER); // hover, unchecked, idle
	press();
	EXPECT_EQ(button->get_draw_mode(), B::DRAW_PRESSED); // unchecked, pressing inside
	move_to(outside, GUI::BUTTON_MASK_LEFT);
	EXPECT_EQ(button->get_draw_mode(), B::DRAW_NORMAL); // unchecked, pressing outside
	release();

	button->set_toggle_mode(true);
	button->set_pressed(true);
	move_to(inside);
	EXPECT_EQ(button->get_draw_mode(), B::DRAW_PRESSED); // hover over a checked one
	press();
	EXPECT_EQ(button->get_draw_mode(), B::DRAW_NORMAL); // checked, pressing inside
	move_to(outside, GUI::BUTTON_MASK_LEFT);
	EXPECT_EQ(button->get_draw_mode(), B::DRAW_PRESSED); // checked, pressing outside
	release();
	// The release came outside, so the check did not flip.
	EXPECT_TRUE(button->is_pressed());
}

TEST_F(GuiBaseButton, AButtonDeletedByItsOwnPressEndsThePress) {
	// In toggle mode a press that carried on after the deletion would add a toggled entry to the
	// log.
	button->set_toggle_mode(true);
	button->on_pressed = [this]() { memdelete(button); };
	take_log();
	click(inside);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "pressed()" })); // no signal, no toggle
	EXPECT_FALSE(content->is_child(button));

	// The same from a slot of pressed_signal: the toggle signal never comes.
	HookedButton *second = place(memnew(HookedButton(&log)), GUI::Point(200, 50), GUI::Size(40, 20));
	second->set_toggle_mode(true);
	connect_signals(second);
	struct Deleter : SignalTarget {
		GUI::Frame *victim;
		void run() { memdelete(victim); }
	} deleter;
	deleter.victim = second;
	Method run;
	run.set(&deleter, &Deleter::run);
	// Connected after the logging slot, so "pressed_signal" is logged before the button is
	// deleted.
	second->pressed_signal.connect(run);
	take_log();
	click(GUI::Point(210, 60));
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "pressed()", "pressed_signal" }));
	// Runs one more layout pass over the tree with both buttons gone.
	frame_pass();
}

// Three 40 x 20 buttons in a row at y 50, grouped, the group's signal logged.
class GuiButtonGroup : public GuiBaseButton {
protected:
	GUI::ButtonGroup group;
	HookedButton *b[3] = {};

	void SetUp() override {
		GuiBaseButton::SetUp();
		for (int i = 0; i < 3; i++) {
			// The buttons start at x 100, 150 and 200, all at y 100, clear of the ungrouped button
			// that the parent fixture placed. Their own signals are not connected to the log, so
			// it shows only their hooks and the group's index.
			b[i] = place(memnew(HookedButton(&log)), GUI::Point(100 + 50 * i, 100), GUI::Size(40, 20));
			group.add_button(b[i]);
		}
		Method1<int> changed;
		changed.set(&slots, &ControlSignals::index);
		group.current_button_changed_signal.connect(changed);
		take_log();
	}
	// Half of 40 x 20 added to the corner: button 2 starts at (200,100), so its centre is
	// (220,110).
	GUI::Point centre(int p_i) const { return GUI::Point(120 + 50 * p_i, 110); }
};

TEST_F(GuiButtonGroup, ClicksMoveTheCheckAndReclickingKeepsIt) {
	// Joining the group turned toggle mode on, and the first button added became the checked one.
	EXPECT_TRUE(b[0]->is_pressed());
	EXPECT_TRUE(b[1]->is_toggle_mode());
	EXPECT_EQ(group.get_current(), 0);
	click(centre(2));
	EXPECT_EQ(group.get_current(), 2);
	EXPECT_FALSE(b[0]->is_pressed());
	// The group announces the new index between the button's two hooks. Button 0 is unchecked
	// without a toggled(false) entry.
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "pressed()", "index:2", "toggled(true)" }));
	click(centre(2));
	EXPECT_EQ(group.get_current(), 2);
	EXPECT_TRUE(b[2]->is_pressed());

	// An index outside the group clears the selection: the current index becomes -1 and no button
	// stays checked.
	group.set_current(5);
	EXPECT_EQ(group.get_current(), -1);
	for (HookedButton *button : b)
		EXPECT_FALSE(button->is_pressed());
}

TEST_F(GuiButtonGroup, RemoveKeepsTheOthersInOrder) {
	group.remove(b[1]);
	// With the middle button gone the entries are b[0] and b[2], so index 1 now means b[2].
	group.set_current(1);
	EXPECT_TRUE(b[2]->is_pressed());
	EXPECT_TRUE(b[1]->is_toggle_mode()); // kept
	EXPECT_EQ(group.get_current(), 1);
}

TEST_F(GuiButtonGroup, ADeletedButtonLeavesTheGroup) {
	memdelete(b[0]);
	group.set_current(0);
	EXPECT_TRUE(b[1]->is_pressed()); // the first remaining entry
	take_log();
	click(centre(2));
	// The deleted button was entry 0, so b[2] has moved from index 2 to index 1.
	EXPECT_EQ(group.get_current(), 1);
	EXPECT_FALSE(b[1]->is_pressed());
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "pressed()", "index:1", "toggled(true)" }));
}

} // namespace
