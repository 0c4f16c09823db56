-- Segment and volume queries of a physics world made by the script.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

local function near(p_a, p_b)
	return math.abs(p_a - p_b) < 0.01
end

local function same_vector(p_v, p_x, p_y, p_z)
	return near(p_v.x, p_x) and near(p_v.y, p_y) and near(p_v.z, p_z)
end

local world = Physics:new()
check("a new world is the singleton", Physics:get_singleton() == world, true)

local owner = Node:new()
local ball = StaticBody:new(SphereVolume:new(1))
ball:set_owner(owner)
ball:teleport(Matrix4():load_translate(5, 0, 0))
world:register_body(ball)
local floor = StaticBody:new(PlaneVolume:new())
world:register_body(floor)
check("two bodies", world:get_body_list_count(), 2)

-- The segment down through the ball hits its top; masks and the excluded
-- owner leave nothing to hit.
local from, to = Vector3(5, 10, 0), Vector3(5, -10, 0)
local point, normal = Vector3(), Vector3()
local hit = world:intersect_segment(from, to, point, normal)
check("segment hits the ball", hit == ball, true)
check("hit point on top", same_vector(point, 5, 1, 0), true)
check("normal points up", same_vector(normal, 0, 1, 0), true)
for _, row in ipairs({
	{ "dynamic mask", { PhysicsBody.FLAG_DYNAMIC } },
	{ "owner excluded", { PhysicsBody.FLAGS_ALL, owner } },
}) do
	check(row[1] .. " hits nothing", world:intersect_segment(from, to, point, normal, unpack(row[2])), nil)
end
local ok, message = pcall(world.intersect_segment, world, from, to, point, normal, -1, 5)
check("a number as owner", string.match(tostring(message), "argument #7 is 'number'; '%[no object%]' expected") ~= nil, true)

-- A unit sphere sunk half into the floor, far from the ball: the floor
-- pushes it out along y by half a unit.
local probe = SphereVolume:new(1)
local at = Matrix4():load_translate(-5, 0.5, 0)
local separation = world:intersect_volume_and_fetch_separation(probe, at, Vector3(), PhysicsBody.FLAG_STATIC)
check("separation along y", same_vector(separation, 0, -0.5, 0), true)
check("nothing dynamic to separate from", same_vector(world:intersect_volume_and_fetch_separation(probe, at, Vector3(), PhysicsBody.FLAG_DYNAMIC), 0, 0, 0), true)

-- No records to fill: no contact is written, whatever max says.
check("no records, no contacts", world:intersect_volume_and_fetch_contacts(probe, at, Vector3(), nil, 7, 5), 0)
-- A nil volume is reported and finds nothing.
check("nil volume counts nothing", world:intersect_volume_and_fetch_contacts(nil, at, Vector3(), nil, 7, 5), 0)
check("nil volume separates nothing", same_vector(world:intersect_volume_and_fetch_separation(nil, at, Vector3()), 0, 0, 0), true)

-- register_body and remove_body of nil report and change nothing.
world:register_body(nil)
world:remove_body(nil)
check("nil bodies change nothing", world:get_body_list_count(), 2)

world:delete()
ball:delete()
floor:delete()
owner:delete()
probe:delete()
print("done")
