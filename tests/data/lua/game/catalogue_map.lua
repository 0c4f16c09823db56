-- The floor-theme catalogue and levels from scripts: packs and themes,
-- sizes, locations, items, bundles and the editing record.
-- Prints "ok <name>" or "FAIL <name>: ..." per check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

local Z = Zennavold

-- Themes: integers start at 0; the colour is the record's own.
local theme = Z.FloorThemeModel()
check_rows("new theme", {
	{ "content_pack", theme.content_pack, 0 },
	{ "floor_index", theme.floor_index, 0 },
	{ "floor_type", theme.floor_type, 0 },
	{ "lod_texture_index", theme.lod_texture_index, 0 },
	{ "model", theme.model, nil },
	{ "alpha", theme.color.a, 255 },
})
local colour = theme.color
colour.r = 9
check("theme colour is a view", theme.color.r, 9)
theme.color = Color(1, 2, 3, 4)
check("assigned colour is copied", colour.g, 2)
local texture = Lua__Texture:new()
theme.model = texture
check("a texture is no mesh", theme.model, nil)
check("colour refuses nil", raises(function() theme.color = nil end, "invalid type in variable assignment."), true)

-- The catalogue: packs record the index of their first theme.
check("no catalogue yet", Z.MapData:get_singleton(), nil)
local data = Z.MapData()
check("first catalogue is the singleton", Z.MapData:get_singleton() == data, true)
check("FLOOR_LOD_DIVISOR", Z.MapData.FLOOR_LOD_DIVISOR, 16)
check("new catalogue themes", data:get_floor_count(), 0)
check("new catalogue packs", data:get_content_pack_count(), 0)
check("theme outside is empty", data:get_floor(0).floor_type, 0)
local pack_a, pack_b, stranger = DummyNode:new(), DummyNode:new(), DummyNode:new()
data:add_content_pack(pack_a)
for i = 1, 3 do
	theme.floor_type = i
	data:add_floor(theme)
end
data:add_content_pack(pack_b)
for i = 1, 3 do
	data:add_floor(theme)
end
check_rows("catalogue", {
	{ "themes", data:get_floor_count(), 6 },
	{ "packs", data:get_content_pack_count(), 2 },
	{ "pack index of B", data:get_pack_index(pack_b), 3 },
	{ "pack index of a stranger", data:get_pack_index(stranger), -1 },
	{ "floor index of B's first", data:get_floor_index(1, 0), 3 },
	{ "floor index past the themes", data:get_floor_index(0, 7), 7 },
	{ "floor index of no pack", data:get_floor_index(5, 0), -1 },
	{ "pack B", data:get_content_pack(1) == pack_b, true },
	{ "pack outside", data:get_content_pack(2), nil },
	{ "theme copied in", data:get_floor(2).floor_type, 3 },
	{ "theme slot colour", data:get_floor(2).color.b, 3 },
})
theme.floor_type = 0
check("the script's record stays its own", data:get_floor(0).floor_type, 1)

-- Sizes.
local big = Z.Map()
check("default map", big:get_floor_count() .. "/" .. big:get_column_count() .. "/" .. big:get_row_count(), "100/100/100")
local map = Z.Map(1.5, 3, 2, 10, 20)
check_rows("map", {
	{ "floor height", map:get_floor_height(), 1.5 },
	{ "cell size", map:get_cell_size(), 3 },
	{ "floors", map:get_floor_count(), 2 },
	{ "columns", map:get_column_count(), 10 },
	{ "rows", map:get_row_count(), 20 },
	{ "id", map:get_id(), -1 },
	{ "next id", map:get_next_level_id(), 0 },
	{ "name", map:get_name(), "Map" },
	{ "floor outside", map:get_floor(2), nil },
})
local floor, column, row = Z.Map:get_location(3 * 65536 + 2 * 256 + 1, 0, 0, 0)
check("location", floor .. "," .. column .. "," .. row, "1,2,3")

-- Cells through the level.
local cell = Z.Cell()
cell.floor_theme = 4
map:set_cell(1, 2, 3, cell)
check("level cell", map:get_cell(1, 2, 3).floor_theme, 4)
check("level floor cell", map:get_floor(1):get_cell(2, 3).col, 2)
map:set_cell(1, 2, 3, nil)
check("level cell removed", map:get_cell(1, 2, 3):is_empty(), true)

