-- Rigid and character bodies made by the script, the script classes that
-- override them, and what the engine reads back from the overrides.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

local ball = RigidBody:new(SphereVolume:new(1))
local walker = CharacterBody:new(SphereVolume:new(0.5), 2)

-- New bodies as the engine made them: a mass of 0 is stored as 1e-6.
for _, row in ipairs({
	{ "rigid mass", ball:get_mass(), 1e-6 },
	{ "rigid inverse mass", ball:get_inv_mass(), 1e6 },
	{ "rigid friction", ball:get_friction(), 1 },
	{ "rigid bounce", ball:get_bounce(), 0.5 },
	{ "rigid flags", ball:get_flags(), PhysicsBody.FLAG_DYNAMIC },
	{ "character mass", walker:get_mass(), 2 },
	{ "character inverse mass", walker:get_inv_mass(), 0.5 },
	{ "character friction", walker:get_friction(), 0 },
	{ "character bounce", walker:get_bounce(), 0 },
	{ "character flags", walker:get_flags(), PhysicsBody.FLAG_DYNAMIC },
}) do
	check_near(row[1], row[2], row[3])
end
for _, row in ipairs({
	{ "rigid affected by gravity", ball:get_affected_by_gravity(), true },
	{ "rigid can freeze", ball:can_freeze(), true },
	{ "rigid owner", ball:get_owner(), nil },
	{ "rigid pure collision", ball:is_pure_collision(), false },
	{ "character is_cb", walker:is_cb(), true },
	{ "character kinetic friction", walker:has_kinetic_friction(), false },
	{ "character avoids penetration", walker:must_avoid_penetration(), true },
	{ "character notifies when it cannot freeze", (function() walker:set_can_freeze(false) return walker:needs_collision_notify_even_if_peer_is_null() end)(), true },
	{ "mass from a string", RigidBody:new_local(SphereVolume:new(1), "2"):get_mass(), 2 },
}) do
	check(row[1], row[2], row[3])
end
walker:set_can_freeze(true)

-- The two numbers of collide_volume come back unchanged, base calls too.
for _, row in ipairs({
	{ "rigid", ball.collide_volume, ball },
	{ "character", walker.collide_volume, walker },
	{ "rigid base call", Lua__RigidBody.RigidBody__collide_volume, Lua__RigidBody:new_local(SphereVolume:new(1)) },
	{ "character base call", Lua__CharacterBody.CharacterBody__collide_volume, Lua__CharacterBody:new_local(SphereVolume:new(1)) },
}) do
	local first, second = row[2](row[3], SphereVolume:new(1), Matrix4(), nil, 1, 0)
	check(row[1] .. " collide_volume", tostring(first) .. " " .. tostring(second), "1 0")
end

-- Argument errors name the function and the slot.
check_error("extra argument", error_of(ball.get_friction, ball, 1), "error in function 'get_friction'.", "argument #2", "[no object]")
check_error("nil contact body", error_of(walker.notify_contact, walker, nil, Vector3(), Vector3()), "error in function 'notify_contact'.", "argument #2")

-- The walking settings are plain fields.
walker:set_walk_max_velocity(5)
walker:set_jump_accel_dump(0.5)
check("max walk velocity", walker:get_max_walk_velocity(), 5)
check("walk velocity is its own quantity", walker:get_walk_velocity(), 0)
walker:set_target_dir(Vector3(1, 0, 0))
walker:spin(math.pi / 2)
check("spin turns the target", math.abs(walker:get_target_dir().x) < 1e-5, true)

-- applied_impulse is the body's own field; nil is refused.
local impulse = walker.applied_impulse
impulse.x = 3
check("view changes the body", walker.applied_impulse.x, 3)
walker.applied_impulse = Vector3(1, 2, 3)
check("assignment copies", impulse.y, 2)
walker:reset_applied_impulse()
check("reset reaches the view", impulse.x + impulse.y + impulse.z, 0)
check_error("nil impulse", error_of(function() walker.applied_impulse = nil end), "invalid type in variable assignment.")

-- Owners: any engine object, nil clears.
local owner = Node:new()
ball:set_owner(owner)
check("owner kept", ball:get_owner() == owner, true)
ball:set_owner(nil)
check("owner cleared", ball:get_owner(), nil)

