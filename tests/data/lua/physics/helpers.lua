-- The gameplay helpers of HelpersC as scripts call them: in the scene main
-- loop's world over a plane floor, on nodes of its tree and on script-made
-- bodies. The short forms of a helper must reach the engine as the long
-- form with the documented defaults does.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

local loop = SceneMainLoop:new()
local root = SceneNode:new()
loop:set_scene_tree(root)
local world = loop:get_physics()
-- A slab whose top is the plane y = 0: a plane volume answers no segment
-- query, so probes along segments need a solid floor.
local floor = StaticBody:new(ConvexPolygonVolume:new(Vector3(50, 50, 50)))
floor:teleport(Matrix4():load_translate(0, -50, 0))
world:register_body(floor)

-- Gravity-relative vectors.
check_vector("gravity normal", HelpersC:get_gravity_normal(), 0, -1, 0)
check_vector("horizontal part", HelpersC:vector_horizontal(Vector3(1, 2, 3)), 1, 0, 3)
check_near("height", HelpersC:vector_height(Vector3(1, 2, 3)), 2)
check_error("called without the class", error_of(HelpersC.vector_height, Vector3(1, 2, 3)), "error in function 'vector_height'.", "argument #1")
check("is_debug", HelpersC:is_debug(), false)
check("encrypt_db answers nothing", select("#", HelpersC:encrypt_db()), 0)

-- The neighbour collector: its size is held within the table.
check("neighbour size at first", HelpersC:get_neighbour_size(), 12)
for _, row in ipairs({ { 7.9, 7 }, { 100, 64 }, { -3, 0 }, { 2, 2 } }) do
	HelpersC:set_neighbour_size(row[1])
	check("neighbour size " .. row[1], HelpersC:get_neighbour_size(), row[2])
end
HelpersC:set_neighbour_collector_position(Vector3(0, 0, 0))
local nodes = {}
for i = 1, 3 do
	nodes[i] = SceneNode:new()
	root:add_child(nodes[i])
	nodes[i]:set_global_matrix(Matrix4():load_translate(i, 0, 0))
end
local collected = {}
for i = 1, 3 do
	collected[i] = tostring(HelpersC:collect_neighbour(nodes[i]))
end
check("the two nearest are collected", table.concat(collected, " "), "true true false")
check("nearest is a neighbour", HelpersC:is_neighbour(nodes[1]), true)
check("farthest is not", HelpersC:is_neighbour(nodes[3]), false)
check_near("squared distance", HelpersC:get_neighbour_squared_distance(nodes[3]), 9)
HelpersC:reset_neighbours()
check("reset forgets", HelpersC:is_neighbour(nodes[1]), false)
HelpersC:set_neighbour_size(12)

-- process_node walks the subtree with every callback flag unless told.
local flags = {}
nodes[1].process_signal:connect(nodes[1], function(p_self, p_flags, p_step) table.insert(flags, p_flags) end)
HelpersC:process_node(nodes[1], 0.5)
HelpersC:process_node(nodes[1], 0.5, 8)
check("process flags", table.concat(flags, " "), "56 8")

-- Floor and sight probes of the loop's world.
check("floor near a point", HelpersC:has_floor_on_location(Vector3(0, 0.5, 0)), true)
check("no floor far above", HelpersC:has_floor_on_location(Vector3(0, 5, 0)), false)
check("segment hits the floor", HelpersC:intersect_segment(Vector3(0, 2, 0), Vector3(0, -2, 0)) == floor, true)
check("floor excluded by mask", HelpersC:intersect_segment(Vector3(0, 2, 0), Vector3(0, -2, 0), nil, PhysicsBody.FLAG_DYNAMIC), nil)
local probe, at = SphereVolume:new(1), Matrix4():load_translate(0, 0.5, 0)
local short, long = HelpersC:intersect_volume_and_fetch_separation(probe, at), HelpersC:intersect_volume_and_fetch_separation(probe, at, Vector3(), 5)
check("separation forms agree", short:length() > 0 and short.y == long.y, true)