-- Bundles: 10 and 10 from the start, 10 and 1 in design mode.
check("new bundle sizes", map:get_bundle_size_cr() .. "/" .. map:get_bundle_size_floor(), "10/10")
map:generate_bundles()
check("play bundle sizes", map:get_bundle_size_cr() .. "/" .. map:get_bundle_size_floor(), "10/10")
local f, r, c = map:get_bundle_pos(map:get_bundle_idx(1, 13, 7), 0, 0, 0)
check("bundle's first cell", f .. "," .. r .. "," .. c, "0,10,0")
map:generate_bundle(1000000)
map:request_bundle_refresh(1000000)
map:request_bundle_refresh_at(0, 0, 30)
map:set_cell(0, 30, 0, cell)
map:set_edit_mode(true)
map:generate_bundles()
check("design bundle sizes", map:get_bundle_size_cr() .. "/" .. map:get_bundle_size_floor(), "10/1")
check("bundle array", tolua.type(map:get_bundles()), "DVector<Zennavold::Map::BundleBlock>")
local block = Z.Map.BundleBlock()
check("new bundle block", tostring(block.mesh) .. "/" .. block.last_pass .. "/" .. tostring(block.needs_refresh), "nil/0/false")

-- Items under the item parent.
local parent = SceneNode:new()
map:set_item_parent(parent)
local item = Z.Item()
local item_scene = Z.MapItemScene:new()
item.node = item_scene
item.points = 4
map:add_item(1, 2, 3, item)
check_rows("item", {
	{ "at its place", map:has_item(1, 2, 3), true },
	{ "not elsewhere", map:has_item(1, 3, 2), false },
	{ "copy handed out", map:get_item(1, 2, 3).node == item_scene, true },
	{ "points counted", map:edit_get_total_used_points(), 4 },
	{ "hung under the parent", item_scene:get_parent() == parent, true },
})
-- Objects get their ids from the object store, which this run has not.
check("find_item_type of a scene never stored", table.concat({ map:find_item_type(item_scene:get_ID(), 7, 7, 7) }, ","), "-1,-1,-1")
check("find_item_type of nothing", table.concat({ map:find_item_type(123456, 7, 7, 7) }, ","), "-1,-1,-1")
local function scene_item()
	local placed = Z.Item()
	placed.node = Z.MapItemScene()
	return placed
end
check("add_item with names only", map:add_item(0, 1, 1, scene_item(), "names"), "names")
check("add_item names and values", table.concat({ map:add_item(0, 1, 2, scene_item(), 1, 2) }, ","), "1,2")
check("add_item needs an item", raises(map.add_item, "error in function 'add_item'.", map, 0, 1, 1, nil), true)
map:remove_item(1, 2, 3)
check("item removed", map:has_item(1, 2, 3), false)
check("item map", tolua.type(map:get_item_map()), "const std::map<Zennavold::ItemMapPosition,Zennavold::Item>")

-- The editing record is the level's own.
local edit = map:get_edit_data()
check("edit mode in the record", edit.edit_mode, true)
edit.grid_visible = false
check("grid hidden through the record", map:edit_is_grid_visible(), false)
map:edit_set_grid_color(Color(5, 6, 7, 8))
check("grid colour seen by the record", edit.grid_color.g, 6)
map:edit_set_floors_visible(2, 3)
check("floors visible", edit.floors_below_count .. "/" .. edit.floors_above_count, "2/3")

-- Property lists need a list.
check("property list needs a list", raises(map.get_property_list, "error in function 'get_property_list'.", map, nil), true)
check("method list needs a list", raises(map.get_method_list, "error in function 'get_method_list'.", map, nil), true)
local properties = List_IAPI__PropertyInfo_()
map:get_property_list(properties)
check("properties listed", properties:size() > 0, true)
check("set hands the value back", map:set("song", "tune"), "tune")
check("song", map:get("song"), "tune")

map:delete()
big:delete()
parent:delete()
item_scene:delete()
texture:delete()
pack_a:delete()
pack_b:delete()
stranger:delete()
print("done")
