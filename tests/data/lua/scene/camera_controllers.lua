-- The camera controller nodes from scripts: their ranges, their cameras and
-- a script class that takes over their per-frame control.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

local function near(p_a, p_b)
	return math.abs(p_a - p_b) < 1e-5
end

local function same_place(p_a, p_b)
	return p_a:get_translation():distance_to(p_b:get_translation()) < 1e-5
end

-- The FPS controller: distance clamped into its range, bad bounds ignored.
local fps = CameraFPSNode:new()
check("fps distance after construction", near(fps:get_distance(), 1.7), true)
fps:set_distance(100)
check("distance held at the maximum", near(fps:get_distance(), 1.7), true)
fps:set_distance(0)
check("distance held at the minimum", near(fps:get_distance(), 0.5), true)
fps:set_min_distance(0)
fps:set_min_distance(-1)
check("bounds not above 0 ignored", near(fps:get_min_distance(), 0.5), true)
fps:set_max_distance(1)
check("new maximum", near(fps:get_max_distance(), 1), true)
fps:set_speed(2.5)
check("speed", fps:get_speed(), 2.5)

-- init made the camera once; a second init keeps it.
local camera = fps:get_camera()
check("fps camera made by new", camera ~= nil and camera:get_parent() == fps, true)
fps:init()
check("init keeps the one camera", fps:get_child_count() == 1 and fps:get_camera() == camera, true)
fps:force_position(Vector3(3, 4, 5))
check("forced position", camera:get_global_matrix():get_translation():distance_to(Vector3(3, 4, 5)) < 1e-5, true)
local ok, message = pcall(fps.set_lookat_adjust, fps, nil)
check("nil look-at refused", not ok and string.find(message, "'value' expected") ~= nil, true)

-- The follow controller: inline values and its "follower" camera.
local follow = CameraFollowNode:new()
check("follow ranges", follow:get_min_distance() .. " " .. follow:get_max_distance() .. " " .. follow:get_vadjust_speed(), "4 7 1")
follow:set_up_vector(Vector3(0, 0, 1))
local up = follow:get_up_vector()
up.z = 9
check("up vector read is a copy", follow:get_up_vector().z, 1)
follow:set_lookat_adjust(Vector3(1, 2, 3))
check("look-at adjustment", follow:get_lookat_adjust().y, 2)
local follower = follow:get_camera()
check("follower named", follower:get_name(), "follower")
check("follower's parent", follower:get_parent() == follow, true)

-- A script process replaces the engine's; the engine's stays callable.
local calls = 0
class("Still", Lua__CameraFollowNode)
function Still:process(p_step)
	calls = calls + 1
end
local still = Still:new()
local before = still:get_camera():get_global_matrix()
still:process(0.5)
check("script process called", calls, 1)
check("follower frozen", same_place(still:get_camera():get_global_matrix(), before), true)
still:CameraFollowNode__process(0.5)
check("engine process still reachable", calls, 1)
check("engine process moved the follower", same_place(still:get_camera():get_global_matrix(), before), false)

class("Steady", Lua__CameraFPSNode)
local pitches = {}
function Steady:process(p_step)
	table.insert(pitches, p_step)
	self:CameraFPSNode__process(p_step)
end
local steady = Steady:new()
check("script fps camera made", steady:get_camera() ~= nil, true)
for i = 1, 20 do
	steady:rotate(0.1, 0)
end
steady:process(0.1)
check("script fps process ran", table.concat(pitches, ","), "0.1")

-- The pitch is held at its limit by process, not only the camera: turning
-- back from past the limit starts at the limit. Compared with a controller
-- turned exactly to the limit (no binding reads the pitch itself).
local function placed_after(p_turns)
	local controller = CameraFPSNode:new()
	controller:set_speed(1000)
	for _, turn in ipairs(p_turns) do
		controller:rotate(turn, 0)
		controller:process(1)
	end
	local place = controller:get_camera():get_global_matrix():get_translation()
	controller:delete()
	return place
end
local limit = 1.1781
check("pitch past the limit places as at the limit",
	placed_after({ 2.0 }):distance_to(placed_after({ limit })) < 1e-4, true)
check("turning back starts from the held limit",
	placed_after({ 2.0, -0.5 }):distance_to(placed_after({ limit - 0.5 })) < 1e-4, true)
check("the low limit is held too",
	placed_after({ -3.0, 0.25 }):distance_to(placed_after({ -limit + 0.25 })) < 1e-4, true)
check("within the limits the pitch moves the camera",
	placed_after({ 0.5 }):distance_to(placed_after({ limit })) > 0.1, true)

fps:delete()
follow:delete()
still:delete()
steady:delete()
print("done")
