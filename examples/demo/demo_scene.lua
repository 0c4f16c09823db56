-- What the demo shows: a textured floor lit by a directional light, three
-- coloured pillars standing on it and balls that fall as rigid bodies. The
-- floor and the pillars are collision nodes, so the balls land and bounce
-- on them. Everything is made through the engine's script API.

local floor_texture = require("floor_texture.lua")

local DemoScene = {}
DemoScene.__index = DemoScene

DemoScene.FLOOR_HALF = 10 -- the floor spans -10..10 in x and z, at y = 0
DemoScene.BALL_RADIUS = 0.5
DemoScene.DROP_HEIGHT = 7
DemoScene.MAX_BALLS = 24 -- past this many, the oldest ball is dropped again

local BALL_COLOURS = {
	Color(230, 70, 50, 255),
	Color(250, 190, 40, 255),
	Color(60, 170, 90, 255),
	Color(70, 120, 230, 255),
	Color(180, 80, 200, 255),
}

-- Each pillar: where it stands, its half sizes and its colour.
local PILLARS = {
	{ Vector3(-4, 0, -3), Vector3(0.8, 2.2, 0.8), Color(200, 60, 60, 255) },
	{ Vector3(4.5, 0, -2), Vector3(1.2, 1.2, 1.2), Color(60, 160, 200, 255) },
	{ Vector3(-1, 0, -6), Vector3(2.5, 0.9, 0.9), Color(120, 200, 90, 255) },
}

local function lit_material(p_renderer, p_colour)
	local material = p_renderer:create_material()
	material:set("color/diffuse", p_colour)
	material:set("color/ambient", p_colour)
	material:set("color/specular", Color(90, 90, 90, 255))
	return material
end

