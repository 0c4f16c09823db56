-- A stored object type written in Lua: a number, a text, a Vector3 and an
-- int array, served through set, get and get_property_list only; the
-- engine serializes it with no code of its own. Each run registers it with
-- the Lua object factory.

class("Thing", Lua__IAPI)

function Thing:__init__()
	self.values = { speed = 0, label = "", where = Vector3(0, 0, 0), counts = Variant(Variant.INT_ARRAY, 1) }
end

function Thing:get_type()
	return "Thing"
end

local own_types = { Thing = true, IAPI = true, IObj = true }
function Thing:is_type(p_type)
	return own_types[p_type] == true
end

function Thing:set(p_path, p_value)
	self.values[p_path] = p_value
end

function Thing:get(p_path)
	return self.values[p_path]
end

function Thing:get_property_list(p_list)
	p_list:push_back(IAPI.PropertyInfo(Variant.REAL, "speed"))
	p_list:push_back(IAPI.PropertyInfo(Variant.STRING, "label"))
	p_list:push_back(IAPI.PropertyInfo(Variant.VECTOR3, "where"))
	p_list:push_back(IAPI.PropertyInfo(Variant.INT_ARRAY, "counts"))
end

-- One line per property, the same in both runs when the values are equal.
function print_thing(p_thing)
	local w = p_thing:get("where")
	local counts = p_thing:get("counts")
	local items = {}
	for i = 0, counts:size() - 1 do
		table.insert(items, counts:array_get_int(i))
	end
	print("prop speed " .. p_thing:get("speed"))
	print("prop label " .. p_thing:get("label"))
	print(string.format("prop where %g %g %g", w.x, w.y, w.z))
	print("prop counts " .. table.concat(items, ","))
end

LuaIAPIFactory:get_singleton():register_type("Thing", function(p_type, p_params)
	return Thing:new()
end)
