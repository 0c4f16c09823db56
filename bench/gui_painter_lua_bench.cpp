// Quads per second of 10,000 filled 8x8 rectangles a frame drawn by a Lua
// script through PainterRenderer and the OpenGL renderer, against a
// hand-written OpenGL loop drawing the same quads (captured from the
// script's frame once). Both sides draw the same number of quads a frame,
// so the ratio is the loop's frame time over the script's; the target is
// 0.5 or more. Needs an X display (run under scripts/with-display.sh).

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "gui_gl_capture.h"
#include "lua/lua_object_boxes.h"
#include "lua_bench_state.h"

namespace {

const int WIDTH = 640, HEIGHT = 480;
const int RECTS = 10000;

// The script keeps its rectangles' places, as a GUI keeps its layout, and
// draws them all each frame; they tile the screen and wrap round.
const char *const SCRIPT = R"(
local places, size, colour = {}, GUI.Point(8, 8), GUI.Color(255, 128, 0)
for i = 0, RECTS - 1 do
	places[i + 1] = GUI.Point((i % 80) * 8, (math.floor(i / 80) % 60) * 8)
end
function draw_rects(p_painter)
	for i = 1, RECTS do
		p_painter:draw_fill_rect(places[i], size, colour)
	end
end
)";

struct Scene {
	GUICaptureWindow window;
	lua_State *L = nullptr;

	bool open() {
		if (!window.open(WIDTH, HEIGHT))
			return false;
		window.painter->reset_local_rect_stack();
		L = bench_lua_state();
		bench_set_number(L, "RECTS", RECTS);
		bench_run_lua(L, SCRIPT);
		window.capture([this]() { draw_frame(); });
		return true;
	}

	void draw_frame() {
		lua_push_object(L, window.painter, "PainterRenderer");
		bench_call_with_top(L, "draw_rects");
	}
};

Scene &scene() {
	static Scene s;
	return s;
}

void BM_FilledRects_LuaPainterRenderer(benchmark::State &p_state) {
	Scene &s = scene();
	time_painter_frames(p_state, s.window, [&s] { s.draw_frame(); });
}
BENCHMARK(BM_FilledRects_LuaPainterRenderer)->Unit(benchmark::kMillisecond);

void BM_FilledRects_HandWrittenGL(benchmark::State &p_state) {
	time_hand_written_frames(p_state, scene().window);
}
BENCHMARK(BM_FilledRects_HandWrittenGL)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	scene().open();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter);
	// Quads per second are inverse frame times: the loop's time over the script's.
	reporter.print_ratio("10,000 8x8 filled rectangles a frame, quads per second Lua through PainterRenderer/hand-written GL (target 0.5 or more)",
			"BM_FilledRects_HandWrittenGL", "BM_FilledRects_LuaPainterRenderer");
	return 0;
}
