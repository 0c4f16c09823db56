/*
 * Runs Lua programs in the engine and judges them only by their exit status and printed text. Each
 * test writes one of the script constants to main.lua in its own temporary directory, hands that
 * path to run_engine and searches the captured output for what the script printed. Pixels
 * therefore arrive as decimal text, and the print formats in the scripts must change together with
 * the expected strings.
 */
#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <fstream>
#include <string>

#include "drivers/sdl_display_test_support.h"

// A game script draws with the renderer: the engine program runs a main.lua
// whose Lua main loop draws a red unshaded sphere on blue in its first
// frame and a green quad of immediate points in its second, reading pixels
// back before each swap. It also tries to make a second renderer and to
// delete the one the driver draws with.

namespace {

// The loop ends itself: draw() raises frames before drawing, so frame 1 is the scene with the
// sphere and frame 2 the quad, then iteration() answers true and a further draw() returns at once.
// The quad reaches 1 unit from the origin, while a 60 degree view from 3 units away reaches 3 *
// tan(30) or about 1.7, so the centre pixel is covered and pixel (2, 2) keeps the clear colour.
const char *const DRAW_MAIN = R"(
local main = Main:create(VideoMode(320, 240))
local r = Renderer:get_singleton()
print("second renderer " .. tostring(Renderer:create()))
r:delete()
print("renderer kept " .. tostring(Renderer:get_singleton() ~= nil))

local sphere = r:make_sphere(16, 16, 1)
local red = r:create_material()
red:set("color/diffuse", Color(255, 0, 0, 255))
red:set("flags/shaded", false)
sphere:get_surface(0):set_material(red)
local flat = r:create_material()
flat:set("flags/shaded", false)

local function begin_view(in_scene)
	r:frame_begin()
	r:render_clear(Renderer.CLEAR_COLOR_DEPTH, Color(0, 0, 255, 255))
	local projection = Matrix4()
	projection:set_projection(60, 4 / 3, 0.1, 100)
	r:render_set_matrix(Renderer.MATRIX_PROJECTION, projection)
	local camera = Matrix4()
	camera:set_translation(Vector3(0, 0, 3))
	r:render_set_matrix(Renderer.MATRIX_CAMERA, camera)
	if in_scene then r:render_scene_begin() end
	r:render_set_matrix(Renderer.MATRIX_WORLD, Matrix4())
end

local function finish_view(name, in_scene)
	if in_scene then r:render_scene_end() end
	r:frame_end()
	local centre, corner = r:read_pixel(160, 120), r:read_pixel(2, 2)
	print(name .. " centre " .. centre.r .. "," .. centre.g .. "," .. centre.b
		.. " corner " .. corner.r .. "," .. corner.g .. "," .. corner.b)
end

local green = Color(0, 255, 0, 255)
local frames = 0
class("DrawLoop", Lua__MainLoop)
function DrawLoop:init() end
function DrawLoop:event(event) end
function DrawLoop:request_quit() end
function DrawLoop:finish() end
function DrawLoop:iteration(step) return frames >= 2 end
-- The sphere in a scene; the quad, clockwise as seen (the front face),
-- as immediate points of the frame.
function DrawLoop:draw()
	if frames == 2 then return end
	frames = frames + 1
	local in_scene = frames == 1
	begin_view(in_scene)
	if in_scene then
		r:render_mesh(sphere)
		finish_view("sphere", in_scene)
	else
		r:render_primitive_set_material(flat)
		r:render_primitive(4, { Vector3(-1, 1, 0), Vector3(1, 1, 0), Vector3(1, -1, 0), Vector3(-1, -1, 0) },
			nil, nil, { green, green, green, green })
		finish_view("quad", in_scene)
	end
end

local loop = DrawLoop:new()
main:set_main_loop(loop)
main:run()
print("frames " .. frames)
main:delete()
loop:delete()
)";

// One recorded frame: the test cube, its surfaces given an unshaded red
// material, drawn inside a scene block on the scene loop's clear colour.
const char *const CUBE_MAIN = R"(
local main = Main:create(VideoMode(320, 240))
local r = Renderer:get_singleton()
local red = r:create_material()
red:set("color/diffuse", Color(255, 0, 0, 255))
red:set("flags/shaded", false)
local projection = Matrix4()
projection:set_projection(60, 4 / 3, 0.1, 100)
local camera = Matrix4()
camera:set_translation(Vector3(0, 0, 3))
r:frame_begin()
r:render_clear(Renderer.CLEAR_COLOR_DEPTH, Color(80, 80, 100, 255))
r:render_set_matrix(Renderer.MATRIX_PROJECTION, projection)
r:render_set_matrix(Renderer.MATRIX_CAMERA, camera)
r:render_scene_begin()
r:render_set_matrix(Renderer.MATRIX_WORLD, Matrix4())
local cube = r:get_test_cube()
for i = 0, cube:get_surface_count() - 1 do cube:get_surface(i):set_material(red) end
r:render_mesh(cube)
r:render_scene_end()
r:frame_end()
local centre, corner = r:read_pixel(160, 120), r:read_pixel(2, 2)
print("centre " .. centre.r .. "," .. centre.g .. "," .. centre.b .. " corner " .. corner.r .. "," .. corner.g .. "," .. corner.b)
main:delete()
)";

class GLRenderScript : public ::testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		// Skipping in SetUp also keeps the test body from running, so no engine is started without
		// a display.
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLRenderScript, ALuaLoopDrawsASphereAndAQuadAndKeepsItsRenderer) {
	std::string script = tmp / "main.lua";
	// The unnamed stream is destroyed at the end of this statement, which flushes and closes the
	// file before the engine reads it.
	std::ofstream(script) << DRAW_MAIN;
	EngineRun run = run_engine({ script }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	// Each fragment is searched for on its own, so their order in the output is not checked. The
	// two conditions are the engine's refusals of Renderer:create() and r:delete(); the line after
	// each shows what the script saw afterwards.
	for (const char *fragment : {
				 "Condition ' singleton ' failed. returned: 0\n",
				 "second renderer nil\n",
				 "Condition ' engine_owned_and_lent ' failed.\n",
				 "renderer kept true\n",
				 "sphere centre 255,0,0 corner 0,0,255\n",
				 "quad centre 0,255,0 corner 0,0,255\n",
				 "frames 2\n",
		 })
		EXPECT_NE(run.output.find(fragment), std::string::npos) << "missing: " << fragment << "\nin:\n"
																 << run.output;
	// A refusal is a report and a nil result, not a Lua error, so the script must run through
	// without a traceback.
	EXPECT_EQ(run.output.find("stack traceback"), std::string::npos) << run.output;
}

TEST_F(GLRenderScript, ARecordedFrameShowsTheRedTestCubeOnTheClearColour) {
	std::string script = tmp / "main.lua";
	std::ofstream(script) << CUBE_MAIN;
	EngineRun run = run_engine({ script }, tmp.get());
	// A failed run shows both of its streams here, since a script that stops early would otherwise
	// only look like a missing line below.
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	EXPECT_NE(run.output.find("centre 255,0,0 corner 80,80,100\n"), std::string::npos) << run.output;
	// Nothing in this script should be refused, so one error marker anywhere in the output fails
	// the test even when the pixels are right.
	EXPECT_EQ(run.output.find("***ERROR***"), std::string::npos) << run.output;
}

} // namespace
