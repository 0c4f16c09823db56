// Frames per second of one GUI frame (500 default buttons and 5,000 glyphs
// of the built-in font) drawn through PainterRenderer and the OpenGL
// renderer, against a hand-written OpenGL loop drawing the same quads with
// the same textures (captured from the painter once). The ratio is painter
// frames per second over the hand-written loop's; the target is 0.5 or
// more. Needs an X display (run under scripts/with-display.sh).
//
// Until the renderer replays primitives, Renderer_GL14 draws nothing for
// them, so the painter's side measures only its own work and the renderer's
// bookkeeping; the ratio means the whole road once replay is in.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "gui_gl_capture.h"

namespace {

const int WIDTH = 640, HEIGHT = 480;
const int BOXES = 500, GLYPHS = 5000;

struct Scene {
	GUICaptureWindow window;
	String line; // 50 glyphs

	bool open() {
		if (!window.open(WIDTH, HEIGHT))
			return false;
		window.painter->reset_local_rect_stack();
		for (int i = 0; i < 50; i++)
			line += CharType('A' + i % 26);
		window.capture([this]() { draw_gui(); });
		return true;
	}

	void draw_gui() {
		const GUI::StyleBox &button = window.skin->get_stylebox(GUI::SB_BUTTON_NORMAL);
		for (int i = 0; i < BOXES; i++)
			window.painter->draw_stylebox(button, GUI::Point((i % 20) * 32, (i / 20) * 19), GUI::Size(30, 18));
		for (int i = 0; i < GLYPHS / 50; i++)
			window.painter->draw_text(0, GUI::Point(2, 13 + (i % 30) * 16), line, GUI::Color(0), -1);
	}
};

Scene &scene() {
	static Scene s;
	return s;
}

void BM_GUIFrame_PainterRenderer(benchmark::State &p_state) {
	Scene &s = scene();
	time_painter_frames(p_state, s.window, [&s] { s.draw_gui(); });
}
BENCHMARK(BM_GUIFrame_PainterRenderer)->Unit(benchmark::kMillisecond);

// Immediate-mode quads in display pixels, as a renderer would draw them.
void BM_GUIFrame_HandWrittenGL(benchmark::State &p_state) {
	time_hand_written_frames(p_state, scene().window);
}
BENCHMARK(BM_GUIFrame_HandWrittenGL)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	scene().open();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter);
	// Frames per second are inverse times: the loop's time over the painter's.
	reporter.print_ratio("GUI frame fps PainterRenderer/hand-written GL", "BM_GUIFrame_HandWrittenGL", "BM_GUIFrame_PainterRenderer");
	return 0;
}
