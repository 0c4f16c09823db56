#ifndef CONTROLS_TEST_SUPPORT_H
#define CONTROLS_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "gui/gui_tree_test_support.h"
#include "os/keyboard.h"

// Logs what a control announces, as "<signal>" or "<signal>:<argument>".
class ControlSignals : public SignalTarget {
public:
	std::vector<std::string> *log;

	void pressed() { log->push_back("pressed_signal"); }
	void toggled(bool p_on) { log->push_back(std::string("toggled_signal:") + (p_on ? "true" : "false")); }
	void hover(bool p_on) { log->push_back(std::string("hover_signal:") + (p_on ? "true" : "false")); }
	void index(int p_index) { log->push_back("index:" + std::to_string(p_index)); }
	void plain() { log->push_back("changed"); }

	explicit ControlSignals(std::vector<std::string> *p_log) :
			log(p_log) {}
};

// A 400 x 300 root window whose root frame is a fixed container, font 0 of
// height 10 (ascent 8) with 6-pixel glyphs for letters, digits and the
// punctuation the controls print, and helpers that drive the root window
// as the event translator would.
class GuiControlsTest : public GuiTreeTest {
protected:
	GUI::FixedContainer *content = nullptr;
	GUI::Point mouse;

	void SetUp() override {
		GuiTreeTest::SetUp();
		int glyphs = painter.add_bitmap(GUI::Size(6, 10), GUI::Color(255));
		const char *extra = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789&_+-.%^ ";
		for (const char *c = extra; *c; c++)
			painter.font_add_char(0, CharType(*c), glyphs, rect(0, 0, 6, 10), 0);
		content = memnew(GUI::FixedContainer);
		set_content(root, content, GUI::Size(400, 300));
	}
	// Places p_frame and lays the tree out.
	template <class T>
	T *place(T *p_frame, const GUI::Point &p_pos, const GUI::Size &p_size) {
		content->add_frame(p_frame, p_pos, p_size);
		frame_pass();
		return p_frame;
	}
	void move_to(const GUI::Point &p_pos, int p_mask = 0) {
		root->mouse_motion(p_pos, p_pos - mouse, p_mask);
		mouse = p_pos;
	}
	void press(int p_button = GUI::BUTTON_LEFT) { root->mouse_button(mouse, p_button, true, 0); }
	void release(int p_button = GUI::BUTTON_LEFT) { root->mouse_button(mouse, p_button, false, 0); }
	void click(const GUI::Point &p_pos, int p_button = GUI::BUTTON_LEFT) {
		move_to(p_pos);
		press(p_button);
		release(p_button);
	}
	void key_down(int p_key, bool p_repeat = false, int p_mods = 0) { root->key(0, p_key, true, p_repeat, p_mods); }
	void key_up(int p_key, int p_mods = 0) { root->key(0, p_key, false, false, p_mods); }
	// Of the frame's area, in the root window.
	GUI::Rect drawn_fills_within(const GUI::Rect &p_area, const GUI::Color &p_color) {
		GUI::Rect found;
		bool any = false;
		for (const RecordingPainter::Primitive &p : painter.fills()) {
			if (p.color.r != p_color.r || p.color.g != p_color.g || p.color.b != p_color.b || !p_area.intersects_with(p.rect))
				continue;
			found = any ? found.merge(p.rect) : p.rect;
			any = true;
		}
		return found;
	}
	void redraw() {
		painter.primitives.clear();
		root->redraw_all();
	}
};

#endif
