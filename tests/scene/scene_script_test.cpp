/*
 * Writes two Lua files to a temporary folder, runs the engine program on one of them and judges
 * the run by its exit status and printed output. The main script loads the other as the root's
 * script, so its path is filled in before writing. Counts and pixel colours gathered in the hooks
 * are printed after the main loop ends, and the test searches the output for those lines. Without
 * a display the test is skipped.
 */
#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <fstream>
#include <string>
#include <vector>

#include "drivers/sdl_display_test_support.h"

// A game script runs a scene: the engine program runs a main.lua that opens
// a 320x240 window, makes a scene main loop of its own class, a scene node
// root whose script counts its frame callbacks, and runs three frames.

namespace {

// The root's script: counts the frame callbacks it gets in the globals.
const char *const COUNTER_SCRIPT = R"(
class("SceneCounter")
function SceneCounter:_call(name, flag, step)
	if name == "scene_process" then
		_G.scene_process_calls = (_G.scene_process_calls or 0) + 1
		_G.scene_process_flags = (_G.scene_process_flags or "") .. flag .. " "
	end
end
return SceneCounter
)";

// The third iteration returns true and ends the run, hence 3 iterations and 3 process calls. The
// root's flags 9 are 1 + 8: bit 1 matches the loop's mode, and bit 8 is the phase handed to the
// callback, printed as "8 8 8 ". The pixel is read at 160,120, the centre of the window, and equal
// colours are merged, so the number of frames drawn doesn't matter.
const char *const SCENE_MAIN = R"(
local counts = { init = 0, iteration = 0 }
local pixels = {}

class("CountingSceneLoop", Lua__SceneMainLoop)

function CountingSceneLoop:init_user()
	counts.init = counts.init + 1
end

function CountingSceneLoop:iteration_user(p_time)
	counts.iteration = counts.iteration + 1
	return counts.iteration == 3
end

function CountingSceneLoop:draw_user()
	local c = Renderer:get_singleton():read_pixel(160, 120)
	table.insert(pixels, c.r .. "," .. c.g .. "," .. c.b)
end

local main = Main:create(VideoMode(320, 240))
local loop = CountingSceneLoop:new()
loop:set_process_flags(1) -- game mode
local root = SceneNode:new()
root:call("set_script", "COUNTER_PATH")
root:set_process_flags(9) -- game mode, frame phase
loop:set_scene_tree(root)
print("same root " .. tostring(loop:get_scene_tree() == root))
print("camera " .. tostring(loop:get_current_camera()))
main:set_main_loop(loop)
main:run()
print("init " .. counts.init .. " iterations " .. counts.iteration)
print("scene_process " .. tostring(scene_process_calls) .. " flags " .. tostring(scene_process_flags))
-- Frames drawn and frames run need not match one to one on a loaded machine.
local distinct = {}
for _, pixel in ipairs(pixels) do distinct[pixel] = true end
local colours = {}
for pixel in pairs(distinct) do table.insert(colours, pixel) end
print("drawn " .. tostring(#pixels >= 1) .. ", colours " .. table.concat(colours, " "))
loop:set_scene_tree(nil)
main:delete()
loop:delete()
root:delete()
)";

// Replaces the first occurrence only. The key must be in the text: otherwise find gives npos and
// the call throws out_of_range.
std::string replace(std::string p_text, const std::string &p_key, const std::string &p_value) {
	return p_text.replace(p_text.find(p_key), p_key.size(), p_value);
}

class GLSceneScript : public ::testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		// A skip in SetUp keeps the test body from running.
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLSceneScript, SceneLoopRunsTheTreeAndDrawsTheBackground) {
	std::string counter = tmp / "counter.lua";
	// The unnamed stream closes at the end of the statement, so the file is complete before the
	// engine reads it.
	std::ofstream(counter) << COUNTER_SCRIPT;
	std::string script = tmp / "main.lua";
	std::ofstream(script) << replace(SCENE_MAIN, "COUNTER_PATH", counter);
	EngineRun run = run_engine({ script }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.output;
	// Fragments are looked for one by one, so other output between them does no harm.
	for (const char *fragment : {
				 "same root true\n",
				 "camera nil\n",
				 "init 1 iterations 3\n",
				 "scene_process 3 flags 8 8 8 \n",
				 "drawn true, colours 80,80,100\n",
		 })
		EXPECT_NE(run.output.find(fragment), std::string::npos) << "missing: " << fragment << "\nin:\n"
																 << run.output;
	// A Lua error printed with its traceback fails the test even if the expected lines are all
	// there.
	EXPECT_EQ(run.output.find("stack traceback"), std::string::npos) << run.output;
}

} // namespace