-- Short forms against the long form with the defaults: each pair of calls
-- on two bodies in the same state leaves the same velocities.
local function body_at(p_y)
	local body = RigidBody:new_local(SphereVolume:new(0.5), 1)
	body:set_transform(Matrix4():load_translate(0, p_y, 0):rotate_z(0.3))
	body:set_linear_velocity(Vector3(1, 2, 3))
	body:set_angular_velocity(Vector3(0.5, 0, 0))
	return body
end
local function same_motion(p_a, p_b)
	return p_a:get_linear_velocity():distance_to(p_b:get_linear_velocity()) < 1e-6
		and p_a:get_angular_velocity():distance_to(p_b:get_angular_velocity()) < 1e-6
end
local target, axis, spin_axis, zero = Vector3(4, 1, 4), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3()
for _, row in ipairs({
	{ "look_at", function(b) HelpersC:rigidbody_look_at(b, target) end, function(b) HelpersC:rigidbody_look_at(b, target, 1, 10, 10, 10, 1, zero) end },
	{ "look_at, blend", function(b) HelpersC:rigidbody_look_at(b, target, 0.5) end, function(b) HelpersC:rigidbody_look_at(b, target, 0.5, 10, 10, 10, 1, zero) end },
	{ "look_up", function(b) HelpersC:rigidbody_look_up(b) end, function(b) HelpersC:rigidbody_look_up(b, 1, 10, zero) end },
	{ "remove_side_velocity", function(b) HelpersC:rigidbody_remove_side_velocity(b) end, function(b) HelpersC:rigidbody_remove_side_velocity(b, 1, zero, zero) end },
	{ "remove_side_velocity, amount", function(b) HelpersC:rigidbody_remove_side_velocity(b, 0.5) end, function(b) HelpersC:rigidbody_remove_side_velocity(b, 0.5, zero, zero) end },
	{ "remove_side_velocity, axis", function(b) HelpersC:rigidbody_remove_side_velocity(b, 0.5, axis) end, function(b) HelpersC:rigidbody_remove_side_velocity(b, 0.5, axis, zero) end },
	{ "remove_linear_velocity", function(b) HelpersC:rigidbody_remove_linear_velocity(b) end, function(b) HelpersC:rigidbody_remove_linear_velocity(b, 1) end },
	{ "remove_angular_velocity", function(b) HelpersC:rigidbody_remove_angular_velocity(b, spin_axis) end, function(b) HelpersC:rigidbody_remove_angular_velocity(b, spin_axis, 1) end },
	{ "accelerate_to", function(b) HelpersC:rigidbody_accelerate_to(b, target, 2) end, function(b) HelpersC:rigidbody_accelerate_to(b, target, 2, 0, false) end },
}) do
	local untouched, short_form, long_form = body_at(3), body_at(3), body_at(3)
	row[2](short_form)
	row[3](long_form)
	check(row[1] .. " short form", same_motion(short_form, long_form), true)
	check(row[1] .. " changes something", same_motion(short_form, untouched), false)
end

-- Sight and floor tests of a body above the floor (itself in no world).
local eye = body_at(1)
check("sees a point across open space", HelpersC:rigidbody_can_see_point(eye, Vector3(0, 1, 5)), true)
check("not past the floor", HelpersC:rigidbody_can_see_point(eye, Vector3(0, -3, 0)), false)
check("excluding the floor's owner (none) changes nothing", HelpersC:rigidbody_can_see_point(eye, Vector3(0, -3, 0), 0, -1, 1, 0, 5, nil), false)
check("finds the floor", HelpersC:rigidbody_finds_floor(eye), true)
check("volume clear above the floor", HelpersC:rigidbody_intersect_volume(eye), false)
check("volume sunk into the floor", HelpersC:rigidbody_intersect_volume(eye, 1, Vector3(0, -1, 0), 1), true)

-- Mixing: sizes out of range and calls out of order are reported.
HelpersC:mix_textures_begin(0, 4)
HelpersC:mix_textures_add(nil)
check("no mix begun", HelpersC:mix_textures_end(), nil)
HelpersC:mix_bitmap_color(nil, 1, Color(255, 0, 0, 255))

for _, node in ipairs(nodes) do
	node:delete()
end
probe:delete()
floor:delete()
loop:set_scene_tree(nil)
loop:delete()
root:delete()
print("done")
