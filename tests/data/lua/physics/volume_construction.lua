-- Building volumes: constructors and their refusals, creation parameters,
-- properties and the edits of a convex polyhedron.
dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

-- Constructors and their argument checks.
check("sphere default radius", SphereVolume:new():get_radius(), 1)
check("sphere radius from text", SphereVolume:new("2.5"):get_radius(), 2.5)
check_error("sphere nil radius", error_of(SphereVolume.new, SphereVolume, nil),
	"error in function 'new'.", "argument #2", "'number' expected")
check_error("sphere extra argument", error_of(SphereVolume.new, SphereVolume, 1, 2),
	"argument #3", "'[no object]' expected")
check("sphere of radius 0 is kept", SphereVolume:new(0):get_radius(), 0)
check("pill default radius", PillVolume:new(2):get_radius(), 1)
check("pill height", PillVolume:new(2, 0.5):get_height(), 2)
check_error("ellipsoid from a number", error_of(EllipsoidVolume.new, EllipsoidVolume, 2),
	"argument #2", "'[no object]' expected")
check("ellipsoid radius", EllipsoidVolume:new(Vector3(1, 2, 3)):get("radius").z, 3)
check_error("convex without arguments", error_of(ConvexPolygonVolume.new, ConvexPolygonVolume),
	"error in function 'new'.", "argument #2", "'number' expected")
check_error("plane from a number", error_of(PlaneVolume.new, PlaneVolume, 1), "argument #2", "'[no object]' expected")
check("plane default normal", PlaneVolume():get_plane().normal.y, 1)

-- The prism of six sides, radius 1 and half height 0.5.
local prism = ConvexPolygonVolume(6, 1, 0.5)
check("prism faces", prism:get_face_count(), 8)
check("prism vertices", prism:get_vertex_count(), 12)
check("prism edges", prism:get_edge_count(), 18)
check("prism type", prism:get_volume_type(), Volume.CONVEX_POLYGON)
check("prism is not concave", prism:is_concave(), false)
check("prism is valid", prism:is_valid(), true)

-- The counts constructor: below 3 nothing is allocated.
local small, index_count = ConvexPolygonVolume:new(2, 3, 3, 3)
check("counts below 3 are invalid", small:is_valid(), false)
check("face index count returned", index_count, 3)
local counted = ConvexPolygonVolume:new(4, 3, 6, 4)
check("counts build arrays", counted:is_valid(), true)
check("every face gets the count", counted:get_face_index_count(3), 3)
local varied = ConvexPolygonVolume:new(4, { 3, 4, 5, 6 }, 6, 4)
check("count table first face", varied:get_face_index_count(0), 3)
check("count table last face", varied:get_face_index_count(3), 6)
check_error("count table of another length", error_of(ConvexPolygonVolume.new, ConvexPolygonVolume, 4, { 3, 3 }, 6, 4),
	"argument #3", "'number' expected")

-- The planes constructor: a table of planes, or one plane with its count
-- capped at the planes given.
local faces = {}
for _, n in ipairs({ { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } }) do
	table.insert(faces, Plane(Vector3(n[1], n[2], n[3]), 1))
end
local planes_box = ConvexPolygonVolume:new(faces, 6)
check("box from six planes", planes_box:get_face_count(), 6)
check("box from six planes vertices", planes_box:get_vertex_count(), 8)
local one = ConvexPolygonVolume:new(faces[1], 6)
check("one plane bounds nothing", one:is_valid(), false)

-- Bad indices answer neutrally.
check("face index out of range", prism:get_face_index(99, 0), -1)
check("edge out of range", prism:get_edge_v1(99), -1)
check_vector("vertex out of range", prism:get_vertex(99), 0, 0, 0)
check_error("set_vertex with nil", error_of(prism.set_vertex, prism, 0, nil), "argument #3", "'value' expected")

-- Calls.
check("needs_presave", prism:call("needs_presave"), true)
check("other call", prism:call("other"), nil)
check("is_geometry_convex needs the class", string.find(error_of(prism.is_geometry_convex, prism, nil), "argument #1") ~= nil, true)

-- Properties.
local sphere = SphereVolume(2)
check("set returns the value", sphere:set("radius", 3), 3)
check("set stores nothing", sphere:get_radius(), 2)
check("get radius", sphere:get("radius"), 2)
check("get unknown", sphere:get("size"), nil)
sphere:set_radius(0)
check("set_radius(0) is refused", sphere:get_radius(), 2)
local list = List_IAPI__PropertyInfo_()
PillVolume():get_property_list(list)
check("pill properties", list:size(), 2)
check("pill radius first", list:begin():get().path, "radius")
PillVolume():get_property_list(nil)
check("nil list appends nothing", list:size(), 2)
local mesh = TriangleMeshVolume()
mesh:set("triangles", real_array({ 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1 }))
local triangles = mesh:get("triangles")
check("triangles read back", array_size(triangles), 18)
local unconfigured = TriangleMeshVolume()
check_vector("unconfigured box", unconfigured:compute_AABB(Matrix4()).size, 0, 0, 0)

-- Creation parameters: the object or nil, and the type string as passed.
local function params(p_entries)
	local t = Table_String_Variant_()
	for k, v in pairs(p_entries) do
		t:set(k, v)
	end
	return t
end
local made, type_name = SphereVolume:IAPI_DEFAULT_INSTANCE_FUNC("SphereVolume", params({ radius = 0.5 }))
check("sphere from parameters", made:get_radius(), 0.5)
check("sphere type string", type_name, "SphereVolume")
check("made as its own class", tolua.type(made), "SphereVolume")
made, type_name = SphereVolume:IAPI_DEFAULT_INSTANCE_FUNC("SphereVolume", params({ radius = 0 }))
check("sphere radius 0 refused", made, nil)
check("refused type string", type_name, "SphereVolume")
check("sphere without radius refused", (SphereVolume:IAPI_DEFAULT_INSTANCE_FUNC("SphereVolume", params({}))), nil)
check("pill without height refused", (PillVolume:IAPI_DEFAULT_INSTANCE_FUNC("PillVolume", params({ radius = 0.5 }))), nil)
made = PillVolume:IAPI_DEFAULT_INSTANCE_FUNC("PillVolume", params({ radius = 0.5, height = 1.5 }))
check("pill from parameters", made:get_height(), 1.5)
made = PlaneVolume:IAPI_DEFAULT_INSTANCE_FUNC("PlaneVolume", params({ plane = Plane(Vector3(0, 0, 1), 2) }))
check("plane from parameters", made:get_plane().d, 2)
check("convex without face_count refused",
	(ConvexPolygonVolume:IAPI_DEFAULT_INSTANCE_FUNC("ConvexPolygonVolume", params({ face_indices = 1 }))), nil)
print("done")
