#include "engine_test.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <SDL/SDL.h>

#include "drivers/posix/time_posix.h"
#include "drivers/sdl/main_sdl.h"
#include "drivers/sdl_display_test_support.h"
#include "fileio/config_file.h"
#include "gui/base/theme_loader.h"
#include "gui/base/window.h"
#include "gui/containers/fixed_container.h"
#include "gui/containers/scroll_container.h"
#include "gui/base/widget.h"
#include "gui/widgets/button.h"
#include "gui/gui_event_translator.h"
#include "gui/gui_render_host.h"
#include "gui/gui_timer.h"
#include "gui/painter_renderer.h"
#include "main/input_event.h"
#include "os/file_test_support.h"
#include "render/recording_renderer.h"
#include "scene/main/main_loop.h"
#include "scoped_create_func.h"
#include "types/iapi/iapi_persist.h"

namespace {

// What one frame sent to the renderer: its quads, each as the box of its
// corners and the colour of its first corner, in drawing order.
struct Quad {
	float left, top, right, bottom;
	int r, g, b;
};

std::vector<Quad> quads_of(const std::vector<std::string> &p_calls) {
	std::vector<Quad> quads;
	for (const std::string &call : p_calls) {
		if (call.rfind("render_primitive 4 ", 0) != 0)
			continue;
		std::istringstream in(call.substr(19));
		Quad q = { 1e9f, 1e9f, -1e9f, -1e9f, 0, 0, 0 };
		std::string token;
		for (int corner = 0; corner < 4 && in >> token; corner++) {
			float x, y, z;
			if (sscanf(token.c_str(), "(%f,%f,%f)", &x, &y, &z) != 3)
				break;
			q.left = std::min(q.left, x);
			q.top = std::min(q.top, y);
			q.right = std::max(q.right, x);
			q.bottom = std::max(q.bottom, y);
		}
		int a;
		if (in >> token && sscanf(token.c_str(), "(%d,%d,%d,%d)", &q.r, &q.g, &q.b, &a) == 4)
			quads.push_back(q);
	}
	return quads;
}

// The colour the last quad over the pixel's centre gave it, as "r,g,b".
std::string colour_at(const std::vector<Quad> &p_quads, int p_x, int p_y) {
	std::string colour = "none";
	for (const Quad &q : p_quads) {
		if (p_x + 0.5f > q.left && p_x + 0.5f < q.right && p_y + 0.5f > q.top && p_y + 0.5f < q.bottom)
			colour = std::to_string(q.r) + "," + std::to_string(q.g) + "," + std::to_string(q.b);
	}
	return colour;
}

const int STRIPE = 40;

std::string stripe_colour(int p_row) {
	int i = p_row / STRIPE;
	return std::to_string(10 + 20 * i) + ",200," + std::to_string(250 - 20 * i);
}

// 200 x 800 of horizontal stripes 40 pixels high, each its own colour.
class Stripes : public GUI::Widget {
public:
	void draw(const GUI::Point &, const GUI::Size &p_size, const GUI::Rect &) override {
		for (int y = 0; y < p_size.y; y += STRIPE) {
			int i = y / STRIPE;
			get_painter()->draw_fill_rect(GUI::Point(0, y), GUI::Size(p_size.x, STRIPE), GUI::Color(10 + 20 * i, 200, 250 - 20 * i));
		}
	}
	Stripes() { set_minimum_size(GUI::Size(200, 800)); }
};

// A game's main loop with a GUI over its scene: every input event goes to
// the translator, the timers are polled each step, and each frame draws the
// GUI through the frame pattern. After each frame it keeps what was drawn
// and runs the test's step for that frame.
class GuiMainLoop : public MainLoop {
public:
	GUI::Window *root = nullptr;
	PainterRenderer *painter = nullptr;
	GUI_Timer *timer = nullptr;
	GUI_EventTranslator *translator = nullptr;
	RecordingRenderer *renderer = nullptr;
	std::vector<std::vector<Quad> > frames;
	std::function<void(int)> after_frame;
	int frames_left = 0;

