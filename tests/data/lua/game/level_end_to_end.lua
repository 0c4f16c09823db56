-- A game that plays a level: a scene main loop, a camera, a box theme and a
-- 3 x 3 level saved to a file and loaded back under a level renderer. The
-- camera looks straight down at the level's centre, first from near, then
-- from 60 units up (past the 40 units where bundles take over); a sphere
-- dropped on a corner cell comes to rest on the box. Run as a game folder's
-- main.lua; the folder holds the floor LOD atlas, warm in tile 5. Prints its
-- findings, one per line. Runs after box_pack.lua, which gives the pack.

local Z = Zennavold
local main = Main:create()
local renderer = Renderer:get_singleton()

-- The box theme: the renderer's test cube painted flat green, and a box
-- volume spanning -1..1 about the cell's floor.
local data = Z.MapData()
data:add_content_pack(box_pack)
local green = renderer:create_material()
green:set("color/diffuse", Color(0, 255, 0, 255))
green:set("flags/shaded", false)
local cube = renderer:get_test_cube()
cube:get_surface(0):set_material(green)
local theme = Z.FloorThemeModel()
theme.floor_type = Z.TYPE_BOX
theme.model = cube
theme.volume = ConvexPolygonVolume(Vector3(1, 1, 1))
theme.lod_texture_index = 5
local box = data:add_floor(theme)

-- Floor height and cell size 2, one floor of 3 x 3 box cells.
local built = Z.Map(2, 2, 1, 3, 3)
local cell = Z.Cell()
cell.floor_theme = box
for c = 0, 2 do
	for r = 0, 2 do
		built:set_cell(0, c, r, cell)
	end
end
local file = arg[0] .. "/level.bin" -- arg[0] is the game folder
print("saved " .. built:serialize_to_file(file))
built:delete()
local level = Z.Map()
print("loaded " .. level:load_from_file(file))

local root = SceneNode:new()
local view = Z.MapRender:new(level, data)
root:add_child(view)
local camera = CameraNode:new()
local projection = Matrix4()
projection:set_projection(20, 4 / 3, 0.1, 200)
camera:set_projection_matrix(projection)
root:add_child(camera)
local function look_down_from(p_height)
	camera:set_global_matrix(Matrix4():set_lookat(Vector3(3, p_height, 3), Vector3(3, 0, 3), Vector3(0, 0, -1)))
end

local ball = RigidBodyNode:new()
ball:set_volume(SphereVolume:new(0.5))
root:add_child(ball)
ball:get_rigid_body():set_transform(Matrix4():load_translate(1, 6, 1))

-- The centre pixel as the level's colours tell it apart.
local function class_of(p_colour)
	if p_colour.g > 200 and p_colour.r < 40 then
		return "model"
	elseif p_colour.r > 2 * p_colour.b and p_colour.r > p_colour.g then
		return "atlas tile"
	elseif p_colour.r == 80 and p_colour.g == 80 and p_colour.b == 100 then
		return "clear colour"
	end
	return string.format("other %d,%d,%d", p_colour.r, p_colour.g, p_colour.b)
end

-- Three frames from near, three from far; each view's last frame counts.
class("LevelGame", Lua__SceneMainLoop)
local frames, seen = 0, {}
function LevelGame:iteration_user(p_time)
	frames = frames + 1
	look_down_from(frames < 3 and 10 or 60)
	return frames >= 6
end
function LevelGame:draw_user()
	local mode = main:get_video_mode()
	seen[frames < 3 and "near" or "far"] = class_of(renderer:read_pixel(mode.width / 2, mode.height / 2))
end
local loop = LevelGame:new()
loop:set_process_flags(Node.MODE_FLAG_GAME)
loop:set_scene_tree(root)
camera:set_as_current()
look_down_from(10)

-- Three seconds of the loop's world in fixed steps let the sphere settle
-- before the window runs.
for i = 1, 180 do
	loop:get_physics():process(1 / 60)
end
print(string.format("sphere rests at %.2f", ball:get_rigid_body():get_transform():get_translation().y))
print("get_map is the level " .. tostring(HelpersC:get_map() == level))

main:set_main_loop(loop)
main:run()
print("centre from near: " .. tostring(seen.near))
print("centre from far: " .. tostring(seen.far))

loop:set_scene_tree(nil)
main:delete()
loop:delete()
root:delete()
view:delete()
camera:delete()
ball:delete()
level:delete()
box_pack:delete()
box_scene:delete()
print("done")