-- A REAL_ARRAY Variant holding p_values in order.
local function real_array(p_values)
	local array = Variant(Variant.REAL_ARRAY, #p_values)
	for i, value in ipairs(p_values) do
		array:array_set_real(i - 1, value)
	end
	return array
end

-- An ellipsoid mesh with half sizes p_half in its colour. The renderer's
-- sphere takes each vertex's position as its normal, which is of unit
-- length only on the unit sphere (a longer one makes the highlights glare):
-- the normals are worked out again from the ellipsoid's shape.
local function ellipsoid_mesh(p_renderer, p_half, p_colour)
	local mesh = p_renderer:make_sphere(16, 24, 1, p_half)
	local surface = mesh:get_surface(0)
	local positions = surface:get_array(Surface.ARRAY_VERTEX)
	local normals = {}
	for i = 0, positions:size() - 1, 3 do
		local normal = Vector3(positions:array_get_real(i) / (p_half.x * p_half.x),
			positions:array_get_real(i + 1) / (p_half.y * p_half.y), positions:array_get_real(i + 2) / (p_half.z * p_half.z))
		normal:normalize()
		table.insert(normals, normal.x)
		table.insert(normals, normal.y)
		table.insert(normals, normal.z)
	end
	surface:set_array(Surface.ARRAY_NORMAL, real_array(normals))
	surface:set_material(lit_material(p_renderer, p_colour))
	return mesh
end

-- The floor as two triangles facing up, its texture repeated so that each
-- checker square covers one unit.
local function floor_mesh(p_renderer)
	local half = DemoScene.FLOOR_HALF
	local corners = { { -half, -half }, { half, -half }, { half, half }, { -half, half } }
	local vertices, normals, uvs = {}, {}, {}
	for _, corner in ipairs({ 1, 2, 3, 1, 3, 4 }) do -- clockwise seen from above: front faces
		local x, z = corners[corner][1], corners[corner][2]
		for _, value in ipairs({ x, 0, z }) do
			table.insert(vertices, value)
		end
		for _, value in ipairs({ 0, 1, 0 }) do
			table.insert(normals, value)
		end
		table.insert(uvs, x / floor_texture.SQUARES)
		table.insert(uvs, z / floor_texture.SQUARES)
	end
	local surface = p_renderer:create_surface()
	surface:create(Surface.PRIMITIVE_TRIANGLES, Surface.FORMAT_ARRAY_VERTEX + Surface.FORMAT_ARRAY_NORMAL + Surface.FORMAT_ARRAY_TEX_UV_0, 0, 6)
	surface:set_array(Surface.ARRAY_VERTEX, real_array(vertices))
	surface:set_array(Surface.ARRAY_NORMAL, real_array(normals))
	surface:set_array(Surface.ARRAY_TEX_UV_0, real_array(uvs))
	local material = lit_material(p_renderer, Color(255, 255, 255, 255))
	material:set("textures/diffuse", floor_texture.load(p_renderer))
	surface:set_material(material)
	local mesh = p_renderer:create_mesh()
	mesh:add_surface(surface)
	return mesh
end

-- A mesh node showing p_mesh, placed at p_place.
local function mesh_node(p_mesh, p_place)
	local node = MeshNode:new_local()
	node:set_mesh(p_mesh)
	node:set_global_matrix(p_place)
	return node
end

-- A collision node of p_volume at p_place.
local function collision_node(p_volume, p_place)
	local node = CollisionNode:new_local()
	node:set_volume(p_volume)
	node:set_global_matrix(p_place)
	return node
end

-- Sunlight from the upper left, slightly from the front.
local function sun(p_renderer)
	local light = p_renderer:create_light()
	light:set_mode(Light.MODE_DIRECTIONAL)
	light:set_diffuse(Color(255, 248, 230, 255))
	light:set_ambient(Color(70, 70, 80, 255))
	light:set_specular(Color(255, 255, 255, 255))
	-- A light shines along the -y of its matrix: tilt that down and aside.
	local turn = Matrix4()
	turn:rotate_y(-0.6)
	turn:rotate_x(0.5)
	light:set_matrix(turn)
	return light
end

function DemoScene.new(p_renderer)
	local self = setmetatable({ renderer = p_renderer, balls = {}, dropped = 0 }, DemoScene)
	self.root = SceneNode:new()
	self.root:add_child(mesh_node(floor_mesh(p_renderer), Matrix4()))
	self.root:add_child(collision_node(PlaneVolume:new(), Matrix4()))
	for _, pillar in ipairs(PILLARS) do
		local place = Matrix4():load_translate(pillar[1].x, pillar[2].y, pillar[1].z)
		self.root:add_child(mesh_node(ellipsoid_mesh(p_renderer, pillar[2], pillar[3]), place))
		self.root:add_child(collision_node(EllipsoidVolume:new(pillar[2]), place))
	end
	self.ball_meshes = {}
	local radius = DemoScene.BALL_RADIUS
	for i, colour in ipairs(BALL_COLOURS) do
		self.ball_meshes[i] = ellipsoid_mesh(p_renderer, Vector3(radius, radius, radius), colour)
	end
	self.light = sun(p_renderer)
	p_renderer:get_spatial_indexer():add_global_light(self.light)
	return self
end

-- Where the n-th ball starts: on a spiral above the middle of the floor, so
-- balls land beside each other and roll off the ones below.
local function drop_point(p_index)
	local angle = p_index * 2.4
	local radius = 0.7 * math.sqrt(p_index % 20)
	return Vector3(radius * math.cos(angle), DemoScene.DROP_HEIGHT, radius * math.sin(angle))
end

local function new_ball(p_mesh)
	local ball = RigidBodyNode:new_local()
	ball:set_volume(SphereVolume:new(DemoScene.BALL_RADIUS))
	ball:set_mass(1)
	ball:set_bounce(0.4)
	ball:add_child(mesh_node(p_mesh, Matrix4()))
	return ball
end

-- Drops one more ball; when there are enough, the oldest is picked up and
-- dropped again instead. Returns the ball's node.
function DemoScene:drop_ball()
	self.dropped = self.dropped + 1
	local ball
	if #self.balls < DemoScene.MAX_BALLS then
		ball = new_ball(self.ball_meshes[(self.dropped - 1) % #self.ball_meshes + 1])
		self.root:add_child(ball)
	else
		ball = table.remove(self.balls, 1)
	end
	table.insert(self.balls, ball)
	local body = ball:get_rigid_body()
	body:set_transform(Matrix4():load_translate(drop_point(self.dropped)))
	body:set_linear_velocity(Vector3(0, 0, 0))
	body:set_angular_velocity(Vector3(0, 0, 0))
	return ball
end

-- Lets go of the light; the scene's nodes go with the root.
function DemoScene:release()
	self.renderer:get_spatial_indexer():remove_global_light(self.light)
	self.root:delete()
end

return DemoScene