	void event(const InputEvent &p_event) override { translator->push_event(p_event); }
	void request_quit() override {}
	void init() override {}
	void finish() override {}
	bool iteration(float) override {
		timer->poll();
		return --frames_left <= 0;
	}
	void draw() override {
		renderer->calls.clear();
		GUIRenderHost::draw_frame(root, painter);
		frames.push_back(quads_of(renderer->calls));
		if (after_frame)
			after_frame(int(frames.size()) - 1);
	}
};

void push(SDL_Event p_event) {
	ASSERT_EQ(SDL_PushEvent(&p_event), 0);
}

SDL_Event mouse_button(Uint8 p_type, Uint8 p_button, int p_x, int p_y) {
	SDL_Event event;
	std::memset(&event, 0, sizeof(event));
	event.type = p_type;
	event.button.type = p_type;
	event.button.button = p_button;
	event.button.state = p_type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
	event.button.x = Uint16(p_x);
	event.button.y = Uint16(p_y);
	return event;
}

SDL_Event mouse_motion(int p_x, int p_y) {
	SDL_Event event;
	std::memset(&event, 0, sizeof(event));
	event.type = SDL_MOUSEMOTION;
	event.motion.type = SDL_MOUSEMOTION;
	event.motion.x = Uint16(p_x);
	event.motion.y = Uint16(p_y);
	return event;
}

Renderer *create_recording_renderer() {
	return memnew(RecordingRenderer);
}

// The platform driver on the shared X display, drawing into a recording
// renderer, with a themed GUI: a blue root, and at (100, 50) a 200 x 160
// scroll container over the stripes.
class GLGuiFrame : public EngineTest {
protected:
	TempDir themes;
	TimePosix *own_time = nullptr;
	IAPI_Persist *own_persist = nullptr;
	ScopedCreateFunc<Renderer> recording{ create_recording_renderer };
	Main *driver = nullptr;
	PainterRenderer *painter = nullptr;
	GUI::Skin skin;
	GUI_Timer *timer = nullptr;
	GUI::Window *root = nullptr;
	GUI::ScrollContainer *scroll = nullptr;
	GuiMainLoop loop;

