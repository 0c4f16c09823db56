#ifndef GUI_TREE_TEST_SUPPORT_H
#define GUI_TREE_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "engine_test.h"
#include "gui/base/container.h"
#include "gui/base/painter.h"
#include "gui/base/widget.h"
#include "gui/base/window.h"
#include "gui/containers/fixed_container.h"
#include "gui/gui_timer.h"
#include "gui/painter_test_support.h"
#include "gui/recording_painter.h"
#include "os/memory.h"
#include "os/time.h"

// A clock the test moves by hand; it is the Time singleton while it lives.
class FakeClock : public Time {
public:
	Uint64 now_usec = 5000000;
	void delay_usec(Uint32 p_usec) override { now_usec += p_usec; }
	Uint64 get_ticks_usec() override { return now_usec; }
	void advance_ms(Uint64 p_ms) { now_usec += p_ms * 1000; }
};

// A leaf that logs what reaches it as "<name>:<event>" (with the local
// position for mouse events) and runs an optional hook on each press.
class Probe : public GUI::Widget {
public:
	std::string name;
	std::vector<std::string> *log;
	std::function<void(Probe *)> on_press;
	bool consume_keys = false;

	void note(const std::string &p_event) {
		if (log)
			log->push_back(name + ":" + p_event);
	}
	static std::string at(const GUI::Point &p_pos) {
		return "(" + std::to_string(p_pos.x) + "," + std::to_string(p_pos.y) + ")";
	}

	void mouse_button(const GUI::Point &p_pos, int p_button, bool p_pressed, int) override {
		note(std::string(p_pressed ? "press" : "release") + std::to_string(p_button) + at(p_pos));
		if (p_pressed && on_press)
			on_press(this);
	}
	void mouse_motion(const GUI::Point &p_pos, const GUI::Point &, int) override { note("motion" + at(p_pos)); }
	void mouse_enter() override { note("enter"); }
	void mouse_leave() override { note("leave"); }
	void focus_enter() override { note("focus_enter"); }
	void focus_leave() override { note("focus_leave"); }
	bool key(unsigned int, unsigned int p_scan_code, bool p_pressed, bool, int) override {
		if (p_pressed)
			note("key" + std::to_string(p_scan_code));
		return consume_keys;
	}
	void draw(const GUI::Point &p_pos, const GUI::Size &, const GUI::Rect &) override { note("draw" + at(p_pos)); }

	Probe(const std::string &p_name, std::vector<std::string> *p_log, const GUI::Size &p_minimum = GUI::Size(10, 10)) :
			name(p_name), log(p_log) {
		set_minimum_size(p_minimum);
	}
};

// Also keeps the screen rectangles it was told about.
class TreePainter : public RecordingPainter {
public:
	std::vector<GUI::Rect> screen_updates;
	void update_screen_rect(const GUI::Rect &p_rect) override { screen_updates.push_back(p_rect); }
};

// A container that logs the mouse buttons bubbling up to it.
class LoggingBox : public GUI::FixedContainer {
public:
	std::string name;
	std::vector<std::string> *log;
	void mouse_button(const GUI::Point &p_pos, int p_button, bool p_pressed, int) override {
		log->push_back(name + ":" + (p_pressed ? "press" : "release") + std::to_string(p_button) + Probe::at(p_pos));
	}
	LoggingBox(const std::string &p_name, std::vector<std::string> *p_log) :
			name(p_name), log(p_log) {}
};

// A root window on a recording painter, a default skin whose
// containers have no background margins, font 0 of height 10 (ascent 8)
// with 6-pixel letters, and the GUI timer on a fake clock.
class GuiTreeTest : public EngineTest {
protected:
	FakeClock clock;
	TreePainter painter;
	GUI::Skin skin;
	GUI_Timer *timer = nullptr;
	GUI::Window *root = nullptr;
	std::vector<std::string> log;

	void SetUp() override {
		EngineTest::SetUp();
		skin.set_stylebox(GUI::SB_ROOT_CONTAINER, GUI::StyleBox());
		skin.set_stylebox(GUI::SB_CONTAINER, GUI::StyleBox());
		skin.set_stylebox(GUI::SB_POPUP_BG, GUI::StyleBox());
		int font = painter.create_font(10, 8);
		int glyphs = painter.add_bitmap(GUI::Size(6, 10), GUI::Color(255));
		for (char c = 'a'; c <= 'z'; c++)
			painter.font_add_char(font, c, glyphs, rect(0, 0, 6, 10), 0);
		timer = memnew(GUI_Timer);
		root = memnew(GUI::Window(&painter, timer, &skin));
	}
	void TearDown() override {
		if (root)
			memdelete(root);
		memdelete(timer);
		EngineTest::TearDown();
	}

	// Gives p_window p_frame as root frame and the size p_size.
	static void set_content(GUI::Window *p_window, GUI::Container *p_frame, const GUI::Size &p_size) {
		p_window->set_root_frame(p_frame);
		p_window->set_size(p_size);
	}
	void frame_pass() { root->check_for_updates(); }
	// Moves the fake clock and polls the timer service.
	void pass_ms(int p_ms) {
		clock.advance_ms(p_ms);
		timer->poll();
	}
	std::vector<std::string> take_log() {
		std::vector<std::string> taken;
		taken.swap(log);
		return taken;
	}
};

#endif
