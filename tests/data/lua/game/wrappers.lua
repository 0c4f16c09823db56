-- Script classes over levels and level renderers: overrides, base calls,
-- construction refused without a level.
-- Prints "ok <name>" or "FAIL <name>: ..." per check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

local Z = Zennavold

class("Level", Z.Lua__Map)
function Level:get_name()
	return "Level"
end
function Level:get(p_path)
	return 3
end

local level = Level:new(2, 2, 1, 4, 5)
check_rows("level", {
	{ "get_name overridden", level:get_name(), "Level" },
	{ "Map__get_name", level:Map__get_name(), "Map" },
	{ "get overridden", level:get("size"), 3 },
	{ "get overridden for every path", level:get("song"), 3 },
	{ "Map__get", level:Map__get("song"), "" },
	{ "Map__set hands the value back", level:Map__set("song", "tune"), "tune" },
	{ "Map__get after Map__set", level:Map__get("song"), "tune" },
	{ "sizes", level:get_column_count() .. "x" .. level:get_row_count(), "4x5" },
	{ "Map__call without a gameplay script", level:Map__call("m", List_Variant_()), nil },
})
check("Map__call refuses nil", raises(level.Map__call, "const List<Variant>", level, "m", nil), true)
local bare = Z.Lua__Map:new(2, 2, 1, 3, 3)
check("unbound wrapper is a level", bare:get_name() .. "/" .. bare:get_column_count(), "Map/3")

-- Renderers: the stored box, a script's box, no level refused.
local data = Z.MapData()
local map = Z.Map()
local render = Z.MapRender:new(map, data)
check("renderer's level", render:get_map() == map, true)
check("default level box", box_text(render:get_static_volume()), "(0, 0, 0)+(200, 200, 200)")
check("renderer needs a catalogue argument", raises(Z.MapRender.new, "error in function 'new'.", Z.MapRender, map), true)
check("that argument is a catalogue", string.match(error_text_of(Z.MapRender.new, Z.MapRender, map), "argument #3") ~= nil, true)
check("catalogue error names it", raises(Z.MapRender.new, "Zennavold::MapData", Z.MapRender, map), true)
check("no level, no renderer", Z.MapRender:new(nil, data), nil)
check("a node is no level", Z.MapRender:new(DummyNode:new_local(), data), nil)
local blind = Z.MapRender:new(map, nil)
check("renderer without a catalogue", blind:get_map() == map, true)
blind:delete()

class("Shown", Z.Lua__MapRender)
function Shown:get_static_volume()
	return Rect3(Vector3(1, 2, 3), Vector3(4, 5, 6))
end
local small = Z.Map(2, 2, 1, 2, 3)
local shown = Shown:new(small, data)
check("script box", box_text(shown:get_static_volume()), "(1, 2, 3)+(4, 5, 6)")
check("stored box", box_text(shown:MapRender__get_static_volume()), "(0, 0, 0)+(4, 2, 6)")
check("wrapper needs a level", Shown:new(nil, data), nil)

shown:delete()
render:delete()
small:delete()
map:delete()
bare:delete()
level:delete()
print("done")
