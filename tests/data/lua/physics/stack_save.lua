-- Run 1: three boxes dropped in a stack onto a floor, 300 steps of the scene
-- main loop; then a box volume and a two-triangle mesh volume saved by path.
local main = Main:create() -- registers the volume types with persistence
local loop = SceneMainLoop:new()
local root = SceneNode:new()
local floor = CollisionNode:new()
floor:set_volume(PlaneVolume:new())
root:add_child(floor)
local boxes = {}
for i = 1, 3 do
	local box = RigidBodyNode:new()
	box:set_volume(ConvexPolygonVolume(Vector3(0.5, 0.5, 0.5)))
	root:add_child(box)
	box:get_rigid_body():set_transform(Matrix4():load_translate(0, 0.5 + 1.1 * (i - 1), 0))
	boxes[i] = box
end
loop:set_scene_tree(root)
loop:set_process_flags(Node.MODE_FLAG_GAME)
for _ = 1, 300 do
	loop:iteration(1 / 60)
end
print(string.format("top box at %.2f", boxes[3]:get_rigid_body():get_transform():get_translation().y))
loop:set_scene_tree(nil)
loop:delete()
root:delete()

local box = ConvexPolygonVolume(Vector3(0.5, 1, 2))
local ramp = TriangleMeshVolume()
local triangles = Variant(Variant.REAL_ARRAY, 18)
for i, n in ipairs({ 0, 0, 0, 2, 0, 0, 0, 1, 2, 2, 0, 0, 2, 1, 2, 0, 1, 2 }) do
	triangles:array_set_real(i - 1, n)
end
ramp:set("triangles", triangles)
local persist = IAPI_Persist:get_singleton()
print("save " .. persist:save(box, "volumes/box") .. " " .. persist:save(ramp, "volumes/ramp"))
describe_volume("box", box)
describe_volume("ramp", ramp)
main:delete()
