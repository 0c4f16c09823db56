// Frames per second of a 640 x 480 panel of everyday controls (100 text
// buttons, 20 sliders and 10 tab bars, default skin, built-in font) redrawn
// whole through the GUI window, PainterRenderer and the OpenGL renderer,
// against a hand-written OpenGL loop drawing the same quads with the same
// textures (captured from one GUI frame). The ratio is GUI frames per second
// over the hand-written loop's; the target is 0.5 or more. Needs an X
// display (run under scripts/with-display.sh).

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "drivers/posix/time_posix.h"
#include "gui_gl_capture.h"
#include "gui/base/window.h"
#include "gui/containers/fixed_container.h"
#include "gui/gui_render_host.h"
#include "gui/gui_timer.h"
#include "gui/widgets/button.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/tab_bar.h"

namespace {

const int WIDTH = 640, HEIGHT = 480;
const int BUTTONS = 100, SLIDERS = 20, TAB_BARS = 10;

struct Panel {
	GUICaptureWindow window;
	GUI_Timer *timer = nullptr;
	GUI::Window *root = nullptr;

	// Buttons in a 10 x 10 grid on the upper half, sliders in two columns
	// below, tab bars of three tabs along the bottom.
	void build() {
		GUI::FixedContainer *content = memnew(GUI::FixedContainer);
		root->set_root_frame(content);
		root->set_size(GUI::Size(WIDTH, HEIGHT));
		for (int i = 0; i < BUTTONS; i++)
			content->add_frame(memnew(GUI::Button("Button")), GUI::Point((i % 10) * 64, (i / 10) * 24), GUI::Size(62, 22));
		for (int i = 0; i < SLIDERS; i++) {
			GUI::HSlider *slider = memnew(GUI::HSlider);
			slider->get_range()->config(0, 100, 5 * i, 1);
			content->add_frame(slider, GUI::Point((i % 2) * 320, 244 + (i / 2) * 16), GUI::Size(316, 14));
		}
		for (int i = 0; i < TAB_BARS; i++) {
			GUI::TabBar *tabs = memnew(GUI::TabBar);
			for (const char *text : { "General", "Video", "Audio" })
				tabs->add_tab(text);
			content->add_frame(tabs, GUI::Point((i % 5) * 128, 408 + (i / 5) * 36), GUI::Size(126, 34));
		}
	}

	void draw_frame() {
		window.gl->frame_begin();
		GUIRenderHost::draw_frame(root, window.painter);
		window.gl->frame_end();
		glFinish();
	}

	bool open() {
		if (!window.open(WIDTH, HEIGHT))
			return false;
		memnew(TimePosix); // the GUI timer's clock
		timer = memnew(GUI_Timer);
		root = memnew(GUI::Window(window.painter, timer, window.skin));
		GUIRenderHost::set_frame_drawing(root);
		build();
		draw_frame(); // lays the panel out
		window.capture([this]() { draw_frame(); });
		return true;
	}
};

Panel &panel() {
	static Panel p;
	return p;
}

void BM_ControlsPanel_PainterRenderer(benchmark::State &p_state) {
	Panel &p = panel();
	if (!p.window.gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	for (auto _ : p_state)
		p.draw_frame();
	p_state.counters["quads"] = double(p.window.quads.size());
}
BENCHMARK(BM_ControlsPanel_PainterRenderer)->Unit(benchmark::kMillisecond);

void BM_ControlsPanel_HandWrittenGL(benchmark::State &p_state) {
	time_hand_written_frames(p_state, panel().window);
}
BENCHMARK(BM_ControlsPanel_HandWrittenGL)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	panel().open();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter);
	// Frames per second are inverse times: the loop's time over the GUI's.
	reporter.print_ratio("controls panel fps PainterRenderer/hand-written GL", "BM_ControlsPanel_HandWrittenGL", "BM_ControlsPanel_PainterRenderer");
	return 0;
}
