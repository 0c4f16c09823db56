/*
 * Feeds hand-built input events to the GUI's event translator and checks the calls that come out
 * at the other end. The fixture fills the root window with one logging widget for the mouse and
 * connects a second logger to the window's signal for unhandled keys. Both write to the fixture's
 * single log, so the order between key and mouse calls is checked as well as their arguments.
 */
#include "gui/gui_tree_test_support.h"

#include "gui/gui_event_translator.h"
#include "main/input_event.h"
#include "os/keyboard.h"

namespace {

// Logs every mouse call with its full arguments.
class InputLog : public GUI::Widget {
public:
	// Borrowed from the fixture and not freed here, so the log has to outlive the widget.
	std::vector<std::string> *log;
	// A left press at (30,4) with alt held is logged as "button1 down(30,4) mask2048".
	void mouse_button(const GUI::Point &p_pos, int p_button, bool p_pressed, int p_mask) override {
		log->push_back("button" + std::to_string(p_button) + (p_pressed ? " down" : " up") + Probe::at(p_pos) + " mask" + std::to_string(p_mask));
	}
	void mouse_doubleclick(const GUI::Point &p_pos, int p_mask) override {
		log->push_back("doubleclick" + Probe::at(p_pos) + " mask" + std::to_string(p_mask));
	}
	void mouse_motion(const GUI::Point &p_pos, const GUI::Point &p_relative, int p_button_mask) override {
		log->push_back("motion" + Probe::at(p_pos) + " rel" + Probe::at(p_relative) + " buttons" + std::to_string(p_button_mask));
	}
	explicit InputLog(std::vector<std::string> *p_log) :
			log(p_log) {}
};

// Logs the keys no frame took, as the window reports them.
class KeyLog : public SignalTarget {
public:
	// SetUp points this at the shared log before connecting the signal, since the handler uses it
	// unchecked.
	std::vector<std::string> *log = nullptr;
	void key_unhandled(unsigned long p_unicode, unsigned long p_scan_code, bool p_pressed, bool p_repeat, int p_mask) {
		log->push_back("key u" + std::to_string(p_unicode) + " s" + std::to_string(p_scan_code) + (p_pressed ? " down" : " up") + (p_repeat ? " repeat" : "") + " mask" + std::to_string(p_mask));
	}
};

class GuiEventTranslator : public GuiTreeTest {
protected:
	GUI::FixedContainer *content = nullptr;
	KeyLog keys;

	void SetUp() override {
		GuiTreeTest::SetUp();
		content = memnew(GUI::FixedContainer);
		set_content(root, content, GUI::Size(200, 100));
		// The widget starts at the origin and covers the full 200 by 100, so the positions it logs
		// equal the window positions in the events.
		content->add_frame(memnew(InputLog(&log)), GUI::Point(), GUI::Size(200, 100));
		// Gives the widget its place and size before any mouse event has to find it.
		frame_pass();
		keys.log = &log;
		Method5<unsigned long, unsigned long, bool, bool, int> on_key;
		on_key.set(&keys, &KeyLog::key_unhandled);
		root->key_unhandled_signal.connect(on_key);
		// Drops whatever the setup itself logged, so the tests start from an empty log.
		take_log();
	}
};

// Tries no modifier, each one alone, a pair and all four. The flags add up as separate bits: shift
// with control gives 1024 + 8192 = 9216.
TEST_F(GuiEventTranslator, ModifierFlagsBecomeTheGuiMask) {
	struct Case {
		bool shift, alt, control, meta;
		int mask;
	} cases[] = {
		{ false, false, false, false, 0 },
		{ true, false, false, false, KEY_MASK_SHIFT },
		{ false, true, false, false, KEY_MASK_ALT },
		{ false, false, true, false, KEY_MASK_CTRL },
		{ false, false, false, true, KEY_MASK_META },
		{ true, false, true, false, 9216 },
		{ true, true, true, true, 1024 | 2048 | 4096 | 8192 },
	};
	for (const Case &c : cases) {
		InputModifierStatus mod;
		mod.shift = c.shift;
		mod.alt = c.alt;
		mod.control = c.control;
		mod.meta = c.meta;
		EXPECT_EQ(GUI_EventTranslator::get_modifier_mask(mod), c.mask);
	}
}

TEST_F(GuiEventTranslator, EachEventReachesTheWindowAsItsCall) {
	GUI_EventTranslator translator(root);
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.mod.shift = key.key.mod.control = true;
	key.key.pressed = true;
	key.key.scancode = KEY_q;
	key.key.unicode = 'Q';
	// The echo flag comes out as the call's repeat argument, and 'Q' is logged by its code, 81.
	key.key.echo = true;
	translator.push_event(key);

	InputEvent click;
	click.type = InputEvent::MOUSE_BUTTON;
	click.mouse_button.x = 30;
	click.mouse_button.y = 4;
	click.mouse_button.button_index = GUI::BUTTON_LEFT;
	click.mouse_button.pressed = true;
	// A press flagged as a double click produces two calls, first the ordinary press and then the
	// double click, both with the same position and mask.
	click.mouse_button.doubleclick = true;
	click.mouse_button.mod.alt = true;
	translator.push_event(click);

	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	motion.mouse_motion.x = 7;
	motion.mouse_motion.y = 5;
	motion.mouse_motion.relative_x = -3;
	motion.mouse_motion.relative_y = 2;
	// Left and right together are 1 + 4, logged as "buttons5". The relative movement is passed on
	// with its sign.
	motion.mouse_motion.button_mask = GUI::BUTTON_MASK_LEFT | GUI::BUTTON_MASK_RIGHT;
	translator.push_event(motion);

	EXPECT_EQ(take_log(), std::vector<std::string>({
								  "key u81 s" + std::to_string(KEY_q) + " down repeat mask9216",
								  "button1 down(30,4) mask2048",
								  "doubleclick(30,4) mask2048",
								  "motion(7,5) rel(-3,2) buttons5",
						  }));
	expect_no_reports();
}

TEST_F(GuiEventTranslator, OtherEventsChangeNothing) {
	GUI_EventTranslator translator(root);
	InputEvent event;
	event.mouse_button.pressed = true; // payloads that would act if read
	event.mouse_button.button_index = GUI::BUTTON_LEFT;
	event.key.pressed = true;
	event.key.scancode = KEY_q;
	// One event object is reused with only its type changed, so the type alone has to stop the
	// payload. 99 and -1 try values outside the named types.
	for (int type : std::initializer_list<int>{ InputEvent::NONE, InputEvent::JOYSTICK_MOTION, InputEvent::JOYSTICK_BUTTON, InputEvent::MESSAGE, 99, -1 }) {
		event.type = type;
		translator.push_event(event);
	}
	EXPECT_TRUE(take_log().empty());
	EXPECT_TRUE(painter.primitives.empty());
}

} // namespace
