-- A level shown in a window. A catalogue with one content pack and a box
-- theme (the renderer's test cube, a box volume); a level built cell by cell
-- with an item, saved to a file, loaded into a second level and shown by a
-- level renderer before a camera. Run as a game folder's main.lua with an
-- object store, after box_pack.lua, which gives the pack; prints its
-- findings, one per line.

local Z = Zennavold
local main = Main:create()
local renderer = Renderer:get_singleton()
local persist = IAPI_Persist:get_singleton()

local item_scene = SceneNode:new()
persist:save(item_scene, "/scenes/coin")

local data = Z.MapData()
data:add_content_pack(box_pack)
local theme = Z.FloorThemeModel()
theme.floor_type = Z.TYPE_BOX
theme.model = renderer:get_test_cube()
theme.volume = ConvexPolygonVolume(Vector3(1, 1, 1))
local box = data:add_floor(theme)

local root = SceneNode:new()
local items = DummyNode:new()
root:add_child(items)

-- The level: floor 0 fully paved, a column of blocks on floor 1, a coin.
local level = Z.Map(2, 2, 3, 10, 10)
level:set_item_parent(items)
local cell = Z.Cell()
cell.floor_theme = box
cell.floor_flags = 5
for c = 0, 9 do
	for r = 0, 9 do
		level:set_cell(0, c, r, cell)
	end
end
cell.floor_orientation = 3
level:set_cell(1, 4, 6, cell)
local coin = Z.Item()
coin.node = Z.MapItemScene:new()
persist:load("/scenes/coin", coin.node)
coin.content_pack = box_pack
coin.points = 2
level:add_item(1, 2, 3, coin)
print("coin found at " .. table.concat({ level:find_item_type(coin.node:get_ID(), 0, 0, 0) }, ","))

local function digest(p_level)
	local parts = {}
	for f = 0, p_level:get_floor_count() - 1 do
		for c = 0, p_level:get_column_count() - 1 do
			for r = 0, p_level:get_row_count() - 1 do
				local got = p_level:get_cell(f, c, r)
				if not got:is_empty() then
					table.insert(parts, table.concat({ f, c, r, got.floor_theme, got.floor_flags, got.floor_orientation }, ":"))
				end
			end
		end
	end
	return table.concat(parts, " "), #parts
end

local file = arg[0] .. "/" -- the game folder
print("saved " .. level:serialize_to_file(file .. "level.bin"))
local loaded = Z.Map()
loaded:set_item_parent(items)
print("loaded " .. loaded:load_from_file(file .. "level.bin"))
local loaded_cells, loaded_count = digest(loaded)
print("cells " .. loaded_count .. " equal " .. tostring(loaded_cells == digest(level)))
for f = 0, loaded:get_floor_count() - 1 do
	for c = 0, loaded:get_column_count() - 1 do
		for r = 0, loaded:get_row_count() - 1 do
			if loaded:has_item(f, c, r) then
				print("item at " .. f .. "," .. c .. "," .. r)
			end
		end
	end
end

-- Shown by a renderer before a camera; the script lets go of the level.
local view = Z.MapRender:new(loaded, data)
local box_of = view:get_static_volume()
print(string.format("static volume (%g,%g,%g)+(%g,%g,%g)", box_of.pos.x, box_of.pos.y, box_of.pos.z, box_of.size.x, box_of.size.y, box_of.size.z))
loaded = nil
collectgarbage()
root:add_child(view)
local camera = CameraNode:new()
local projection = Matrix4()
projection:set_projection(60, 4 / 3, 0.1, 200)
camera:set_projection_matrix(projection)
local place = Matrix4()
place:set_lookat(Vector3(10, 12, 24), Vector3(10, 0, 10), Vector3(0, 1, 0))
camera:set_global_matrix(place)
root:add_child(camera)

class("Viewer", Lua__SceneMainLoop)
local frames, centre = 0, nil
function Viewer:iteration_user(p_time)
	frames = frames + 1
	return frames >= 3
end
function Viewer:draw_user()
	local mode = main:get_video_mode()
	centre = renderer:read_pixel(mode.width / 2, mode.height / 2)
end
local loop = Viewer:new()
loop:set_scene_tree(root)
camera:set_as_current()
main:set_main_loop(loop)
main:run()
print("centre unlike the clear colour " .. tostring(centre ~= nil and (centre.r ~= 80 or centre.g ~= 80 or centre.b ~= 100)))

loop:set_scene_tree(nil)
main:delete()
loop:delete()
root:delete()
view:delete()
camera:delete()
level:delete()
coin.node:delete()
items:delete()
box_pack:delete()
box_scene:delete()
item_scene:delete()
print("done")
