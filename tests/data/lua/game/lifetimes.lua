-- Who keeps what alive: records a level or catalogue lends by address, a
-- catalogue borrowed by levels and renderers, a level held by its renderer.
-- Prints "ok <name>" or "FAIL <name>: ..." per check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

local Z = Zennavold

local function collect()
	collectgarbage()
	collectgarbage()
end

-- Whether the userdata still reaches an object (a detached one casts to nil).
local function attached(p_userdata)
	return tolua.cast(p_userdata, tolua.type(p_userdata)) ~= nil
end

-- Floors and rows replaced by set_map_size are detached.
local map = Z.Map(2, 2, 2, 5, 5)
local floor = map:get_floor(1)
local row = floor:get_row(3)
map:set_map_size(3, 6, 6)
check("floor replaced", raises_invalid_self(floor.get_row_count, floor), true)
check("row of the replaced floor", raises_invalid_self(row.find, row, 1), true)
check("set_cell of the replaced floor names itself", raises(floor.set_cell, "invalid 'self' in function 'set_cell'", floor, 1, 1, nil), true)
check("new floor", map:get_floor(1):get_column_count(), 6)

-- Everything the level lent is detached when the script deletes it.
local edit = map:get_edit_data()
check("bundle array lent", attached(map:get_bundles()), true)
local grid_color = edit.grid_color
local bundles = map:get_bundles()
local items = map:get_item_map()
floor = map:get_floor(0)
row = floor:get_row(0)
map:delete()
for _, view in ipairs({
	{ "edit record", function() return edit.grid_visible end },
	{ "edit colour", function() return grid_color.r end },
	{ "floor", function() return floor:get_row_count() end },
	{ "row", function() return row:find(0) end },
}) do
	check(view[1] .. " after delete", raises_invalid_self(view[2]), true)
end
check("bundle array detached", attached(bundles), false)
check("item table detached", attached(items), false)

-- A view keeps its level alive while the script holds it.
local kept_floor = Z.Map(2, 2, 1, 3, 3):get_floor(0)
collect()
check("floor keeps its level", kept_floor:get_column_count(), 3)
local kept_row = Z.Floor(4, 4):get_row(1)
collectgarbage()
check("row keeps its floor", kept_row:find(2), -1)

-- Catalogue slots and their colours are detached with the catalogue.
local data = Z.MapData()
local spare = Z.MapData:new()
local theme = Z.FloorThemeModel()
theme.floor_type = 2
spare:add_floor(theme)
local slot = spare:get_floor(0)
local slot_color = slot.color
check("slot read", slot.floor_type, 2)
spare:delete()
check("slot after delete", raises_invalid_self(function() return slot.floor_type end), true)
check("slot colour after delete", raises_invalid_self(function() return slot_color.a end), true)

-- A catalogue in use is neither deleted nor collected.
local level = Z.Map(2, 2, 1, 3, 3)
local borrowed = Z.MapData:new()
level:set_map_data(borrowed)
borrowed:delete()
check("borrowed catalogue still answers", borrowed:get_floor_count(), 0)
local weak = setmetatable({}, { __mode = "v" })
do
	local local_data = Z.MapData()
	level:set_map_data(local_data)
	weak[1] = local_data
end
collect()
check("borrowed catalogue not collected", weak[1] ~= nil, true)
level:set_map_data(nil)
collect()
check("released catalogue collected", weak[1], nil)
local render = Z.MapRender:new(level, borrowed)
level:set_map_data(nil)
borrowed:delete()
check("catalogue of a renderer still answers", borrowed:get_floor_count(), 0)

-- A level dropped by the script lives on in its renderer.
level = nil
collectgarbage()
check("renderer keeps its level", render:get_map():get_column_count(), 3)
render:delete()
collectgarbage()
borrowed:delete()
check("catalogue released by the renderer", raises_invalid_self(borrowed.get_floor_count, borrowed), true)

-- Bundle indexes outside the array write nothing.
local bundled = Z.Map(2, 2, 1, 3, 3)
bundled:generate_bundles()
bundled:request_bundle_refresh(1000000)
bundled:generate_bundle(-1)
bundled:request_bundle_refresh_at(0, 1000000, 0)
bundled:generate_bundle_at(0, 0, 1000000)
check("bundles kept", bundled:get_bundle_size_cr(), 10)
bundled:delete()
print("done")
