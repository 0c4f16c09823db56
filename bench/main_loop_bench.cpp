// Frames per second of the platform driver's frame loop driving an empty
// main loop written in Lua (a class derived from MainLoop through the class
// library, every callback overridden and doing nothing) against an empty
// main loop written in C++. Neither draws; both frames include the event
// poll and the buffer swap, so the ratio shows what the Lua overrides cost
// per frame. Needs an X display (run under scripts/with-display.sh).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <SDL/SDL.h>

#include "bench_support.h"
#include "drivers/opengl/renderer_gl14.h"
#include "drivers/posix/time_posix.h"
#include "drivers/sdl/main_sdl.h"
#include "lua/bindings/bindings.h"
#include "lua/lua_values.h"
#include "scene/main/main_loop.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int FRAMES_PER_RUN = 200;

class EmptyLoop : public MainLoop {
public:
	int frames_left = 0;

	void event(const InputEvent &p_event) override {}
	void request_quit() override {}
	void init() override {}
	bool iteration(float p_time) override { return --frames_left <= 0; }
	void draw() override {}
	void finish() override {}
};

const char *const LUA_EMPTY_LOOP = R"(
class("EmptyLuaLoop", Lua__MainLoop)
function EmptyLuaLoop:event(p_event) end
function EmptyLuaLoop:request_quit() end
function EmptyLuaLoop:init() end
function EmptyLuaLoop:iteration(p_time)
	self.frames_left = self.frames_left - 1
	return self.frames_left <= 0
end
function EmptyLuaLoop:draw() end
function EmptyLuaLoop:finish() end
lua_loop = EmptyLuaLoop:new()
)";

// Runs FRAMES_PER_RUN frames of p_loop per iteration on a fresh driver;
// p_reset readies the loop for the next run.
template <class Reset>
void run_frames(benchmark::State &p_state, MainLoop *p_loop, Reset p_reset) {
	Main *driver = Main::create();
	if (!driver) {
		p_state.SkipWithError("no window");
		return;
	}
	driver->set_main_loop(p_loop);
	for (auto _ : p_state) {
		p_reset();
		driver->run();
	}
	p_state.SetItemsProcessed(p_state.iterations() * FRAMES_PER_RUN);
	memdelete(driver);
}

void BM_MainLoop_Cpp(benchmark::State &p_state) {
	EmptyLoop loop;
	run_frames(p_state, &loop, [&loop]() { loop.frames_left = FRAMES_PER_RUN; });
}
BENCHMARK(BM_MainLoop_Cpp)->Unit(benchmark::kMillisecond);

void BM_MainLoop_Lua(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	bindings_open(L);
	if (luaL_dostring(L, LUA_EMPTY_LOOP) != 0) {
		p_state.SkipWithError(lua_tostring(L, -1));
		lua_close(L);
		return;
	}
	lua_getglobal(L, "lua_loop");
	MainLoop *loop = static_cast<MainLoop *>(tolua_tousertype(L, -1, nullptr));
	lua_pop(L, 1);
	auto reset = [L]() {
		lua_getglobal(L, "lua_loop");
		lua_pushinteger(L, FRAMES_PER_RUN);
		lua_setfield(L, -2, "frames_left");
		lua_pop(L, 1);
	};
	run_frames(p_state, loop, reset);
	lua_close(L);
}
BENCHMARK(BM_MainLoop_Lua)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	const char *display = std::getenv("DISPLAY");
	if (!display || !*display) {
		printf("main_loop_bench: no X display; run it under scripts/with-display.sh\n");
		return 0;
	}
	bench_install_pools();
	SDL_Init(SDL_INIT_NOPARACHUTE);
	memnew(TimePosix);
	memnew(IAPI_Persist);
	Renderer_GL14::make_default();
	Main_SDL::make_default();

	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter, true);
	double cpp = reporter.time("BM_MainLoop_Cpp");
	double lua = reporter.time("BM_MainLoop_Lua");
	if (cpp > 0)
		printf("frames per second, C++ main loop: %.0f\n", FRAMES_PER_RUN * 1000.0 / cpp);
	if (lua > 0)
		printf("frames per second, Lua main loop: %.0f\n", FRAMES_PER_RUN * 1000.0 / lua);
	reporter.print_ratio("Lua main loop frame time/C++ main loop", "BM_MainLoop_Lua", "BM_MainLoop_Cpp");
	return 0;
}
