/*
 * Runs short Lua snippets and compares what they evaluate to, as text, to check how numbers, nil,
 * defaults and overloads cross between scripts and the renderer classes. The tests on the first
 * fixture start from the script and reach the engine through the global r, while the Lua-written
 * classes are called as Class.method(object) to go from the engine back into the script. Values
 * pass from one snippet to the next through Lua globals, so the steps inside a test depend on
 * their order. Reports raised on purpose are compared first and emptied with take_reports
 * afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fileio/image_loader_png.h"
#include "fileio/png_test_support.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_test_support.h"
#include "os/file_test_support.h"
#include "render/recording_renderer.h"

// The renderer and its resources as scripts see them, without a window: the
// resources come from a recording renderer (the GL driver's classes kept in
// memory), and a renderer written in Lua stands in for the engine's where
// the script side of the wrapper is under test.

namespace {

class RenderBindings : public LuaTest {
protected:
	// Held by pointer so that TearDown can remove the renderer at a chosen moment, before the base
	// fixture's own TearDown, and not only when the fixture object is destroyed.
	std::unique_ptr<RecordingRenderer::Install> renderer;

	void SetUp() override {
		LuaTest::SetUp();
		renderer = std::make_unique<RecordingRenderer::Install>();
		ASSERT_EQ(run("r = Renderer:get_singleton()"), "");
	}

	void TearDown() override {
		// The script's reference is dropped and collected while the recording renderer is still
		// installed; resetting the renderer first would leave r referring to an object that is
		// gone.
		ASSERT_EQ(run("r = nil"), "");
		collect();
		renderer.reset();
		LuaTest::TearDown();
	}

	// Returns the live list, not a copy, so a test can clear it between calls and then see only
	// what the next call recorded.
	std::vector<std::string> &recorded() { return renderer->get()->calls; }

	bool has_report(const std::string &p_message) {
		for (const std::string &message : report_messages())
			if (message == p_message)
				return true;
		return false;
	}
};

TEST_F(RenderBindings, TextureNumbersArriveAsTheEngineTakesThem) {
	ASSERT_EQ(run("t = r:create_texture()"), "");
	// Fractions are cut off, not rounded: 64.9 is held as 64 and 3.7 as format 3. Flags left out
	// read back as 22, and -1 wraps round to 4294967295, the largest unsigned 32-bit value.
	EXPECT_EQ(eval("t:create(64.9, 64.9, 3.7)"), "0");
	EXPECT_EQ(eval("t:get_width() .. ' ' .. t:get_height() .. ' ' .. t:get_format() .. ' ' .. t:get_flags()"), "64 64 3 22");
	EXPECT_EQ(eval("t:create(8, 8, Image.FORMAT_RGBA, -1)"), "0");
	EXPECT_EQ(eval("string.format('%.0f', t:get_flags())"), "4294967295");
	EXPECT_EQ(eval("t:has_alpha()"), "true");
	ASSERT_EQ(run("t:delete()"), "");
}

TEST_F(RenderBindings, PastedPixelsCopyBackByteForByte) {
	// The third component, x + 7 * y, is different for each of the 15 pixels because x stays below
	// 7, so a shifted or swapped pixel counts as differing. The last pixel (4, 2) is Color(200,
	// 180, 18, 251). Width and height differ too, so exchanging them would show in the size.
	ASSERT_EQ(run(R"(
		image = Image(5, 3, Image.FORMAT_RGBA)
		for y = 0, 2 do
			for x = 0, 4 do image:put_pixel(x, y, Color(x * 50, y * 90, x + 7 * y, 255 - x)) end
		end
		t = r:create_texture()
		t:create(5, 3, Image.FORMAT_RGBA)
		pasted = t:paste_area(0, 0, image)
		out = Image()
		copied = t:copy_area(0, 0, 5, 3, out, true)
		differing = 0
		for y = 0, 2 do
			for x = 0, 4 do
				if out:get_pixel(x, y):to_32() ~= image:get_pixel(x, y):to_32() then differing = differing + 1 end
			end
		end)"),
			"");
	EXPECT_EQ(eval("pasted .. ' ' .. copied .. ' ' .. out:get_format() .. ' ' .. out:get_width() .. 'x' .. out:get_height()"), "0 0 3 5x3");
	EXPECT_EQ(eval("differing"), "0");
	// The colon call passes t itself as argument #1, which makes the nil image argument #6
	// although it is the fifth one written.
	EXPECT_NE(eval("t:copy_area(0, 0, 5, 3, nil)").find("argument #6 is 'nil'; 'value' expected."), std::string::npos);
}

TEST_F(RenderBindings, LoadingAFileOrItsBytesGivesTheSamePixels) {
	// The loader is registered by address, so it is static and outlives the test, and the flag
	// keeps a repeated run in the same process from adding it twice.
	static ImageLoader_PNG png_loader;
	static bool registered = false;
	if (!registered)
		ImageLoader::add_image_format_loader(&png_loader);
	registered = true;
	TempDir tmp;
	FileAccessPosix::set_as_default();
	PngShape shape = { 3, 2, PNG_COLOR_TYPE_RGB, 8, false };
	PngBytes file = encode_png(shape, png_pattern(shape));
	write_bytes(tmp / "pattern.png", Bytes(file.begin(), file.end()));
	lua_pushstring(L, (tmp / "pattern.png").c_str());
	lua_setglobal(L, "path");
	lua_pushstring(L, (tmp / "missing.png").c_str());
	lua_setglobal(L, "missing");
	// The same file is loaded once by its path and once from bytes that Lua reads and pushes one
	// at a time into a DVector_Uint8_. Each texture is copied back into an image and flattened to
	// a comma-separated string, so a single comparison covers all the pixels read.
	ASSERT_EQ(run(R"(
		local function pixels(texture)
			local image = Image()
			texture:copy_area(0, 0, 0, 0, image, false)
			local text = {}
			for y = 0, image:get_height() - 1 do
				for x = 0, image:get_width() - 1 do table.insert(text, image:get_pixel(x, y):to_32()) end
			end
			return table.concat(text, ",")
		end
		from_path = r:create_texture()
		path_error = from_path:load(path)
		local f = io.open(path, "rb")
		local s = f:read("*a")
		f:close()
		local bytes = DVector_Uint8_()
		for i = 1, #s do bytes:push_back(s:byte(i)) end
		from_bytes = r:create_texture()
		bytes_error = from_bytes:load(bytes)
		same = pixels(from_path) == pixels(from_bytes)
		path_pixels = pixels(from_path)
		placeholder = r:create_texture()
		missing_error = placeholder:load(missing))"),
			"");
	EXPECT_EQ(eval("path_error .. ' ' .. bytes_error .. ' ' .. tostring(same)"), "0 0 true");
	// The "/" binds before the "+", so the path is joined first and then put after "3x2 ".
	EXPECT_EQ(eval("from_path:get_width() .. 'x' .. from_path:get_height() .. ' ' .. from_path:get_file()"), "3x2 " + tmp / "pattern.png");
	EXPECT_EQ(eval("missing_error"), std::to_string(ERR_FILE_CANT_OPEN)); // the loader's error
	// A failed load does not leave the texture without a size: it returns the error and reads as
	// 8x8 afterwards.
	EXPECT_EQ(eval("placeholder:get_width() .. 'x' .. placeholder:get_height()"), "8x8");
	EXPECT_TRUE(has_report("Condition ' err != OK ' failed. returned: err"));
	// A table is neither a path nor a byte vector, and the error comes from the form that takes a
	// string.
	EXPECT_NE(eval("placeholder:load({})").find("error in function 'load'.\n     argument #2 is 'table'; 'string' expected."), std::string::npos);
	take_reports();
}

TEST_F(RenderBindings, SurfaceCreateKeepsTheLowEightBitsOfItsCustomFormat) {
	// The custom format is the last argument, and create returns what it kept of it. 300 is 256 +
	// 44 and so keeps 44, -1 has all eight low bits set and gives 255, and 2.9 loses its fraction
	// first.
	const struct {
		const char *given;
		const char *held;
	} cases[] = { { "300", "44" }, { "-1", "255" }, { "2.9", "2" } };
	for (const auto &c : cases)
		EXPECT_EQ(eval(std::string("r:create_surface():create(Surface.PRIMITIVE_TRIANGLES, Surface.FORMAT_ARRAY_VERTEX, 0, 3, -1, ") + c.given + ")"), c.held) << c.given;
	// Counting the surface as #1, the three numbers fill #2 to #4, so the missing array length is
	// reported as #5.
	std::string short_call = eval("r:create_surface():create(4, 1, 0)");
	EXPECT_NE(short_call.find("error in function 'create'.\n     argument #5"), std::string::npos) << short_call;
	EXPECT_NE(short_call.find("'number' expected."), std::string::npos) << short_call;
	ASSERT_EQ(run("s = r:create_surface() s:create(Surface.PRIMITIVE_LINES, Surface.FORMAT_ARRAY_VERTEX, 0, 2)"), "");
	EXPECT_EQ(eval("s:get_primitive_type() .. ' ' .. s:get_format() .. ' ' .. s:get_array_len()"), "1 1 2");
	// Without a custom format the same call returns 0.
	EXPECT_EQ(eval("r:create_surface():create(4, 1, 0, 3)"), "0");
}

TEST_F(RenderBindings, SurfaceArraysOfTheRightSizeReadBackAndOthersAreRefused) {
	// Scripts cannot spell a typed array yet: the engine hands the Variants.
	DVector<double> reals;
	for (int i = 0; i < 9; i++)
		reals.push_back(i * 0.5);
	// Three vertices of three coordinates need nine reals, here 0 to 4 in steps of 0.5. The short
	// array has six, enough for two vertices only.
	Variant right;
	right.set_real_array(reals);
	reals.resize(6);
	Variant short_array;
	short_array.set_real_array(reals);
	lua_push_copy(L, right, "Variant");
	lua_setglobal(L, "right");
	lua_push_copy(L, short_array, "Variant");
	lua_setglobal(L, "short_array");
	ASSERT_EQ(run(R"(
		s = r:create_surface()
		s:create(Surface.PRIMITIVE_TRIANGLES, Surface.FORMAT_ARRAY_VERTEX, 0, 3)
		given = { 1, 2 }
		returned = s:set_array(Surface.ARRAY_VERTEX, given)
		s:set_array(Surface.ARRAY_VERTEX, right)
		read = s:get_array(Surface.ARRAY_VERTEX)
		s:set_array(Surface.ARRAY_VERTEX, short_array)
		after_short = s:get_array(Surface.ARRAY_VERTEX))"),
			"");
	// The value comes back as converted, a new value and not the table given.
	EXPECT_EQ(eval("tolua.type(returned) .. ' ' .. tostring(returned ~= given)"), "Variant true");
	// Both reads must give the nine original values: a refused array leaves the stored one as it
	// was, so after_short equals read.
	for (const char *name : { "read", "after_short" }) {
		lua_getglobal(L, name);
		Variant read = lua_to_variant(L, -1);
		lua_pop(L, 1);
		ASSERT_EQ(read.get_type(), Variant::REAL_ARRAY) << name;
		DVector<double> values = read.get_real_array();
		ASSERT_EQ(values.size(), 9) << name;
		for (int i = 0; i < 9; i++)
			EXPECT_EQ(values.get(i), i * 0.5) << name << " " << i;
	}
	// The table (a Variant array) and the short array, each refused.
	EXPECT_EQ(reports().size(), 2u);
	take_reports();
	EXPECT_EQ(eval("s:set_array(Surface.ARRAY_VERTEX)"), "error: test:1: error in function 'set_array'.\n     argument #3 is '[no object]'; 'Variant' expected.\n");
}

TEST_F(RenderBindings, MeshFacesComeFromTriangleSurfacesOnly) {
	ASSERT_EQ(run(R"(
		sphere = r:make_sphere(2, 3)
		lines = r:create_surface()
		lines:create(Surface.PRIMITIVE_LINES, Surface.FORMAT_ARRAY_VERTEX, 0, 2)
		sphere:add_surface(lines)
		faces = sphere:get_faces()
		lines_only = r:create_mesh()
		lines_only:add_surface(lines))"),
			"");
	EXPECT_EQ(eval("sphere:get_surface_count()"), "2");
	// 6 * (lats + 1) * (lons + 1) - 6 vertices make the sphere's triangles.
	EXPECT_EQ(eval("#faces"), "22");
	EXPECT_EQ(eval("tolua.type(faces[1])"), "Face3");
	EXPECT_EQ(eval("#lines_only:get_faces()"), "0");
	EXPECT_EQ(eval("lines_only:get_surface(5)"), "nil");
	take_reports();
}

// render_mesh has three forms, tried in a chosen order; whatever the order,
// each call reaches the form its arguments fit, and a call no form takes
// is answered by the one-argument form's check.
TEST_F(RenderBindings, EachRenderMeshCallReachesTheFormItsArgumentsFit) {
	ASSERT_EQ(run("m, sk, mat = r:make_sphere(2, 3), r:create_skeleton(), r:create_material()"), "");
	struct Case {
		const char *call;
		const char *recorded;
		const char *results;
	};
	// The recorded number is 1 when a mesh is given and 0 for nil. The results column counts
	// return values through select('#'), which also tells the forms apart: only the call with a
	// material returns three values, the others none.
	const Case cases[] = {
		{ "r:render_mesh(m)", "render_mesh 1", "0" },
		{ "r:render_mesh(m, nil)", "render_mesh 1", "0" },
		{ "r:render_mesh(m, sk)", "render_mesh 1 skeleton", "0" },
		{ "r:render_mesh(m, sk, mat)", "render_mesh 1 skeleton material", "3" },
		{ "r:render_mesh(nil)", "render_mesh 0", "0" },
	};
	for (const Case &c : cases) {
		recorded().clear();
		EXPECT_EQ(eval(std::string("select('#', ") + c.call + ")"), c.results) << c.call;
		EXPECT_EQ(recorded(), std::vector<std::string>{ c.recorded }) << c.call;
	}
	// The one-argument form expects nothing after the mesh, which is argument #2, so it complains
	// about #3 even when that is a valid skeleton. Calling with a dot instead of a colon puts the
	// mesh in the renderer's place, #1.
	const std::pair<const char *, const char *> refused[] = {
		{ "r:render_mesh(m, sk, mat, 4)", "argument #3 is 'Skeleton'; '[no object]' expected." },
		{ "r:render_mesh(m, 5)", "argument #3 is 'number'; '[no object]' expected." },
		{ "r.render_mesh(m)", "argument #1 is 'Mesh'; 'Renderer' expected." },
	};
	recorded().clear();
	for (const auto &call : refused) {
		std::string error = eval(call.first);
		EXPECT_NE(error.find("error in function 'render_mesh'"), std::string::npos) << call.first << ": " << error;
		EXPECT_NE(error.find(call.second), std::string::npos) << call.first << ": " << error;
	}
	// Refusal happens before the renderer is reached, so nothing may have been recorded.
	EXPECT_TRUE(recorded().empty());
	take_reports();
}

TEST_F(RenderBindings, SkeletonAndLightValuesPassAsTheEngineTakesThem) {
	ASSERT_EQ(run(R"(
		sk = r:create_skeleton()
		sk:create(3)
		m = Matrix4()
		m:set_translation(Vector3(4, 5, 6))
		sk:set_bone_matrix(1, m)
		sk:create(0)
		sk:create(4096)
		bone = sk:get_bone_matrix(1.9)
		light = r:create_light()
		light:set_cast_shadows(true)
		light:set_cast_shadows(nil)
		light:set_mode(Light.MODE_POINT + 0.9))"),
			"");
	// The count from create(3) survives the two refused calls: 0 is too small, and 4096 is one
	// above the limit 0xFFF, 4095. Reading bone 1.9 gives the matrix set on bone 1.
	EXPECT_EQ(eval("sk:get_bone_count()"), "3");
	EXPECT_EQ(eval("bone:get_translation().x .. ' ' .. bone:get_translation().z"), "4 6");
	EXPECT_EQ(report_messages(), (std::vector<std::string>{
										 "Condition ' p_bone_count<=0 || p_bone_count >0xFFF ' failed.",
										 "Condition ' p_bone_count<=0 || p_bone_count >0xFFF ' failed.",
								 }));
	take_reports();
	// The nil passed last counts as false and overrides the true set before it; the fraction added
	// to the mode is cut off.
	EXPECT_EQ(eval("light:get_cast_shadows()"), "false");
	EXPECT_EQ(eval("light:get_mode()"), "2");
	// Nil and an object of the wrong class fail with different messages: nil is told that a value
	// is expected, the Vector3 which type is.
	EXPECT_NE(eval("light:set_matrix(nil)").find("argument #2 is 'nil'; 'value' expected."), std::string::npos);
	EXPECT_NE(eval("light:set_matrix(Vector3())").find("'const Matrix4' expected."), std::string::npos);
}

// Resources written in Lua: the engine's calls reach the script's methods.
const char *const LUA_TEXTURE = R"(
class("ScriptTexture", Lua__Texture)
function ScriptTexture:get_height() return self.height end
function ScriptTexture:has_alpha() return 0 end
)";

TEST_F(RenderBindings, ALuaTextureAnswersWithConvertedResults) {
	ASSERT_EQ(run(LUA_TEXTURE), "");
	ASSERT_EQ(run("tex = ScriptTexture:new()"), "");
	// Texture.m(tex) is the engine's call: through the wrapper to the script.
	EXPECT_EQ(eval("Texture.get_width(tex)"), "error: test:1: pure-virtual method Texture::get_width not implemented.");
	// What the script returns is converted to a whole number: the string '12' becomes 12, nil
	// becomes 0, and 7.9 is cut to 7.
	const struct {
		const char *height;
		const char *read;
	} heights[] = { { "'12'", "12" }, { "nil", "0" }, { "7.9", "7" } };
	for (const auto &h : heights) {
		ASSERT_EQ(run(std::string("tex.height = ") + h.height), "");
		EXPECT_EQ(eval("Texture.get_height(tex)"), h.read) << h.height;
	}
	// The script returns 0, which is true in Lua, where only nil and false count as false.
	EXPECT_EQ(eval("Texture.has_alpha(tex)"), "true");
	ASSERT_EQ(run("tex:delete()"), "");
}

// A renderer written in Lua that records what reaches it.
const char *const LUA_RENDERER = R"(
calls = {}
local function record(text) table.insert(calls, text) end
class("RecordSurface", Lua__Surface)
function RecordSurface:create(primitive, format) record("surface create " .. primitive .. " " .. format) end
function RecordSurface:set_array(index) record("surface set_array " .. index) end
class("RecordMesh", Lua__Mesh)
function RecordMesh:add_surface(surface) record("mesh add_surface") end
class("ScriptRenderer", Lua__Renderer)
function ScriptRenderer:create_surface() record("create_surface") return RecordSurface:new() end
function ScriptRenderer:create_mesh() record("create_mesh") return RecordMesh:new() end
function ScriptRenderer:get_viewport(x, y, w, h) record("viewport " .. x .. y .. w .. h) return 9, 9, 9, 9 end
function ScriptRenderer:render_clear(flags, color, depth) record("clear " .. flags .. " " .. color.b .. " " .. depth) end
function ScriptRenderer:render_set_lights(lights, count) record("lights " .. type(lights) .. " " .. count) end
function ScriptRenderer:render_get_matrix(mode) return nil end
function ScriptRenderer:render_lock() record("lock") end
function ScriptRenderer:render_unlock() record("unlock") end
)";

class ScriptRendererBindings : public LuaTest {
protected:
	void SetUp() override {
		LuaTest::SetUp();
		// Creating the script renderer makes it the singleton, so none may be installed
		// beforehand. TearDown checks that deleting it clears the singleton again, which the next
		// test's SetUp relies on.
		ASSERT_EQ(Renderer::get_singleton(), nullptr);
		ASSERT_EQ(run(LUA_RENDERER), "");
		ASSERT_EQ(run("sr = ScriptRenderer:new()"), "");
	}

	void TearDown() override {
		EXPECT_EQ(run("sr:delete() sr = nil"), "");
		EXPECT_EQ(Renderer::get_singleton(), nullptr);
		LuaTest::TearDown();
	}

	std::string calls() { return eval("table.concat(calls, '; ')"); }
	// Replacing the table is enough, because the script's record function looks up the global
	// calls each time it runs.
	void clear_calls() { ASSERT_EQ(run("calls = {}"), ""); }
};

TEST_F(ScriptRendererBindings, TheScriptRendererIsTheSingletonAndBuildsSpheresFromItsResources) {
	EXPECT_EQ(eval("Renderer:get_singleton() ~= nil"), "true");
	EXPECT_EQ(eval("sr:make_sphere(8, 8) ~= nil"), "true");
	// The script defines no make_sphere, so the engine's own builds the sphere by calling the
	// script's create methods. Format 5 is 1 + 4, bits 0 and 2, and those are the indices of the
	// two arrays set afterwards.
	EXPECT_EQ(calls(), "create_surface; surface create 4 5; surface set_array 0; surface set_array 2; create_mesh; mesh add_surface");
}

TEST_F(ScriptRendererBindings, MissingMethodsRaiseAndDefinedOnesConvert) {
	// Renderer.m(sr) is the engine's call: through the wrapper to the script.
	EXPECT_EQ(eval("Renderer.frame_begin(sr)"), "error: test:1: pure-virtual method Renderer::frame_begin not implemented.");
	// The script returns four nines, yet the caller gets its own arguments back: the results of
	// the script's get_viewport are not used.
	EXPECT_EQ(eval("select('#', Renderer.get_viewport(sr, 1, 2, 3, 4)) .. ' ' .. table.concat({ Renderer.get_viewport(sr, 1, 2, 3, 4) }, ',')"), "4 1,2,3,4");
	// The script returns nil here, and the caller receives an identity matrix in its place.
	EXPECT_EQ(eval("Renderer.render_get_matrix(sr, Renderer.MATRIX_CAMERA):is_identity()"), "true");
	clear_calls();
	ASSERT_EQ(run("Renderer.render_clear(sr, Renderer.CLEAR_COLOR_DEPTH) Renderer.render_clear(sr, 1, Color(1, 2, 3, 4), 0.5)"), "");
	// The first call leaves colour and depth out, and the script receives the defaults, a blue of
	// 0 and a depth of 1. In the second, blue is the 3 of Color(1, 2, 3, 4).
	EXPECT_EQ(calls(), "clear 3 0 1; clear 1 3 0.5");
	std::string wrong = eval("Renderer.render_clear(sr, 3, 7)");
	EXPECT_NE(wrong.find("error in function 'render_clear'.\n     argument #3 is 'number'; '[no object]' expected."), std::string::npos) << wrong;
}

TEST_F(ScriptRendererBindings, LightCountsAreClampedToTheLightsGiven) {
	ASSERT_EQ(run("class('ScriptLight', Lua__Light) lamp = ScriptLight:new()"), "");
	clear_calls();
	// One light is given but five are claimed, so the script sees a count of 1 and a report is
	// made.
	EXPECT_EQ(eval("Renderer.render_set_lights(sr, lamp, 5) == lamp"), "true");
	EXPECT_EQ(report_messages(), std::vector<std::string>{ "Light count above the lights given: clamped to them." });
	take_reports();
	// Without a light the count reaches the script as 0, even when 2 is asked for, and the lights
	// argument is still a userdata, not nil.
	EXPECT_EQ(eval("Renderer.render_set_lights(sr)"), "nil");
	EXPECT_EQ(eval("Renderer.render_set_lights(sr, nil, 2)"), "nil");
	take_reports();
	EXPECT_EQ(calls(), "lights userdata 1; lights userdata 0; lights userdata 0");
	ASSERT_EQ(run("lamp:delete()"), "");
}

TEST_F(ScriptRendererBindings, ARenderLockHoldsTheLockUntilItGoes) {
	// Leaving the block does not release the lock, since Lua runs no destructor at the end of a
	// scope; the unlock comes only when the object is collected. An object made with new is
	// released at once by delete.
	ASSERT_EQ(run("do local held = RenderLock() end"), "");
	EXPECT_EQ(calls(), "lock");
	collect();
	EXPECT_EQ(calls(), "lock; unlock");
	ASSERT_EQ(run("held = RenderLock:new() held:delete()"), "");
	EXPECT_EQ(calls(), "lock; unlock; lock; unlock");
}

// Uses the plain fixture, which installs no renderer. Construction and deletion each look for one,
// so the same report is expected twice.
TEST_F(LuaTest, ARenderLockWithoutARendererReportsAndDoesNothing) {
	ASSERT_EQ(Renderer::get_singleton(), nullptr);
	ASSERT_EQ(run("RenderLock:new():delete()"), "");
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' !renderer ' failed.", "Condition ' !renderer ' failed." }));
	take_reports();
}

} // namespace
