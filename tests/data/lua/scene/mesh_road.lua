-- A game drawing a red sphere through its scene: a script scene main loop
-- run by Main:run, a current camera at (0,0,3) and mesh nodes. Each frame's
-- draw_user reads the frame just drawn, then sets up the next step.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

local function check(p_name, p_passed, p_got)
	if p_passed then
		print("ok " .. p_name)
	else
		print("FAIL " .. p_name .. ": " .. p_got)
	end
end

local function text(p_color)
	return p_color.r .. "," .. p_color.g .. "," .. p_color.b
end

local function near(p_color, p_r, p_g, p_b)
	return math.abs(p_color.r - p_r) <= 2 and math.abs(p_color.g - p_g) <= 2 and math.abs(p_color.b - p_b) <= 2
end

local main = Main:create()
local r = Renderer:get_singleton()
local index = r:get_spatial_indexer()
local mode = main:get_video_mode()

local sphere = r:make_sphere(16, 16, 1)
local red = r:create_material()
red:set("color/diffuse", Color(255, 0, 0, 255))
red:set("flags/shaded", false)
local shaded = r:create_material()
shaded:set("color/diffuse", Color(255, 0, 0, 255))
sphere:get_surface(0):set_material(red)

local root = SceneNode:new()
local camera = CameraNode:new()
local projection = Matrix4()
projection:set_projection(60, 4 / 3, 0.1, 100)
camera:set_projection_matrix(projection)
local place = Matrix4()
place:set_translation(Vector3(0, 0, 3))
camera:set_global_matrix(place)
root:add_child(camera)
local ball = MeshNode:new()
ball:set_mesh(sphere)
root:add_child(ball)
-- A plain node to move the ball along with.
local holder = DummyNode:new()
root:add_child(holder)

-- A white directional light shining along -Z, from the camera's side onto
-- the sphere: a light shines along the -Y of its matrix.
local light = r:create_light()
light:set_mode(Light.MODE_DIRECTIONAL)
light:set_diffuse(Color(255, 255, 255, 255))
local turn = Matrix4()
turn:rotate_x(math.pi / 2)
light:set_matrix(turn)

class("ScriptMesh", Lua__MeshNode)
class("ScriptList", Lua__PrimitiveListNode)
local script_mesh, script_list
local unlit_red

local function replace_ball(p_node)
	root:remove_child(ball)
	ball = p_node
	root:add_child(ball)
end

-- Each step: what to change before its frame, and what its frame must show.
local steps = {
	{ name = "visible", read = function(c, k)
		check("visible centre red", near(c, 255, 0, 0), text(c))
		check("corner clear colour", near(k, 80, 80, 100), text(k))
	end },
	{ name = "hidden", setup = function() ball:set_visible(false) end, read = function(c)
		check("hidden shows the clear colour", near(c, 80, 80, 100), text(c))
	end },
	{ name = "behind", setup = function()
		ball:set_visible(true)
		local behind = Matrix4()
		behind:set_translation(Vector3(0, 0, 6))
		ball:set_global_matrix(behind)
	end, read = function(c)
		check("behind the camera shows the clear colour", near(c, 80, 80, 100), text(c))
	end },
	{ name = "parent aside", setup = function()
		ball:set_global_matrix(Matrix4())
		root:remove_child(ball)
		holder:add_child(ball)
		local aside = Matrix4()
		aside:set_translation(Vector3(100, 0, 0))
		holder:set_global_matrix(aside)
	end, read = function(c)
		check("a parent moved aside takes the node along", near(c, 80, 80, 100), text(c))
	end },
	{ name = "parent back", setup = function() holder:set_global_matrix(Matrix4()) end, read = function(c)
		check("the parent back in place brings it back", near(c, 255, 0, 0), text(c))
	end },
	{ name = "out of the tree", setup = function() holder:remove_child(ball) end, read = function(c)
		check("out of the tree shows the clear colour", near(c, 80, 80, 100), text(c))
	end },
	{ name = "unlit", setup = function()
		root:add_child(ball)
		ball:set_global_matrix(Matrix4())
		sphere:get_surface(0):set_material(shaded)
	end, read = function(c)
		unlit_red = c.r
	end },
	{ name = "lit", setup = function() index:add_global_light(light) end, read = function(c)
		check("the light adds red", c.r > unlit_red, c.r .. " after " .. unlit_red)
		check("the light is white", math.abs(c.g - c.b) <= 2, text(c))
	end },
	{ name = "script mesh", setup = function()
		index:remove_global_light(light)
		sphere:get_surface(0):set_material(red)
		script_mesh = ScriptMesh:new()
		script_mesh:set_mesh(sphere)
		replace_ball(script_mesh)
	end, read = function(c)
		check("a script mesh node without draw draws its mesh", near(c, 255, 0, 0), text(c))
	end },
	{ name = "script list", setup = function()
		script_list = ScriptList:new()
		script_list:set_material(red)
		local quad = PrimitiveListNode.Primitive()
		quad.points = 4
		-- Clockwise as the camera sees it: the engine's front faces.
		quad.vertices[0] = Vector3(-1, -1, 0)
		quad.vertices[1] = Vector3(-1, 1, 0)
		quad.vertices[2] = Vector3(1, 1, 0)
		quad.vertices[3] = Vector3(1, -1, 0)
		quad.use_colors = true
		for i = 0, 3 do
			quad.colors[i] = Color(255, 0, 0, 255)
		end
		script_list:add_primitive(quad)
		replace_ball(script_list)
	end, read = function(c)
		check("a script primitive list without draw draws its primitives", near(c, 255, 0, 0), text(c))
	end },
}

local step = 1
local frames = 0
class("Game", Lua__SceneMainLoop)
function Game:draw_user()
	frames = frames + 1
	if step > #steps then
		return
	end
	steps[step].read(r:read_pixel(mode.width / 2, mode.height / 2), r:read_pixel(2, 2))
	step = step + 1
	if steps[step] and steps[step].setup then
		steps[step].setup()
	end
end
function Game:iteration_user(p_time)
	return step > #steps or frames > 500
end

local game = Game:new()
game:set_process_flags(Node.MODE_FLAG_GAME)
game:set_scene_tree(root)
camera:set_as_current()
main:set_main_loop(game)
main:run()
check("every step drawn", step > #steps, step)

game:set_scene_tree(nil)
main:delete()
game:delete()
root:delete()
camera:delete()
holder:delete()
ball:delete()
if script_mesh ~= ball then
	script_mesh:delete()
end
print("done")
