-- Who owns which body and world: nodes' bodies, script-made bodies, the
-- loop's world and worlds made by the script.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

local function invalid_self(p_function, ...)
	return string.match(error_text_of(p_function, ...), "invalid 'self'") ~= nil
end

local loop = SceneMainLoop:new()
local world = loop:get_physics()
local root = SceneNode:new()
loop:set_scene_tree(root)

-- New nodes: no bodies yet, the documented defaults.
local wall = CollisionNode:new()
local ball = RigidBodyNode:new()
local actor = PhysicsBodyNode:new()
for _, row in ipairs({
	{ "collision node body", wall:get_static_body(), nil },
	{ "collision node friction", wall:get_friction(), 1 },
	{ "collision node bounce", wall:get_bounce(), 0 },
	{ "rigid body node body", ball:get_rigid_body(), nil },
	{ "rigid body node mass", ball:get_mass(), 1 },
	{ "rigid body node friction", ball:get_friction(), 1 },
	{ "physics body node body", actor:get_physics_body(), nil },
}) do
	check("new " .. row[1], row[2], row[3])
end
root:add_child(wall)
root:add_child(ball)
root:add_child(actor)

-- A CollisionNode's body takes the node's friction and bounce, when made and
-- on every change.
wall:set_friction(0.25)
wall:set_volume(PlaneVolume:new())
check("body made with the node's friction", wall:get_static_body():get_friction(), 0.25)
wall:set_friction(0.5)
wall:set_bounce(0.75)
check("friction passed on", wall:get_static_body():get_friction(), 0.5)
check("bounce passed on", wall:get_static_body():get_bounce(), 0.75)
check("wall registered", world:get_body_list_count(), 1)

-- A RigidBodyNode's body takes what was set before it existed.
ball:set_friction(0.3)
ball:set_mass("2")
ball:set_volume(SphereVolume:new(0.5))
check("rigid body friction", math.abs(ball:get_rigid_body():get_friction() - 0.3) < 1e-6, true)
check("rigid body mass from a numeric string", ball:get_rigid_body():get_mass(), 2)
check("mass nil refused", string.match(error_text_of(ball.set_mass, ball, nil), "argument #2 is 'nil'; 'number' expected") ~= nil, true)
ball:set_volume(nil)
check("nil volume keeps the rigid body", ball:get_rigid_body() ~= nil and ball:get_volume() ~= nil, true)
check("ball registered", world:get_body_list_count(), 2)

-- create_rigid_body twice: one body in the world, the first value is dead.
local first = actor:create_rigid_body(SphereVolume:new(1), 1)
local second = actor:create_rigid_body(SphereVolume:new(1), 1)
check("one body of the node", world:get_body_list_count(), 3)
check("the node's body", actor:get_physics_body() == second, true)
check("first body gone", invalid_self(first.get_mass, first), true)
check("mass required", string.match(error_text_of(actor.create_rigid_body, actor, SphereVolume:new(1)), "argument #3 is '%[no object%]'; 'number' expected") ~= nil, true)
check("character body", actor:create_chacacter_body(SphereVolume:new(1), 1) ~= nil, true)
check("still one body of the node", world:get_body_list_count(), 3)

-- Nodes' bodies, the loop's world and a world's settings are the engine's: delete is refused and they stay usable.
local settings = world:get_world_settings()
for _, row in ipairs({
	{ "node's static body", wall:get_static_body() },
	{ "node's rigid body", ball:get_rigid_body() },
	{ "node's physics body", actor:get_physics_body() },
	{ "loop's world", world },
	{ "world settings", settings },
}) do
	row[2]:delete()
end
check("bodies survive delete", world:get_body_list_count(), 3)
check("static body usable", wall:get_static_body():get_friction(), 0.5)
check("settings usable", settings:get_gravity().y, world:get_world_settings():get_gravity().y)
settings:set_gravity(Vector3(0, -2, 0))
check("settings are the world's", world:get_world_settings():get_gravity().y, -2)
check("a record of its own", PhysicsWorldSettings():get_gravity().y, PhysicsWorldSettings:new_local():get_gravity().y)

-- set_volume(nil) on a CollisionNode removes and frees its body.
local wall_body = wall:get_static_body()
wall:set_volume(nil)
check("wall body gone", wall:get_static_body(), nil)
check("wall body unregistered", world:get_body_list_count(), 2)
check("old wall body dead", invalid_self(wall_body.get_friction, wall_body), true)

-- Deleting a registered script body takes it out of the world.
local crate = StaticBody:new(SphereVolume:new(1))
world:register_body(crate)
check("crate registered", world:get_body_list_count(), 3)
crate:delete()
check("crate removed", world:get_body_list_count(), 2)

-- A world made by the script is the singleton until it is deleted; its
-- settings die with it.
check("loop's world is the singleton", Physics:get_singleton() == world, true)
local own = Physics:new(3.7)
local own_settings = own:get_world_settings()
check("new world is the singleton", Physics:get_singleton() == own, true)
own:delete()
check("singleton again the loop's", Physics:get_singleton() == world, true)
check("dead world's settings", invalid_self(own_settings.get_gravity, own_settings), true)
local collected = Physics()
check("called world is the singleton", Physics:get_singleton() == collected, true)
collected = nil
collectgarbage()
collectgarbage()
check("collected world leaves the loop's", Physics:get_singleton() == world, true)

loop:set_scene_tree(nil)
loop:delete()
root:delete()
print("done")
