-- The class library as the engine runs it. Each line printed is a finding.
-- Every instance gets a signal handler; a stand-in records what happens to
-- them, so the library is seen on its own.

local handlers = 0
LuaSignalHandler = {
	create = function()
		handlers = handlers + 1
		return {
			id = handlers,
			clear_connections = function(p_handler)
				print("connections cleared on handler " .. p_handler.id)
			end,
		}
	end,
}

local function args_text(...)
	local parts = { "n=" .. select("#", ...) }
	for i = 1, select("#", ...) do
		parts[#parts + 1] = tostring((select(i, ...)))
	end
	return table.concat(parts, " ")
end

---------------------------------------------------------------- a root class

class("Root")
function Root:__init__(...)
	print("Root.__init__ " .. args_text(...))
end
function Root:name()
	return "a Root"
end

local root = Root:new(1, 2)
print("instance of Root: " .. tostring(getmetatable(root) == Root))
print("method through the class: " .. root:name())
print("own handler: " .. root._signal_handler.id)
print("classname: " .. Root[".classname"])
print("registered: " .. tostring(class._global_objects.Root == Root))

---------------------------------------------------------------- a chain

class("Mid", "Root") -- by name
function Mid:__parent_args__(p_value)
	return p_value, nil
end
function Mid:__init__(...)
	print("Mid.__init__ " .. args_text(...))
end

class("Top", Mid) -- by table
function Top:__parent_args__(p_value)
	return tostring(p_value) .. "!"
end
function Top:__init__(...)
	print("Top.__init__ " .. args_text(...))
end

local top = Top:new("t")
print("chain: " .. tostring(getmetatable(Top) == Mid and getmetatable(Mid) == Root and getmetatable(Root) == class.BaseClass))
print("inherited method: " .. top:name())

class("Orphan", "NoSuchClass")
print("unknown base name derives from BaseClass: " .. tostring(getmetatable(Orphan) == class.BaseClass))

---------------------------------------------------------------- hooks

class("Custom", "Root")
function Custom.__init_parent__(p_obj, p_args, p_class)
	print("Custom.__init_parent__ with " .. p_args.n .. " arguments, class " .. p_class[".classname"])
	return "ignored"
end
local custom = Custom:new("a", "b")
print("the parent step's result is ignored: " .. tostring(getmetatable(custom) == Custom))

Existing = { marker = "kept" }
local existing = Existing
class("Existing")
print("an existing global table is reused: " .. tostring(Existing == existing) .. " " .. Existing.marker)

---------------------------------------------------------------- finalizers

function Root.__finalize__(p_obj)
	print("Root.__finalize__")
end
function Top.__finalize__(p_obj)
	print("Top.__finalize__")
end
class.finalize(top) -- Mid defines none
class.finalize(42)
print("finalize of a value that is no instance does nothing")

---------------------------------------------------------------- script objects

local allocated = instance_script(Top, nil)
print("instance_script allocates without constructing: " .. tostring(getmetatable(allocated) == Top))
construct_script(Top, allocated)

local given = { preset = true }
print("a given table instance is returned as it is: " .. tostring(instance_script(Root, given) == given and getmetatable(given) == nil))

local script_dir = string.match(arg[0], "^(.*)/")
print("instance_from_script: " .. class.instance_from_script(script_dir .. "/made_class.lua", "x"):describe())

---------------------------------------------------------------- attached objects

class("Wrapper")
local wrapper = Wrapper:new()
local attached = { size = 3 }
Wrapper.set_c_instance(wrapper, attached)
print("attached object: " .. tostring(rawget(wrapper, ".c_instance") == attached))
print("fields of the attached object: " .. wrapper.size)
print("class members first: " .. tostring(wrapper.set_c_instance == class.BaseClass.set_c_instance))
print("missing: " .. tostring(wrapper.nothing))
