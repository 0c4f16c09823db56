-- Volumes written in Lua: a whole sphere on Lua__Volume, and overrides of
-- a concrete volume's methods, reached from Lua and through the engine.
local folder = string.match(arg[0], "^(.*/)")
dofile(folder .. "check.lua")
dofile(folder .. "script_ball.lua")

local identity = Matrix4()

local ball = LuaBall:new()
ball.radius = 2
local min, max = Volume.project_range(ball, Vector3(1, 0, 0), identity, 0, 0)
check("script range min", min, -2)
check("script range max", max, 2)
local p = Vector3()
local count, points = Volume.get_support(ball, Vector3(0, 1, 0), identity, p, 0, 32)
check("script support count", count, 1)
check_vector("script support point", p, 0, 2, 0)
check_vector("script support table", points[1], 0, 2, 0)
check("script type", Volume.get_volume_type(ball), 0)

-- The script sphere on a body dropped onto a plane by the scene main loop
-- comes to rest one radius above the floor.
local world_ball = LuaBall:new()
world_ball.radius = 0.75
local loop = SceneMainLoop:new()
local root = SceneNode:new()
local floor = CollisionNode:new()
floor:set_volume(PlaneVolume:new())
root:add_child(floor)
local dropped = RigidBodyNode:new()
dropped:set_volume(world_ball)
root:add_child(dropped)
dropped:get_rigid_body():set_transform(Matrix4():load_translate(0, 4, 0))
loop:set_scene_tree(root)
loop:set_process_flags(Node.MODE_FLAG_GAME)
for i = 1, 180 do
	loop:iteration(1 / 60)
end
local rest = dropped:get_rigid_body():get_transform():get_translation().y
check("script ball rests a radius above the floor", math.abs(rest - 0.75) < 0.03, true)
check("script ball at rest", dropped:get_rigid_body():get_linear_velocity():length() < 0.1, true)
loop:set_scene_tree(nil)
loop:delete()
root:delete()

-- A table of points after the count; the count is clamped to them.
function LuaBall:get_support(p_direction, p_transform, p_point, p_count, p_max)
	return 5, { Vector3(1, 0, 0), Vector3(2, 0, 0) }
end
count, points = Volume.get_support(ball, Vector3(0, 1, 0), identity, nil, 0, 32)
check("script support clamped to points given", count, 2)
check_vector("script support second point", points[2], 2, 0, 0)
count = Volume.get_support(ball, Vector3(0, 1, 0), identity, nil, 0, 1)
check("script support clamped to max", count, 1)

-- Pure methods the script does not define.
class("Incomplete", Lua__Volume)
local incomplete = Incomplete:new()
check_error("missing get_volume_type", error_of(Volume.get_volume_type, incomplete),
	"pure-virtual method Volume::get_volume_type not implemented.")
check_error("missing get_center", error_of(Volume.get_center, incomplete, identity),
	"pure-virtual method Volume::get_center not implemented.")
check("Volume__is_concave", incomplete:Volume__is_concave(), false)
function Incomplete:is_concave()
	return true
end
check("script is_concave", Volume.is_concave(incomplete), true)
check("Volume__is_concave ignores the script", incomplete:Volume__is_concave(), false)

-- Overrides of a concrete volume.
class("Seven", Lua__SphereVolume)
function Seven:get_volume_type()
	return 7
end
local seven = Seven:new(1)
check("override type", SphereVolume.get_volume_type(seven), 7)
check("own type", seven:SphereVolume__get_volume_type(), 0)
function Seven:project_range(p_axis, p_transform, p_min, p_max)
	local min, max = self:SphereVolume__project_range(p_axis, p_transform, p_min, p_max)
	return min * 2, max * 2
end
min, max = SphereVolume.project_range(seven, Vector3(1, 0, 0), identity, 0, 0)
check("override range through the own method", max, 2)
check("own support", (seven:SphereVolume__get_support(Vector3(1, 0, 0), identity, nil, 0, 1)), 1)
check("own set returns the value", seven:SphereVolume__set("radius", 4), 4)

-- Without a Lua intersect_segment a plane or convex wrapper is its class.
class("LuaPlane", Lua__PlaneVolume)
local lua_plane = LuaPlane:new()
local point, normal = Vector3(), Vector3()
check("plane wrapper segment", lua_plane:intersect_segment(identity, Vector3(0, 5, 0), Vector3(0, -5, 0), point, normal), false)
class("LuaBox", Lua__ConvexPolygonVolume)
local lua_box = LuaBox:new(Vector3(1, 1, 1))
check("convex wrapper segment",
	lua_box:intersect_segment(identity, Vector3(-5, 0, 0), Vector3(5, 0, 0), point, normal), true)
check_vector("convex wrapper point", point, -1, 0, 0)
local counted = LuaBox:new(4, 3, 6, 4)
check("convex wrapper counts", counted:get_face_index_count(2), 3)

-- delete releases the script's reference only.
local held = SphereVolume(3)
local list = List_IAPIRef_()
list:push_back(held)
held:delete()
check("engine reference keeps the volume", list:begin():get():get_radius(), 3)
print("done")
