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

#include <vector>

#include <SDL/SDL.h>

#include "bench_support.h"
#include "gui_gl_capture.h"
#include "gui/base/skin.h"
#include "gui/painter_renderer.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int WIDTH = 640, HEIGHT = 480;
const int BOXES = 500, GLYPHS = 5000;

struct Scene {
	CapturingGL *gl = nullptr;
	PainterRenderer *painter = nullptr;
	GUI::Skin *skin = nullptr;
	String line; // 50 glyphs
	std::vector<CapturingGL::Quad> quads; // one frame, as the painter sends it

	bool open() {
		if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 || !SDL_SetVideoMode(WIDTH, HEIGHT, 0, SDL_OPENGL))
			return false;
		memnew(IAPI_Persist);
		CapturingGL::make_default();
		gl = static_cast<CapturingGL *>(Renderer::create());
		if (!gl)
			return false;
		painter = memnew(PainterRenderer);
		painter->set_screen_size(GUI::Size(WIDTH, HEIGHT));
		painter->reset_local_rect_stack();
		skin = memnew(GUI::Skin);
		for (int i = 0; i < 50; i++)
			line += CharType('A' + i % 26);
		gl->capturing = true;
		draw_gui();
		gl->capturing = false;
		quads.swap(gl->quads);
		return true;
	}

	void draw_gui() {
		const GUI::StyleBox &button = skin->get_stylebox(GUI::SB_BUTTON_NORMAL);
		for (int i = 0; i < BOXES; i++)
			painter->draw_stylebox(button, GUI::Point((i % 20) * 32, (i / 20) * 19), GUI::Size(30, 18));
		for (int i = 0; i < GLYPHS / 50; i++)
			painter->draw_text(0, GUI::Point(2, 13 + (i % 30) * 16), line, GUI::Color(0), -1);
	}
};

Scene &scene() {
	static Scene s;
	return s;
}

void BM_GUIFrame_PainterRenderer(benchmark::State &p_state) {
	Scene &s = scene();
	if (!s.gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	for (auto _ : p_state) {
		s.gl->frame_begin();
		s.draw_gui();
		s.gl->frame_end();
		glFinish();
	}
}
BENCHMARK(BM_GUIFrame_PainterRenderer)->Unit(benchmark::kMillisecond);

// Immediate-mode quads in display pixels, as a renderer would draw them.
void BM_GUIFrame_HandWrittenGL(benchmark::State &p_state) {
	Scene &s = scene();
	if (!s.gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	const std::vector<CapturingGL::Quad> &quads = s.quads;
	hand_written_gl_setup(WIDTH, HEIGHT);
	for (auto _ : p_state)
		hand_written_gl_frame(quads);
	p_state.counters["quads"] = double(quads.size());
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
