-- Engine objects written in Lua, the IAPI operations, settings and script
-- resources, as engine callers see them. Prints "ok <name>" or
-- "FAIL <name>: <got>" per check, then "done".

local function check(p_name, p_got, p_expected)
	if p_got == p_expected then
		print("ok " .. p_name)
	else
		print("FAIL " .. p_name .. ": " .. tostring(p_got) .. " ~= " .. tostring(p_expected))
	end
end

-- The error a call raised, or "no error".
local function raised(p_function, ...)
	local ok, message = pcall(p_function, ...)
	return ok and "no error" or tostring(message)
end

local function contains(p_text, p_part)
	return string.find(p_text, p_part, 1, true) ~= nil
end

-- Wrappers: the engine's calls reach the Lua methods; persist_as follows
-- get_type; the base call is the engine's own.
class("Typed", Lua__IAPI)
function Typed:get_type() return "Node" end
function Typed:get_ID() return 7.9 end
local typed = Typed:new()
local cases = {
	{ "get_type from Lua", typed:get_type(), "Node" },
	{ "persist_as follows get_type", typed:persist_as(), "Node" },
	{ "base get_type", typed:IAPI__get_ID(), -1 },
	{ "get_ID truncated", IObj.get_ID(typed), 7 },
	{ "get_type_static", IObj:get_type_static(), "IObj" },
}
for _, c in ipairs(cases) do
	check(c[1], c[2], c[3])
end
typed:delete()

-- The object owner takes only IAPI objects: a bare IObj wrapper is refused.
check("bare IObj refused", Lua__IObj:new(), nil)

-- A pure method without a Lua one raises its text and never aborts.
class("Bare", Lua__IAPI)
local bare = Bare:new()
check("missing pure raises", contains(raised(function() return bare:get("x") end), "pure-virtual method IAPI::get not implemented."), true)
local unbound = Lua__IAPI:new()
check("unbound pure raises", contains(raised(function() return unbound:get("x") end), "pure-virtual method IAPI::get not implemented."), true)
unbound:delete()
bare:delete()

-- IAPI: call forms and set's result.
class("Caller", Lua__IAPI)
function Caller:__init__() self.stored = {} end
function Caller:call(p_method, p_args)
	local kinds = {}
	for i = 0, p_args:size() - 1 do
		table.insert(kinds, type(p_args[i]))
	end
	return p_method .. ":" .. table.concat(kinds, ",")
end
function Caller:set(p_path, p_value) self.stored[p_path] = p_value end
function Caller:get(p_path) return self.stored[p_path] end
function Caller:get_property_list(p_list)
	p_list:push_back(IAPI.PropertyInfo(Variant.REAL, "general"))
end
local caller = Caller:new()
local args = List_Variant_()
args:push_back(Variant(1))
local call_cases = {
	{ "call without values", IAPI.call(caller, "m"), "m:" },
	{ "call with values", IAPI.call(caller, "m", 1, "s"), "m:number,string" },
	{ "call with nil", IAPI.call(caller, "m", nil), "m:nil" },
	{ "call with a list", IAPI.call(caller, "m", args), "m:number" },
}
for _, c in ipairs(call_cases) do
	check(c[1], c[2], c[3])
end
check("call refuses a function", contains(raised(IAPI.call, caller, "m", {}, print), "argument #4"), true)
check("set returns its value", IAPI.set(caller, "general", 5), 5)
check("nil list refused", contains(raised(IAPI.get_method_list, caller, nil), "argument #2"), true)
caller:delete()

-- IAPI_Layer: a Lua init replaces the signal unless it asks for it.
class("Layer", Lua__IAPI_Layer)
local init_runs = {}
function Layer:init()
	table.insert(init_runs, "lua")
end
local layer = Layer:new()
IAPI_Layer.init(layer)
check("layer init override", table.concat(init_runs, ","), "lua")
check("layer type", layer:get_type(), "IAPI_Layer")
check("layer is IAPI", layer:is_type("IAPI"), true)
check("layer is no Node", layer:is_type("Node"), false)
layer:delete()

-- Scripts: parse is not supported; a module returning nil keeps the file.
-- ScriptLua has no class of its own in Lua: it arrives as an IAPI.
local script = tolua.cast(IAPI_Persist:get_singleton():instance_type("ScriptLua"), "Script")
check("parse", (script:parse("return 1")), 1)
check("load", (script:load("res://module_value.lua")), 0)
check("load nil module", (script:load("res://module_nil.lua")), 32)
check("file kept", script:get_file(), "res://module_value.lua")

-- GlobalVars: set and get, the nil key, the defaults of new, overrides.
local settings = GlobalVars:get_singleton()
check("set returns 8", settings:set("audio/sw_bits", 8), 8)
check("get after set", settings:get("audio/sw_bits"), 8)
check("set under nil key", settings:set(nil, 1), 1)
check("nil key is empty", settings:get(""), 1)
local fresh = GlobalVars:new()
local properties = List_IAPI__PropertyInfo_()
fresh:get_property_list(properties)
local all_default = properties:size() > 0
for i = 0, properties:size() - 1 do
	all_default = all_default and properties[i].usage_flags == 7
end
check("defaults listed with flags 7", all_default, true)
check("new is the singleton", GlobalVars:get_singleton() == fresh, true)
class("Overriding", Lua__GlobalVars)
function Overriding:get(p_key) return "from lua" end
local overriding = Overriding:new()
overriding:GlobalVars__set("k", "stored")
check("Lua get", overriding:get("k"), "from lua")
check("own get", overriding:GlobalVars__get("k"), "stored")
check("Lua override is the singleton", GlobalVars:get_singleton():get("path/resources"), "from lua")

print("done")
