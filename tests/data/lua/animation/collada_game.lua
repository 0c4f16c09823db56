-- A game imports "door.dae" from its folder. The scene goes before a camera
-- at the origin looking along -Z, lit from the camera's side: the centre of
-- the third frame shows the red wall 5 m away. The animation, imported
-- through an Animation made by type name, plays on an animation node beside
-- the imported nodes and moves "Door" as the document keys it: hinged at
-- x = 2, rising to y = 3 at 1 s while turning 90 degrees about the up axis.

local main = Main:create()
local r = Renderer:get_singleton()
local persist = IAPI_Persist:get_singleton()
local mode = main:get_video_mode()

-- "as keyed" when p_v is within 1e-4 of (p_x, p_y, p_z), else p_v as text.
local function placed(p_v, p_x, p_y, p_z)
	if math.abs(p_v.x - p_x) <= 1e-4 and math.abs(p_v.y - p_y) <= 1e-4 and math.abs(p_v.z - p_z) <= 1e-4 then
		return "as keyed"
	end
	return string.format("(%.5f, %.5f, %.5f)", p_v.x, p_v.y, p_v.z)
end

-- "red" when red outweighs green and blue clearly, else the colour as text.
local function hue(p_color)
	if p_color == nil then
		return "no frame read"
	end
	if p_color.r > 100 and p_color.g < 20 and p_color.b < 20 then
		return "red"
	end
	return p_color.r .. "," .. p_color.g .. "," .. p_color.b
end

local root = Collada:import_scene("door.dae")
local door = root:get_node("Door")
check("the wall is a mesh", tolua.type(root:get_node("Wall")), "MeshNode")
check("the door rests on its hinge", placed(door:get("matrix/position"), 2, 0, 0), "as keyed")

local camera = CameraNode:new()
local projection = Matrix4()
projection:set_projection(60, mode.width / mode.height, 0.1, 100)
camera:set_projection_matrix(projection)
root:add_child(camera)

-- A white light shining along -Z (a light shines along the -Y of its matrix).
local light = r:create_light()
light:set_mode(Light.MODE_DIRECTIONAL)
light:set_diffuse(Color(255, 255, 255, 255))
local turn = Matrix4()
turn:rotate_x(math.pi / 2)
light:set_matrix(turn)
local index = r:get_spatial_indexer()
index:add_global_light(light)

local frames, centre = 0, nil
class("Game", Lua__SceneMainLoop)
function Game:draw_user()
	frames = frames + 1
	if frames == 3 then
		centre = r:read_pixel(mode.width / 2, mode.height / 2)
	end
end
function Game:iteration_user(p_time)
	return frames >= 3
end
local game = Game:new()
game:set_process_flags(Node.MODE_FLAG_GAME)
game:set_scene_tree(root)
camera:set_as_current()
main:set_main_loop(game)
main:run()
check("the centre has the red material's hue", hue(centre), "red")
index:remove_global_light(light)

local animation = persist:instance_type("Animation")
local path = List_Variant_()
path:push_back("door.dae")
animation:call("import", path)
check("the document's two seconds", animation:get_length(), 2)
local set = persist:instance_type("AnimationSet")
set:set("set/open", animation)
local player = persist:instance_type("AnimationNode")
player:set("animation_set", set)
root:add_child(player)

-- The game's loop, done with its frames, now steps the scene by hand.
player:play("open")
for _ = 1, 10 do
	game:iteration(0.1)
end
-- Each step applies the pose of the time it starts from, then advances.
check("the last step applied 0.9 s", placed(door:get("matrix/position"), 2, 2.7, 0), "as keyed")
player:process_apply()
check("the 1 s key", placed(door:get("matrix/position"), 2, 3, 0), "as keyed")
-- The door's free edge, one metre from the hinge along its x, has swung
-- a quarter turn about the hinge.
local edge = Vector3(1, 0, 0)
door:get_global_matrix():transform(edge)
check("turned about its hinge", placed(edge, 2, 3, -1), "as keyed")

game:set_scene_tree(nil)
root:remove_child(camera)
camera:delete()
root:delete()
animation:delete()
set:delete()
player:delete()
main:delete()
game:delete()
collectgarbage()
print("done")
