-- A sphere written in Lua that answers every query a body and the world
-- make of its volume; each object's `radius` is set by its maker. Shared by
-- the engine-run volume scripts and the C++ tests of the volume wrappers.
class("LuaBall", Lua__Volume)
function LuaBall:get_volume_type() return Volume.SPHERE end
local function center(p_transform) return p_transform:get_translation() end
function LuaBall:project_range(p_axis, p_transform, p_min, p_max)
	local c = center(p_transform):dot(p_axis) / p_axis:length()
	return c - self.radius, c + self.radius
end
function LuaBall:get_support(p_direction, p_transform, p_point, p_count, p_max)
	local c, d = center(p_transform), p_direction:get_normalized()
	p_point.x, p_point.y, p_point.z = c.x + d.x * self.radius, c.y + d.y * self.radius, c.z + d.z * self.radius
end
function LuaBall:get_local_inertia(p_mass)
	local i = 0.4 * p_mass * self.radius * self.radius
	return Vector3(i, i, i)
end
function LuaBall:compute_AABB(p_transform)
	local c, r = center(p_transform), self.radius
	return Rect3(Vector3(c.x - r, c.y - r, c.z - r), Vector3(2 * r, 2 * r, 2 * r))
end
function LuaBall:get_center(p_transform) return center(p_transform) end
function LuaBall:intersect_segment() return false end
