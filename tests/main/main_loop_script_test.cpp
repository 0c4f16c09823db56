#include "engine_test.h"
#include "os/file_test_support.h"
#include "main/engine_run_support.h"

#include <fstream>
#include <string>
#include <vector>

#include "drivers/sdl_display_test_support.h"
#include "test_paths.h"

// Scripts that drive the engine: the engine program runs a main.lua that
// opens the window through Main, installs a main loop written in Lua and
// runs it; the bundled example game does the same.

namespace {

// A Lua main loop that counts the calls it gets, clears each frame to
// (64, 128, 192), reads back the middle pixel of what it drew and asks to
// stop on the third frame. Events (the window system sends some) and quit
// requests are taken and ignored.
const char *const COUNTING_LOOP = R"(
local counts = { init = 0, iteration = 0, draw = 0, finish = 0 }
local pixels = {}

class("CountingLoop", Lua__MainLoop)

function CountingLoop:event(p_event)
end

function CountingLoop:request_quit()
end

function CountingLoop:init()
	counts.init = counts.init + 1
end

function CountingLoop:iteration(p_time)
	counts.iteration = counts.iteration + 1
	return counts.iteration == 3
end

function CountingLoop:draw()
	counts.draw = counts.draw + 1
	local renderer = Renderer:get_singleton()
	renderer:frame_begin()
	renderer:render_clear(Renderer.CLEAR_COLOR_DEPTH, Color(64, 128, 192, 255), 1.0)
	renderer:frame_end()
	local c = renderer:read_pixel(320, 240)
	table.insert(pixels, c.r .. "," .. c.g .. "," .. c.b .. "," .. c.a)
end

function CountingLoop:finish()
	counts.finish = counts.finish + 1
end

local main = Main:create()
local loop = CountingLoop:new()
main:set_main_loop(loop)
main:run()
local mode = main:get_video_mode()
print("calls " .. counts.init .. " " .. counts.iteration .. " " .. counts.draw .. " " .. counts.finish)
print("mode " .. mode.width .. "x" .. mode.height .. " fullscreen " .. tostring(mode.fullscreen) ..
		" resizable " .. tostring(mode.resizable))
print("pixels " .. table.concat(pixels, " "))
main:delete()
loop:delete()
)";

class GLMainLoopScript : public ::testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}

	void expect_fragments(const EngineRun &p_run, const std::vector<std::string> &p_fragments) {
		for (const std::string &fragment : p_fragments)
			EXPECT_NE(p_run.output.find(fragment), std::string::npos) << "missing: " << fragment << "\nin:\n"
																	   << p_run.output;
	}
};

TEST_F(GLMainLoopScript, LuaMainLoopDrivesTheFrames) {
	std::string script = tmp / "main.lua";
	std::ofstream(script) << COUNTING_LOOP;
	EngineRun run = run_engine({ script }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.output;
	expect_fragments(run, {
								  "calls 1 3 3 1\n",
								  "mode 640x480 fullscreen false resizable true\n",
								  "pixels 64,128,192,255 64,128,192,255 64,128,192,255\n",
						  });
	EXPECT_EQ(run.output.find("stack traceback"), std::string::npos) << run.output;
}

// The bundled example, as scripts/run-example.sh runs it, limited to a few
// frames so that it ends by itself.
TEST_F(GLMainLoopScript, BundledDemoRunsHeadlessForSomeFrames) {
	EngineRun run = run_engine({ test_data_path("/../../examples/demo"), "--frames", "5" }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.output;
	expect_fragments(run, {
								  "Engine demo: a lit 3D scene where balls fall onto a textured floor.\n",
								  "space drops another ball, Escape or q quits.\n",
								  "Demo ends after 5 frames (",
						  });
	EXPECT_EQ(run.output.find("stack traceback"), std::string::npos) << run.output;
	// A clean start reports nothing: the demo's greeting comes first.
	EXPECT_EQ(run.output.rfind("Engine demo: ", 0), 0u) << run.output;
	EXPECT_EQ(run.output.find("***ERROR***"), std::string::npos) << run.output;
	EXPECT_EQ(run.errors.find("***ERROR***"), std::string::npos) << run.errors;
}

} // namespace
