-- Worlds whose methods a script overrides (Lua__Physics), the broad phase a
-- world made, and contact records crossing between the two.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

local function translation_of(p_body)
	return p_body:get_transform():get_translation()
end

-- A floor and a falling ball in a world.
local function populate(p_world)
	local floor = StaticBody:new(PlaneVolume:new())
	local ball = RigidBody:new(SphereVolume:new(0.5), 1)
	ball:set_transform(Matrix4():load_translate(0, 2, 0))
	p_world:register_body(floor)
	p_world:register_body(ball)
	return { floor, ball }
end

local function delete_all(p_objects)
	for _, object in ipairs(p_objects) do
		object:delete()
	end
end

-- A script step that runs the engine's own moves as a plain world does.
class("CountingWorld", Lua__Physics)
function CountingWorld:process(p_step)
	self.steps = (self.steps or 0) + 1
	self:Physics__process(p_step)
end

local plain = Physics:new()
local plain_bodies = populate(plain)
local counting = CountingWorld:new(3.7)
check("script world is the singleton", Physics:get_singleton() == counting, true)
local counting_bodies = populate(counting)
local same = true
for i = 1, 90 do
	plain:process(1 / 60)
	Physics.process(counting, 1 / 60)
	same = same and translation_of(plain_bodies[2]).y == translation_of(counting_bodies[2]).y
end
check("same transforms, step by step", same, true)
check("script step ran", counting.steps, 90)
check("count through the base call", counting:Physics__get_body_list_count(), 2)

-- A Lua error in the step reaches the script's pcall.
function CountingWorld:process(p_step)
	error("step refused")
end
check_error("error out of the step", error_of(Physics.process, counting, 1 / 60), "step refused")
counting:delete()
check("singleton again the plain world", Physics:get_singleton() == plain, true)
delete_all(counting_bodies)

-- Base calls: nil bodies report and change nothing; the segment query
-- wants its excluded object.
local bare = Lua__Physics:new()
check("new script world has no bodies", bare:Physics__get_body_list_count(), 0)
bare:Physics__register_body(nil)
bare:Physics__remove_body(nil)
check("nil bodies change nothing", bare:Physics__get_body_list_count(), 0)
local point, normal = Vector3(), Vector3()
check_error("exclude required", error_of(bare.Physics__intersect_segment, bare, Vector3(0, 1, 0), Vector3(0, -1, 0), point, normal, -1), "error in function 'Physics__intersect_segment'.")
check("exclude nil hits nothing here", bare:Physics__intersect_segment(Vector3(0, 1, 0), Vector3(0, -1, 0), point, normal, -1, nil), nil)
check("base volume query without records", bare:Physics__intersect_volume_and_fetch_contacts(SphereVolume:new(1), Matrix4(), Vector3(), nil, 0, 5), 0)
bare:delete()

-- The plain world's broad phase: its volume fetch counts the end mark, then
-- hands out each body once.
local broad_phase = plain:get_broad_phase()
local probe = SphereVolume:new(1)
local at = Matrix4():load_translate(0, 0.5, 0)
check("fetch counts the end mark", broad_phase:intersect_volumes_fetch(probe, at), 3)
local seen, found = {}, 0
for i = 1, 3 do
	local body = broad_phase:intersect_volumes_next()
	if body and not seen[body] then
		seen[body] = true
		found = found + 1
	end
end
check("each body once", found, 2)
check("then nil", broad_phase:intersect_volumes_next(), nil)
check("no records, no contacts", broad_phase:intersect_volume_and_fetch_contacts(probe, at, Vector3(), nil, 0, 5), 0)
local from, to = Vector3(0, 5, 0), Vector3(0, -5, 0)
check("segment without exclusion", broad_phase:intersect_segment(from, to, point, normal, -1) ~= nil, true)
check("segment excluding nothing", broad_phase:intersect_segment(from, to, point, normal, -1, nil) ~= nil, true)
check_error("a string as the excluded object", error_of(broad_phase.intersect_segment, broad_phase, from, to, point, normal, -1, "x"), "error in function 'intersect_segment'.", "argument #7", "[no object]")
local signal = broad_phase.narrow_pair_created_signal
broad_phase:delete()
check("the world's broad phase survives delete", plain:get_broad_phase() ~= nil, true)
local made = BroadPhase:create()
check("a broad phase of its own", made ~= nil and made ~= plain:get_broad_phase(), true)
made:delete()

-- A script volume query: the engine's separation query hands its records,
-- the script fills the first one and claims more, which the engine holds
-- to one.
class("RecordingWorld", Lua__Physics)
function RecordingWorld:intersect_volume_and_fetch_contacts(p_volume, p_transform, p_vector, p_first, p_count, p_max, p_flags)
	self.handed = { type(p_first), type(p_count), p_max, p_flags }
	p_first.dir = Vector3(0, 0.25, 0)
	p_first.against = self.floor
	kept_record = p_first
	return 5
end
local recording = RecordingWorld:new()
recording.floor = StaticBody:new(PlaneVolume:new())
local separation = recording:intersect_volume_and_fetch_separation(probe, at, Vector3(), 5)
check_vector("one record counted", separation, 0, 0.25, 0)
check("records handed", table.concat(recording.handed, " "), "userdata userdata 32 5")
check("a record lent for the call only", string.match(error_of(function() return kept_record.dir end), "invalid 'self'"), "invalid 'self'")
recording.floor:delete()
recording:delete()

delete_all(plain_bodies)
plain:delete()
check("the signal of a deleted broad phase", string.match(error_of(function() signal:connect({}, print) end), "invalid 'self'"), "invalid 'self'")
probe:delete()
print("done")