	void SetUp() override {
		EngineTest::SetUp();
		if (!have_display())
			GTEST_SKIP() << "no X display";
		init_sdl_once();
		ASSERT_TRUE(init_sdl_video()) << SDL_GetError();
		if (!Time::get_singleton())
			own_time = memnew(TimePosix);
		if (!IAPI_Persist::get_singleton()) {
			own_persist = memnew(IAPI_Persist);
			take_reports(); // without a platform mutex the manager runs unlocked
		}
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
		Main_SDL::make_default();
		driver = Main::create();
		ASSERT_TRUE(driver);
		drain_sdl_events();
		build_gui();
	}
	void build_gui() {
		painter = memnew(PainterRenderer);
		painter->set_screen_size(GUI::Size(640, 480));
		timer = memnew(GUI_Timer);
		root = memnew(GUI::Window(painter, timer, &skin));
		GUIRenderHost::set_frame_drawing(root);
		GUI::FixedContainer *content = memnew(GUI::FixedContainer);
		root->set_root_frame(content);
		root->set_size(GUI::Size(640, 480));
		scroll = memnew(GUI::ScrollContainer);
		content->add_frame(scroll, GUI::Point(100, 50), GUI::Size(200, 160));
		scroll->set_frame(memnew(Stripes));
		loop.root = root;
		loop.painter = painter;
		loop.timer = timer;
		loop.translator = memnew(GUI_EventTranslator(root));
		loop.renderer = static_cast<RecordingRenderer *>(Renderer::get_singleton());
	}
	void apply_theme() {
		mkdir((themes / "blue").c_str(), 0700);
		write_text(themes / "blue/skin.cfg",
				"[stylebox]\nname = bg\nmode = flat\nflat_margin = 0\ncolor_center = 0,0,255\ndraw_center = true\n"
				"name = bare\n"
				"[stylebox_list]\nROOT_CONTAINER = bg\nCONTAINER = bare\n");
		FileAccess *file = FileAccess::create();
		ConfigFile config(file);
		GUI::ThemeLoader loader(&config, root);
		loader.set_theme_path(String::from_utf8(themes.get().c_str()));
		loader.open("blue");
		memdelete(file);
	}
	void TearDown() override {
		if (loop.translator)
			memdelete(loop.translator);
		if (root)
			memdelete(root);
		if (timer)
			memdelete(timer);
		if (painter)
			memdelete(painter);
		if (driver)
			memdelete(driver);
		drain_sdl_events();
		if (own_persist)
			memdelete(own_persist);
		if (own_time)
			memdelete(own_time);
		EngineTest::TearDown();
	}
};

TEST_F(GLGuiFrame, ThemedScrollingGuiFollowsPushedEvents) {
	apply_theme();
	const int row = 70; // of the stripes, shown at y 50 + 70
	loop.after_frame = [](int p_frame) {
		if (p_frame == 0) {
			push(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELDOWN, 150, 100));
			push(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_WHEELDOWN, 150, 100));
		} else if (p_frame == 1) {
			push(mouse_motion(300, 300));
		}
	};
	loop.frames_left = 3;
	driver->set_main_loop(&loop);
	driver->run();

	ASSERT_EQ(loop.frames.size(), 3u);
	const std::vector<Quad> &first = loop.frames[0];
	EXPECT_EQ(colour_at(first, 20, 400), "0,0,255"); // the theme's root background
	EXPECT_EQ(colour_at(first, 250, 50 + row), stripe_colour(row));
	EXPECT_EQ(colour_at(first, 250, 49), "0,0,255"); // clipped to the container
	const int page_eighth = 160 / 8;
	EXPECT_EQ(colour_at(loop.frames[1], 250, 50 + row), stripe_colour(row + page_eighth));
	EXPECT_EQ(colour_at(loop.frames[1], 250, 50 + 20), stripe_colour(40)); // row 20 + 20
	ASSERT_FALSE(loop.frames[2].empty());
	const Quad &cursor = loop.frames[2].back();
	EXPECT_EQ(cursor.left, 300);
	EXPECT_EQ(cursor.top, 300);
	EXPECT_EQ(scroll->get_v_range()->get(), page_eighth);
}

// Pushed mouse events reach a default-skinned button: it lights up under
// the pointer, looks pressed while held and fires once, on the release.
TEST_F(GLGuiFrame, ButtonFollowsPushedMouseEvents) {
	GUI::Container *content = root->get_root_frame();
	content->remove(scroll);
	memdelete(scroll);
	GUI::Button *button = memnew(GUI::Button);
	static_cast<GUI::FixedContainer *>(content)->add_frame(button, GUI::Point(100, 100), GUI::Size(80, 30));
	struct Counter : SignalTarget {
		int presses = 0;
		void pressed() { presses++; }
	} counter;
	Method pressed;
	pressed.set(&counter, &Counter::pressed);
	button->pressed_signal.connect(pressed);
	std::vector<int> presses_seen;
	loop.after_frame = [&](int p_frame) {
		presses_seen.push_back(counter.presses);
		if (p_frame == 0)
			push(mouse_motion(170, 125)); // the cursor, drawn from there down and right, leaves the centre clear
		else if (p_frame == 1)
			push(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 170, 125));
		else if (p_frame == 2)
			push(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 170, 125));
	};
	loop.frames_left = 4;
	driver->set_main_loop(&loop);
	driver->run();

	ASSERT_EQ(loop.frames.size(), 4u);
	EXPECT_EQ(colour_at(loop.frames[0], 140, 115), "150,150,150");
	EXPECT_EQ(colour_at(loop.frames[1], 140, 115), "190,190,190");
	EXPECT_EQ(colour_at(loop.frames[2], 140, 115), "110,110,110");
	EXPECT_EQ(colour_at(loop.frames[3], 140, 115), "190,190,190");
	EXPECT_EQ(presses_seen, (std::vector<int>{ 0, 0, 0, 1 }));
}

} // namespace
