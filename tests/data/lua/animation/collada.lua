-- COLLADA documents imported from a script, in a window (meshes need the
-- renderer): a triangle under a node, and a translate animated by two keys.
-- Argument: the folder holding triangle.dae and translate.dae.
dofile(string.match(arg[0], "^(.*/)") .. "checks.lua")
local folder = arg[1]
local triangle = folder .. "/triangle.dae"

local main = Main:create()

local root = Collada:import_scene(triangle)
check("root usertype", tolua.type(root), "SceneNode")
check("one child", root:get_child_count(), 1)
check("a mesh node", tolua.type(root:get_child_by_index(0)), "MeshNode")

local given = SceneNode()
check("the given root comes back", Collada:import_scene(triangle, given) == given, true)
check("imported below it", given:get_child_count(), 1)
local with_nil = Collada:import_scene(triangle, nil)
check("nil root makes one", tolua.type(with_nil), "SceneNode")
check("nil root imports", with_nil:get_child_count(), 1)
local not_a_node = Animation()
local cast_away = Collada:import_scene(triangle, not_a_node)
check("a root of another class is ignored", cast_away ~= nil and cast_away ~= not_a_node, true)
not_a_node:delete()

local anim = Collada:import_animation(folder .. "/translate.dae")
check("animation usertype", tolua.type(anim), "Animation")
check("one track", anim:get_track_count(), 1)
local ts = Animation.TrackState()
anim:get_track_state(0, 0.5, ts)
check("sampled from the document", ts.has_location, true)

check("missing document", Collada:import_animation(folder .. "/none.dae"), nil)
check("missing scene", Collada:import_scene(folder .. "/none.dae"), nil)
check_error("called without the class", error_of(Collada.import_scene, triangle),
	"function 'import_scene'", "#1", "Collada")
check_error("a third argument", error_of(Collada.import_scene, Collada, triangle, given, 1),
	"function 'import_scene'", "#3", "[no object]")
check_error("a number as root", error_of(Collada.import_scene, Collada, triangle, 5),
	"function 'import_scene'", "#3", "[no object]")
check_error("import_animation takes a path", error_of(Collada.import_animation, Collada, triangle, 1),
	"function 'import_animation'", "#3", "[no object]")
check("no way to a loader", AnimationFormatLoaderCollada.new, nil)
check_error("loader entry without self", error_of(AnimationFormatLoaderCollada.load_animation, nil, triangle, nil),
	"load_animation")

root:delete()
given:delete()
with_nil:delete()
cast_away:delete()
anim:delete()
collectgarbage()
print("done")
