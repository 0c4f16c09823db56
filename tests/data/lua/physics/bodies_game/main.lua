-- A game directory's main script: a rigid ball, a script body hovering on
-- its own impulses and a walking character over a plane floor in the scene
-- main loop's world, and the gameplay helpers' probes of that floor.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

local function check_near(p_name, p_got, p_expected, p_tolerance)
	if math.abs(p_got - p_expected) <= p_tolerance then
		print("ok " .. p_name)
	else
		print("FAIL " .. p_name .. ": " .. p_got .. " not within " .. p_tolerance .. " of " .. p_expected)
	end
end

local function check(p_name, p_got, p_expected)
	print((p_got == p_expected and "ok " or "FAIL ") .. p_name .. (p_got == p_expected and "" or ": " .. tostring(p_got)))
end

local function placed(p_body, p_x, p_y, p_z)
	p_body:set_transform(Matrix4():load_translate(p_x, p_y, p_z))
	return p_body
end

local loop = SceneMainLoop:new()
local root = SceneNode:new()
loop:set_scene_tree(root)
loop:set_process_flags(1)
local world = loop:get_physics()
local floor = StaticBody:new(PlaneVolume:new())
world:register_body(floor)
-- The plane answers no segment query: the helpers' probes find this slab,
-- whose top is the plane.
local slab = StaticBody:new(ConvexPolygonVolume:new(Vector3(50, 50, 50)))
slab:teleport(Matrix4():load_translate(0, -50, 0))
world:register_body(slab)

-- Dropped from 5, the ball rests on the floor; the world keeps it although
-- only Lua owns it.
local ball = placed(RigidBody(SphereVolume:new(0.5), "2"), 0, 5, 0)
check("ball mass from a string", ball:get_mass(), 2)
world:register_body(ball)

-- A script body that cancels what gravity added each step.
class("Hover", Lua__RigidBody)
function Hover:integrate_forces(p_step)
	self:RigidBody__integrate_forces(p_step)
	local v = self:get_linear_velocity()
	self:apply_impulse(Vector3(), Vector3(0, -v.y * self:get_mass(), 0))
end
local hover = placed(Hover:new(SphereVolume:new(0.5), 1), 5, 3, 0)
world:register_body(hover)

-- A character walking along x from rest.
local walker = placed(CharacterBody:new(SphereVolume:new(0.5), 1), 0, 0.5, 5)
walker:set_walk_max_velocity(3)
walker:set_walk_accel(9)
walker:set_target_dir(Vector3(1, 0, 0))
world:register_body(walker)

for i = 1, 180 do
	if i == 120 then
		check_near("character walked along x in 2 s", walker:get_transform():get_translation().x, 5.5, 0.2)
	end
	loop:iteration(1 / 60)
end
check_near("ball rests on the floor", ball:get_transform():get_translation().y, 0.5, 0.01)
check_near("script body hovers", hover:get_transform():get_translation().y, 3, 0.01)

-- The helpers probe the loop's world.
check("floor under a point near it", HelpersC:has_floor_on_location(Vector3(0, 0.5, -10)), true)
check("no floor far above", HelpersC:has_floor_on_location(Vector3(0, 5, -10)), false)
check("segment from above hits the floor", HelpersC:intersect_segment(Vector3(0, 2, -10), Vector3(0, -2, -10)) == slab, true)
check("segment above the floor hits nothing", HelpersC:intersect_segment(Vector3(0, 5, -10), Vector3(0, 4, -10)), nil)

world:remove_body(ball)
walker:delete()
hover:delete()
floor:delete()
slab:delete()
loop:set_scene_tree(nil)
loop:delete()
root:delete()
print("done")
