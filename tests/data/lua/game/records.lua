-- Level records from scripts: cells, rows, floors, items and item scenes.
-- Prints "ok <name>" or "FAIL <name>: ..." per check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

local Z = Zennavold

-- Cells: the defaults, and each field written through the number helper
-- (truncated, then the field's own bits), the other bit field kept.
local cell = Z.Cell()
check("new cell", cell_text(cell), "0/2/65535/0")
check("new cell is empty", cell:is_empty(), true)
check("FLOOR_EMPTY", Z.Cell.FLOOR_EMPTY, 65535)
for _, row in ipairs({
	{ "floor_flags", 70, "6/2/65535/0" },
	{ "floor_orientation", 5, "6/1/65535/0" },
	{ "col", -1.5, "6/1/65535/255" },
	{ "floor_theme", 65536 + 7.9, "6/1/7/255" },
	{ "floor_flags", "3", "3/1/7/255" },
}) do
	cell[row[1]] = row[2]
	check("cell " .. row[1] .. " = " .. tostring(row[2]), cell_text(cell), row[3])
end
check("cell no longer empty", cell:is_empty(), false)
check("copied cell", cell_text(Z.Cell(cell)), "3/1/7/255")
check("cell field refuses a table", raises(function() cell.col = {} end, "invalid type in variable assignment."), true)

-- Floors: cells stored by column, rows sorted, copies handed back.
local floor = Z.Floor(10, 10)
check("floor size", floor:get_column_count() .. "x" .. floor:get_row_count(), "10x10")
local default_floor = Z.Floor()
check("default floor", default_floor:get_column_count() .. "x" .. default_floor:get_row_count(), "100x100")
check("row of a new floor", floor:get_row(2):find(5), -1)
floor:set_cell(3, 2, cell)
floor:set_cell(0, 2, cell)
local stored = floor:get_cell(3, 2)
check("stored cell takes its column", stored.col, 3)
check("stored cell keeps its theme", stored.floor_theme, 7)
stored.floor_theme = 9
check("get_cell hands out a copy", floor:get_cell(3, 2).floor_theme, 7)
floor:set_cell(0, 2, nil)
local row = floor:get_row(2)
check_rows("row find", {
	{ "3", row:find(3), 0 },
	{ "1", row:find(1), 0 },
	{ "7", row:find(7), 1 },
})
check("floor with a cell", floor:is_empty(), false)
floor:set_cell(3, 2, Z.Cell())
check("an empty cell removes", floor:is_empty(), true)
check("get_row out of range", default_floor:get_row(100), nil)
check("get_cell out of range is empty", floor:get_cell(-1, 0):is_empty(), true)
-- A read cell is a plain copy of the script's own: its fields stay its own,
-- a cast finds the same object, and it outlives many collected reads.
floor:set_cell(4, 4, cell)
local kept = floor:get_cell(4, 4)
kept.note = "mine"
check_rows("read cell", {
	{ "keeps a field of its own", kept.note, "mine" },
	{ "leaves the globals alone", rawget(_G, "note"), nil },
	{ "casts to itself", rawequal(tolua.cast(kept, "Zennavold::Cell"), kept), true },
	{ "casts to const itself", rawequal(tolua.cast(kept, "const Zennavold::Cell"), kept), true },
})
local cast = tolua.cast(floor:get_cell(4, 4), "Zennavold::Cell")
for i = 1, 20000 do
	floor:get_cell(i % 10, 4)
end
collectgarbage()
collectgarbage()
check("cell outlives collected reads", cell_text(kept), "3/1/7/4")
check("cast cell outlives its collected reads", cell_text(cast), "3/1/7/4")
check("stored cell unchanged by reads", cell_text(floor:get_cell(4, 4)), "3/1/7/4")
floor:set_cell(4, 4, nil)
local refused = Z.Floor(256, 10)
check("refused floor has no columns", refused:get_column_count(), 0)
check("refused floor has no rows", refused:get_row(0), nil)
check("set_cell cell must be a cell", raises(floor.set_cell, "error in function 'set_cell'.", floor, 1, 1, 5), true)

-- Items: the defaults, object references cast to their classes.
local item = Z.Item()
check_rows("new item", {
	{ "orientation", item.orientation, 0 },
	{ "node", item.node, nil },
	{ "content_pack", item.content_pack, nil },
	{ "points", item.points, 0 },
})
local scene = Z.MapItemScene:new()
local pack = DummyNode:new()
item.node = scene
item.content_pack = pack
item.points = 5.7
local copy = Z.Item(item)
check("item copy shares the node", copy.node == scene, true)
check("item copy shares the pack", copy.content_pack == pack, true)
check("item copy points", copy.points, 5)
local plain = SceneNode:new()
copy.node = plain
check("a non-item node reads nil", copy.node, nil)
check("original node kept", item.node == scene, true)
check("node refuses a number", raises(function() copy.node = 3 end, "invalid type in variable assignment."), true)

-- Item scenes: grid position, orientation and a weakly held level.
local fresh = Z.MapItemScene()
check("new item scene position", vector_text(fresh:get_position()), "(-1, -1, -1)")
check("new item scene orientation", fresh:get_orientation(), 0)
check("new item scene level", fresh:get_map(), nil)
scene:set_position(2, 5, 7, 3)
check("item scene position", vector_text(scene:get_position()), "(5, 2, 7)")
check("item scene orientation", scene:get_orientation(), 3)
check("set_position needs four numbers", raises(scene.set_position, "error in function 'set_position'.", scene, 1, 2, 3), true)
local level = Z.Map(2, 2, 1, 4, 4)
scene:set_map(level)
check("item scene level", scene:get_map() == level, true)
level:delete()
collectgarbage()
check("item scene level once freed", scene:get_map(), nil)
scene:set_nodes_state(true)
scene:set_teleport_mode(false)

floor:delete()
default_floor:delete()
refused:delete()
scene:delete()
pack:delete()
plain:delete()
print("done")
