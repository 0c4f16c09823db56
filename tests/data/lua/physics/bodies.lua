-- Static bodies made by the script, and script classes that override their
-- methods through Lua__StaticBody.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

-- A new static body, read through the table of what it reports.
local body = StaticBody:new(SphereVolume:new(1))
for _, row in ipairs({
	{ "friction", "get_friction", 1 },
	{ "bounce", "get_bounce", 0 },
	{ "mass", "get_mass", 0 },
	{ "inverse mass", "get_inv_mass", 0 },
	{ "collidable", "is_collidable", true },
	{ "flags", "get_flags", PhysicsBody.FLAG_STATIC },
	{ "frozen", "is_freezen", false },
	{ "owner", "get_owner", nil },
}) do
	check("new body " .. row[1], body[row[2]](body), row[3])
end

-- Flags: collidability picks STATIC or INFLUENCE, the extra flags (an
-- integer, truncated) are added, and no mask reads negative.
body:set_collidable(false)
check("not collidable", body:get_flags(), PhysicsBody.FLAG_INFLUENCE)
body:set_collidable(true)
body:set_extra_flags(4.9)
check("extra flags, collidable", body:get_flags(), 5)
body:set_collidable(false)
check("extra flags, not collidable", body:get_flags(), 12)
body:set_collidable(nil)
check("nil is false", body:is_collidable(), false)
body:set_extra_flags(-1)
check("all flags unsigned", body:get_flags(), 4294967295)
check("set_collidable needs a boolean", string.match(error_text_of(body.set_collidable, body), "'boolean' expected") ~= nil, true)

-- What a static body ignores, and what it hands back.
body:set_linear_velocity(Vector3(1, 2, 3))
body:apply_impulse(Vector3(), Vector3(0, 10, 0))
check("velocity ignored", body:get_linear_velocity():length(), 0)
local friction, bounce = body:collide_volume(SphereVolume:new(1), Matrix4(), nil, 0.25, 0.75)
check("collide_volume hands the numbers back", friction + bounce * 10, 0.25 + 7.5)
check("user data", (function() body:set_user_data("kept") return body:get_user_data() end)(), "kept")

-- Without a volume: no box (reported) and no place in a world.
local bare = StaticBody:new(nil)
check("no volume", bare:get_volume(), nil)
check("no box", bare:get_aabb().size:length(), 0)
local world = Physics:new()
world:register_body(bare)
check("refused by the world", world:get_body_list_count(), 0)

-- The abstract classes construct nothing.
check("PhysicsBody.new", PhysicsBody.new, nil)
check("Lua__PhysicsBody.new", Lua__PhysicsBody.new, nil)

-- Script classes over Lua__StaticBody.
class("Ghost", Lua__StaticBody)
function Ghost:is_collidable()
	return false
end
local ghost = Ghost:new(SphereVolume:new(1))
ghost:set_extra_flags(4)
check("Lua is_collidable decides the flags", ghost:get_flags(), 12)
function Ghost:get_flags()
	return 1
end
check("Lua get_flags", ghost:get_flags(), 1)
check("StaticBody__get_flags skips get_flags, asks is_collidable", ghost:StaticBody__get_flags(), 12)
check("base calls want their own wrapper", string.match(error_text_of(Lua__PhysicsBody.PhysicsBody__freeze, ghost), "'Lua__PhysicsBody' expected") ~= nil, true)

-- Results of overrides as the engine reads them (the class's binding calls
-- the engine, which calls the override).
class("Odd", Lua__StaticBody)
function Odd:get_friction() end
function Odd:get_flags() return 5.9 end
function Odd:get_volume() return Node:new_local() end
local odd = Odd:new(SphereVolume:new(1))
check("nothing reads 0", StaticBody.get_friction(odd), 0)
check("5.9 reads 5", StaticBody.get_flags(odd), 5)
check("no volume from a node", StaticBody.get_volume(odd), nil)

-- Plain instances of the wrapper behave as static bodies.
local plain = Lua__StaticBody:new(SphereVolume:new(1))
check("plain wrapper flags", plain:get_flags(), 1)
check("plain wrapper friction", plain:get_friction(), 1)
check("base call hands the numbers back", select("#", plain:StaticBody__collide_volume(nil, Matrix4(), nil, 0.5, 0.25)), 2)

-- A Lua intersect_segment is what the world's query returns.
class("Target", Lua__StaticBody)
function Target:intersect_segment(p_from, p_to, r_point, r_normal)
	r_point.x, r_point.y, r_point.z = 1, 2, 3
	r_normal.x, r_normal.y, r_normal.z = 0, 0, 1
	return true
end
local target = Target:new(SphereVolume:new(1))
target:teleport(Matrix4():load_translate(0, 0, 0))
world:register_body(target)
local point, normal = Vector3(), Vector3()
check("world asks the script", world:intersect_segment(Vector3(0, 5, 0), Vector3(0, -5, 0), point, normal) == target, true)
check("script's point", point.x + point.y * 10 + point.z * 100, 321)
check("script's normal", normal.z, 1)

world:delete()
for _, b in ipairs({ body, bare, ghost, odd, plain, target }) do
	b:delete()
end
print("done")
