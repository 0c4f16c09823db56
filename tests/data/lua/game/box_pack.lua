-- A content pack of one box floor for a game that saves and loads levels:
-- the level file names each floor theme by its pack's stored scene, and
-- loading asks the object store for the pack again, which hands back this
-- one. Leaves `box_pack` (the pack) and `box_scene` (its floor scene).

local persist = IAPI_Persist:get_singleton()

class("BoxPack", Lua__IAPI)
function BoxPack:get_type()
	return "BoxPack"
end
function BoxPack:is_type(p_type)
	return p_type == "BoxPack" or p_type == "IAPI" or p_type == "IObj"
end
function BoxPack:set(p_path, p_value)
end
function BoxPack:get(p_path)
	if p_path == "floors/0/scene" then
		return self.floor_scene
	end
end
function BoxPack:get_property_list(p_list)
end
function BoxPack:call(p_method, p_arguments)
	if p_method == "get_floor_index" then
		return 0
	end
end

box_scene = SceneNode:new()
persist:save(box_scene, "/scenes/box")
box_pack = BoxPack:new()
box_pack.floor_scene = box_scene
persist:save(box_pack, "/packs/box")
LuaIAPIFactory:get_singleton():register_type("BoxPack", function(p_type, p_params)
	return box_pack
end)
