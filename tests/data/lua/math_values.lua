-- Math values as a game script meets them, run by the engine program. Each
-- line printed is a finding; the test compares them all.

local function vector_text(p_v)
	return string.format("(%g, %g, %g)", p_v.x, p_v.y, p_v.z)
end

local function quat_text(p_q)
	-- + 0 turns a negative zero into a zero
	return string.format("(%.4f, %.4f, %.4f, %.4f)", p_q.x + 0, p_q.y + 0, p_q.z + 0, p_q.w + 0)
end

-- A camera at z = 10 looking at the origin. Its matrix maps camera to world,
-- so the frustum comes from the projection times its inverse.
local camera = Matrix4()
camera:set_lookat(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0))
local projection = Matrix4()
projection:set_projection(60, 4 / 3, 1, 100)
local frustum = ConvexGroup()
frustum:create_from_projection(projection * camera:inverse())
local in_front = Rect3(Vector3(-1, -1, -1), Vector3(2, 2, 2))
local behind = Rect3(Vector3(-1, -1, 19), Vector3(2, 2, 2))
print("box in front intersects: " .. tostring(frustum:intersects_with_aabb(in_front)))
print("box behind intersects: " .. tostring(frustum:intersects_with_aabb(behind)))

local spline = Spline()
spline:add_point(Vector3(0, 0, 0))
spline:add_point(Vector3(3, 4, 0))
print("spline length: " .. spline:get_length())
print("spline midpoint: " .. vector_text(spline:interpolate(0.5)))

local from = Quat()
local to = Quat(Vector3(0, 0, 1), Math:acos(-1) / 2)
print("slerp from: " .. quat_text(from) .. " to: " .. quat_text(to))
print("slerp at 0: " .. quat_text(Quat(from):slerp(to, 0)))
print("slerp at 1: " .. quat_text(Quat(from):slerp(to, 1)))

print("first rand: " .. Math:rand())