-- Script classes: results as the engine reads them, and base calls that
-- skip the overrides.
class("Odd", Lua__RigidBody)
function Odd:get_flags() return self.flags end
function Odd:get_friction() return 0.25 end
local odd = Odd:new(SphereVolume:new(1), 1)
odd.flags = 4.9
check("4.9 reads 4", RigidBody.get_flags(odd), 4)
odd.flags = nil
check("nil reads 0", RigidBody.get_flags(odd), 0)
check("override runs", odd:get_friction(), 0.25)
check("base call skips it", odd:RigidBody__get_friction(), 1)
check("base flags", odd:RigidBody__get_flags(), 4)
check("base can_freeze", odd:RigidBody__can_freeze(), true)
check("base pure collision", odd:RigidBody__is_pure_collision(), false)

class("Shy", Lua__CharacterBody)
function Shy:get_flags() return 1 end
local shy = Shy:new(SphereVolume:new(0.5), 1)
shy:set_influence(true)
check("override of the character's flags", shy:get_flags(), 1)
check("base flags with influence", shy:CharacterBody__get_flags(), PhysicsBody.FLAG_INFLUENCE)
check("base is_cb", shy:CharacterBody__is_cb(), true)
shy:CharacterBody__set_can_freeze(false)
check("base can_freeze", shy:CharacterBody__can_freeze(), false)

-- An unbound wrapper is a plain body.
local plain = Lua__RigidBody:new(SphereVolume:new(1), 3)
check("plain wrapper mass", plain:get_mass(), 3)
check("plain wrapper flags", plain:get_flags(), PhysicsBody.FLAG_DYNAMIC)

-- The world's step hears the overrides of a script body that has them and
-- reads one without them as its engine class: a fast ball is stopped just
-- past a wall ahead unless its volume is answered too deep to be cast, and
-- a ball at rest falls asleep unless it answers a spin, and a contact
-- wakes it unless it answers its own unfreeze.
class("Deep", Lua__RigidBody)
function Deep:get_volume() return self.deep end
class("Spinning", Lua__RigidBody)
function Spinning:get_angular_velocity() return Vector3(0, 1, 0) end
local still = Physics:new()
still:get_world_settings():set_gravity(Vector3(0, 0, 0))
-- Each fast ball flies at a wall of its own, its surface 1 ahead.
local function flying_at_wall(p_ball, p_z)
	p_ball:set_transform(Matrix4():load_translate(0, 0, p_z))
	p_ball:set_linear_velocity(Vector3(100, 0, 0))
	still:register_body(p_ball)
	local wall = StaticBody:new(SphereVolume:new(10))
	wall:teleport(Matrix4():load_translate(11.15, 0, p_z))
	still:register_body(wall)
	return wall
end
local fast, deep = Lua__RigidBody:new(SphereVolume:new(0.15), 1), Deep:new(SphereVolume:new(0.15), 1)
deep.deep = SphereVolume:new(3)
local walls = { flying_at_wall(fast, 0), flying_at_wall(deep, 30) }
class("Sleepy", Lua__RigidBody)
function Sleepy:unfreeze(p_force) end
local resting, spinning = Lua__RigidBody:new(SphereVolume:new(1), 1), Spinning:new(SphereVolume:new(1), 1)
local sleepy = Sleepy:new(SphereVolume:new(1), 1)
for i, b in ipairs({ resting, spinning, sleepy }) do
	b:set_transform(Matrix4():load_translate(0, 0, 30 * (i + 1)))
	still:register_body(b)
end
still:process(1 / 60)
check("a plain script ball is stopped at the wall", fast:get_transform():get_translation().x < 1.1, true)
check("a ball answering a deep volume is not cast", deep:get_transform():get_translation().x > 1.5, true)
for i = 1, 20 do
	still:process(1 / 60)
end
check("a plain script ball falls asleep", resting:is_freezen(), true)
check("a ball answering a spin stays awake", spinning:is_freezen(), false)
check("a ball answering unfreeze falls asleep", sleepy:is_freezen(), true)
for _, b in ipairs({ resting, sleepy }) do
	b:notify_contact(walls[1], Vector3(), Vector3(0, 1, 0))
end
check("a contact wakes a plain script ball", resting:is_freezen(), false)
check("a ball answering unfreeze stays asleep", sleepy:is_freezen(), true)
still:delete()
for _, b in ipairs({ walls[1], walls[2], fast, deep, resting, spinning, sleepy }) do
	b:delete()
end

-- Without a volume: reported, made, refused by a world.
local bare = RigidBody:new(nil, 1)
local world = Physics:new()
world:register_body(bare)
check("body without volume refused", world:get_body_list_count(), 0)

world:delete()
for _, b in ipairs({ ball, walker, odd, shy, plain, bare }) do
	b:delete()
end
owner:delete()
print("done")
