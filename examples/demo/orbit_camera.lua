-- A camera that circles a point of the scene: the player turns it around
-- (yaw), tilts it (pitch) and moves it nearer or farther (distance). The
-- angles and the distance stay inside limits, so the camera never passes
-- over the top nor under the floor.

local OrbitCamera = {}
OrbitCamera.__index = OrbitCamera

local MIN_PITCH, MAX_PITCH = 0.1, 1.45
local MIN_DISTANCE, MAX_DISTANCE = 4, 30
local UP = Vector3(0, 1, 0)

local function clamp(p_value, p_low, p_high)
	return math.max(p_low, math.min(p_high, p_value))
end

-- A camera node looking at p_target from p_distance away, p_yaw around the
-- vertical and p_pitch above the horizon (radians), with a p_aspect view.
function OrbitCamera.new(p_target, p_yaw, p_pitch, p_distance, p_aspect)
	local self = setmetatable({ target = p_target, yaw = p_yaw, pitch = p_pitch, distance = p_distance }, OrbitCamera)
	self.node = CameraNode:new()
	local projection = Matrix4()
	projection:set_projection(60, p_aspect, 0.1, 200)
	self.node:set_projection_matrix(projection)
	self:place()
	return self
end

-- Where the eye is for the current angles and distance.
function OrbitCamera:eye()
	local across = self.distance * math.cos(self.pitch)
	return Vector3(self.target.x + across * math.sin(self.yaw), self.target.y + self.distance * math.sin(self.pitch),
		self.target.z + across * math.cos(self.yaw))
end

function OrbitCamera:place()
	self.node:set_global_matrix(Matrix4():set_lookat(self:eye(), self.target, UP))
end

function OrbitCamera:turn(p_yaw, p_pitch)
	self.yaw = (self.yaw + p_yaw) % (2 * math.pi)
	self.pitch = clamp(self.pitch + p_pitch, MIN_PITCH, MAX_PITCH)
	self:place()
end

-- p_factor above 1 moves away, below 1 comes nearer.
function OrbitCamera:zoom(p_factor)
	self.distance = clamp(self.distance * p_factor, MIN_DISTANCE, MAX_DISTANCE)
	self:place()
end

return OrbitCamera
