-- A content pack as a game writes one: a Lua type stored in the object
-- store, which names its floor and item scenes by their store paths and
-- registers its themes with the catalogue when a level that uses it loads.
-- Run at the top of a game folder's main.lua, before the level script.

local Z = Zennavold
local persist = IAPI_Persist:get_singleton()

-- The pack's floor themes and items, in the order of their numbers in it.
STONE_FLOORS = {
	{ scene = "/scenes/stone", type = Z.TYPE_BOX },
	{ scene = "/scenes/slab", type = Z.TYPE_HALF_BLOCK },
}
STONE_ITEMS = {
	{ scene = "/scenes/coin", points = 2 },
}
STONE_PACK_PATH = "/packs/stone"

local function index_of(p_list, p_scene)
	for i, entry in ipairs(p_list) do
		if entry.scene == p_scene then
			return i - 1
		end
	end
	return -1
end

class("StonePack", Lua__IAPI)

function StonePack:get_type()
	return "StonePack"
end

local own_types = { StonePack = true, IAPI = true, IObj = true }
function StonePack:is_type(p_type)
	return own_types[p_type] == true
end

-- The pack's contents are the script's own: nothing is stored but its type.
function StonePack:set(p_path, p_value)
end

function StonePack:get_property_list(p_list)
end

function StonePack:get(p_path)
	local floor = string.match(p_path, "^floors/(%d+)/scene$")
	if floor and STONE_FLOORS[tonumber(floor) + 1] then
		return persist:load(STONE_FLOORS[tonumber(floor) + 1].scene)
	end
	local item = string.match(p_path, "^items/(%d+)/points$")
	if item and STONE_ITEMS[tonumber(item) + 1] then
		return STONE_ITEMS[tonumber(item) + 1].points
	end
end

function StonePack:call(p_method, p_arguments)
	if p_method == "get_floor_index" then
		return index_of(STONE_FLOORS, p_arguments[0])
	elseif p_method == "get_item_index" then
		return index_of(STONE_ITEMS, p_arguments[0])
	elseif p_method == "load_map_data" then
		self:register_themes()
	end
end

-- The pack and then its themes join the catalogue; returns the number of
-- its first theme.
function StonePack:register_themes()
	local data = Z.MapData:get_singleton()
	data:add_content_pack(self)
	local first = data:get_floor_count()
	for i, floor in ipairs(STONE_FLOORS) do
		local theme = Z.FloorThemeModel()
		theme.content_pack = data:get_content_pack_count() - 1
		theme.floor_index = i - 1
		theme.floor_type = floor.type
		theme.lod_texture_index = i - 1
		data:add_floor(theme)
	end
	return first
end

-- Loading a level makes its packs by type name. Without a window no Main
-- registers the engine's scene type, so the game does it for its scenes.
local factory = LuaIAPIFactory:get_singleton()
factory:register_type("StonePack", function(p_type, p_params)
	return StonePack:new()
end)
factory:register_type("SceneNode", function(p_type, p_params)
	return SceneNode:new()
end)

-- Stores the pack and every scene it names, once per object store.
function store_stone_pack()
	for _, list in ipairs({ STONE_FLOORS, STONE_ITEMS }) do
		for _, entry in ipairs(list) do
			local scene = SceneNode:new()
			persist:save(scene, entry.scene)
			scene:delete()
		end
	end
	local pack = StonePack:new()
	persist:save(pack, STONE_PACK_PATH)
	return pack
end

-- One line per cell and item of a level, in floor, column, row order.
function level_text(p_level)
	local parts = {}
	for f = 0, p_level:get_floor_count() - 1 do
		for c = 0, p_level:get_column_count() - 1 do
			for r = 0, p_level:get_row_count() - 1 do
				local cell = p_level:get_cell(f, c, r)
				if not cell:is_empty() then
					table.insert(parts, table.concat({ "cell", f, c, r, cell.floor_theme, cell.floor_flags, cell.floor_orientation, cell.col }, " "))
				end
				if p_level:has_item(f, c, r) then
					local item = p_level:get_item(f, c, r)
					table.insert(parts, table.concat({ "item", f, c, r, item.orientation, item.points, item.node:get_ID() }, " "))
				end
			end
		end
	end
	return table.concat(parts, "\n") .. "\n"
end

-- The MD5 digest of a text, through a scratch file of the game folder.
function text_digest(p_text)
	local path = arg[0] .. "/digest.txt"
	FileHelpers:write_string_to_file(path, p_text)
	return MD5Checksum:compute(path):as_string()
end
