-- A ball dropped onto a floor through the script API, stepped by the scene
-- main loop with fixed steps and no window, under three set-ups.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

local function within(p_value, p_low, p_high)
	return p_value >= p_low and p_value <= p_high
end

local function y_of(p_matrix)
	return p_matrix:get_translation().y
end

-- One run: a fresh loop and tree, the floor and the ball, 180 steps.
local function drop(p_flags, p_gravity)
	local loop = SceneMainLoop:new()
	local root = SceneNode:new()
	local floor = CollisionNode:new()
	floor:set_volume(PlaneVolume:new())
	root:add_child(floor)
	local ball = RigidBodyNode:new()
	ball:set_volume(SphereVolume:new(0.5))
	root:add_child(ball)
	ball:get_rigid_body():set_transform(Matrix4():load_translate(0, 5, 0))
	loop:set_scene_tree(root)
	loop:set_process_flags(p_flags)
	if p_gravity then
		loop:get_physics():get_world_settings():set_gravity(p_gravity)
	end
	for i = 1, 180 do
		loop:iteration(1 / 60)
	end
	local body = ball:get_rigid_body()
	local result = {
		body_y = y_of(body:get_transform()),
		node_y = y_of(ball:get_global_matrix()),
		speed = body:get_linear_velocity():length(),
		bodies = loop:get_physics():get_body_list_count(),
	}
	loop:set_scene_tree(nil)
	loop:delete()
	root:delete()
	return result
end

local landed = drop(Node.MODE_FLAG_GAME)
check("body rests on the floor", within(landed.body_y, 0.45, 0.6), true)
check("node follows its body", within(landed.node_y, 0.45, 0.6), true)
check("at rest", landed.speed < 0.1, true)
check("floor and ball in the world", landed.bodies, 2)

-- Paused, or without gravity, the ball stays where it was put.
for _, row in ipairs({
	{ "paused", Node.MODE_FLAG_GAME + Node.MODE_FLAG_PAUSE, nil },
	{ "weightless", Node.MODE_FLAG_GAME, Vector3(0, 0, 0) },
}) do
	local run = drop(row[2], row[3])
	check(row[1] .. " body stays", math.abs(run.body_y - 5) < 1e-4, true)
	check(row[1] .. " at rest", run.speed < 1e-4, true)
end
print("done")
