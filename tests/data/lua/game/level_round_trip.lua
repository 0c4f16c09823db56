-- A level with cells of two themes and an item, built by a script, saved,
-- and loaded into a second level by a catalogue that never saw its pack;
-- then a level file from elsewhere that names a script outside the
-- scripts folder. Runs after level_pack.lua as a game folder's main.lua
-- and prints its findings, one per line.

local Z = Zennavold
local persist = IAPI_Persist:get_singleton()
local folder = arg[0]

local pack = store_stone_pack()
local data = Z.MapData:new()
local stone = pack:register_themes()
local items = DummyNode:new()

-- Floor 0 paved with stone in rows 0 and 1, a half block turned on floor
-- 2, a coin on floor 1.
local level = Z.Map:new(2, 2, 3, 6, 5)
level:set_item_parent(items)
local cell = Z.Cell()
cell.floor_theme = stone
cell.floor_flags = 5
for c = 0, 5 do
	level:set_cell(0, c, 0, cell)
	level:set_cell(0, c, 1, cell)
end
cell.floor_theme = stone + 1
cell.floor_orientation = 3
level:set_cell(2, 4, 3, cell)
local coin = Z.Item()
coin.node = Z.MapItemScene:new()
persist:load("/scenes/coin", coin.node)
coin.content_pack = pack
coin.points = STONE_ITEMS[1].points
coin.orientation = 2
level:add_item(1, 2, 3, coin)
level:set("name", "Quarry")
level:set("song", "drip.xm")

print("saved " .. level:serialize_to_file(folder .. "/built.level"))
local built = level_text(level)
print("built " .. text_digest(built))
level:delete()
coin.node:delete()

-- A fresh catalogue, as in a process that starts with this level: the
-- level's pack is made from the store and registers its themes itself.
data:delete()
data = Z.MapData:new()
local loaded = Z.Map:new(2, 2, 1, 1, 1)
loaded:set_item_parent(items)
print("loaded " .. loaded:load_from_file(folder .. "/built.level"))
local loaded_text = level_text(loaded)
print("loaded " .. text_digest(loaded_text))
local _, cells = string.gsub(loaded_text, "cell ", "")
local _, placed = string.gsub(loaded_text, "item ", "")
print("cells " .. cells .. " items " .. placed .. " packs " .. data:get_content_pack_count())
print("name " .. loaded:get("name") .. " song " .. loaded:get("song"))
print("resaved " .. loaded:serialize_to_file(folder .. "/loaded.level"))
print("files " .. tostring(MD5Checksum:compute(folder .. "/built.level") == MD5Checksum:compute(folder .. "/loaded.level")))
loaded:delete()

-- A level from elsewhere: its gameplay script climbs out of the game
-- folder. It loads without the script.
local file = FileAccess:create()
file:open(folder .. "/stranger.level", FileAccess.WRITE)
local writer = Serializer_File:new(file)
writer:add_string("Zennavold::Map")
writer:add_string("size")
writer:add_variant(Vector3(3, 1, 3))
writer:add_string("name")
writer:add_variant("Stranger")
writer:add_string("gameplay_script")
writer:add_variant("res://../x.lua")
writer:add_string("")
writer:delete()
file:close()
file:delete()
local stranger = Z.Map:new(2, 2, 1, 1, 1)
print("stranger " .. stranger:load_from_file(folder .. "/stranger.level"))
print("stranger script '" .. stranger:get("gameplay_script") .. "' name " .. stranger:get("name"))
stranger:delete()

items:delete()
pack:delete()
data:delete()
print("done")
