-- Who keeps which body alive: worlds keep the bodies registered with them,
-- deleting a body takes it out of its world, and views into a body or a
-- broad phase die with their owner.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

local function invalid_self(p_function)
	return string.match(error_of(p_function), "invalid 'self'") ~= nil
end

local world = Physics:new()

-- Bodies only Lua owns, dropped by the script while registered, still step.
for _, make in ipairs({ RigidBody, CharacterBody, Lua__RigidBody }) do
	local body = make(SphereVolume:new(0.5), 1)
	body:set_transform(Matrix4():load_translate(0, 10, 0))
	world:register_body(body)
end
collectgarbage()
collectgarbage()
check("dropped bodies kept", world:get_body_list_count(), 3)
for i = 1, 30 do
	world:process(1 / 60)
end
local broad_phase = world:get_broad_phase()
check("kept bodies fell from where they were", broad_phase:intersect_volumes_fetch(SphereVolume:new(0.1), Matrix4():load_translate(0, 10, 0)), 1)

-- Deleting a registered body takes it out of the world first.
local crate = RigidBody:new(SphereVolume:new(1), 1)
world:register_body(crate)
check("crate registered", world:get_body_list_count(), 4)
crate:delete()
check("crate removed", world:get_body_list_count(), 3)

-- A kept view into a body dies with it.
local walker = CharacterBody:new(SphereVolume:new(0.5), 1)
local impulse = walker.applied_impulse
walker:delete()
check("impulse of a deleted body", invalid_self(function() return impulse.x end), true)

-- The world's broad phase is the world's: delete is refused, and its signal
-- dies with the world.
broad_phase:delete()
check("broad phase survives delete", world:get_broad_phase():intersect_volumes_fetch(SphereVolume:new(1), Matrix4(), -1), 1)
local signal = broad_phase.narrow_pair_created_signal
world:delete()
check("signal of a deleted broad phase", invalid_self(function() signal:connect({}, print) end), true)
check("broad phase of a deleted world", invalid_self(function() return broad_phase:intersect_volumes_next() end), true)

-- Once their world is gone the dropped bodies are Lua's to collect.
collectgarbage()
collectgarbage()
print("done")
