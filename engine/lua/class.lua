-- Script classes with single inheritance, from another script class or from a
-- bound engine class.
--
-- Allocation and construction are separate steps, so the engine can wrap an
-- engine object that already exists in a script instance and construct it
-- later. A class derived from an engine class creates the engine object at
-- the root of its construction chain; from then on the instance is that
-- engine object, with the script's table as its peer.
--
--   class("Root")                  -- or class("Root", Lua__Node)
--   class("Top", "Root")           -- or class("Top", Root)
--   local t = Top:new(args...)
--
-- Hooks are read raw, so each applies only to the level that defines it:
-- __parent_args__(obj, ...) returns the arguments for the parent level,
-- __init_parent__(obj, args, cls) replaces the parent step, __init__(obj, ...)
-- runs from the root down, __finalize__(obj) from the most derived level up.

--
-- Every class table carries the engine's watched __newindex (when the engine
-- provides one): a key added to a class or to an instance then tells the
-- engine, whose script-override wrappers remember where an object's Lua
-- methods are until such a change. A class that sets its own __newindex
-- replaces it for its instances and subclasses, whose overrides the engine
-- then looks up afresh on every call.

class = class or {}
local class = class
local watched_newindex = class.watched_newindex
-- Read once: every construction calls these, and a global read is a table
-- lookup each time.
local rawget, type, getmetatable, select, unpack = rawget, type, getmetatable, select, unpack

class._global_objects = {}
class.BaseClass = class.BaseClass or {}
local BaseClass = class.BaseClass

BaseClass[".classname"] = "BaseClass"
BaseClass.__index = BaseClass
BaseClass.__newindex = watched_newindex
-- Root classes find BaseClass's methods: keys added to it are watched too.
setmetatable(BaseClass, { __newindex = watched_newindex })

-- An argument pack keeps trailing nils: {n = count, ...}.
local function pack(...)
	return { n = select("#", ...), ... }
end

local function unpack_args(p_args)
	return unpack(p_args, 1, p_args.n)
end

-- Every construction, the engine's included, calls a level's __init__ here:
-- an error it raises at its caller's level names this line.
local function run_init(p_init, ...)
	p_init(...)
end

function class.create(p_module, p_name, p_base)
	local cls = _G[p_name] or {}
	cls[".classname"] = p_name
	cls.__index = cls
	cls.__newindex = watched_newindex

	if type(p_base) == "string" then
		p_base = class._global_objects[p_base]
	end
	if p_base ~= nil and string.sub(tolua.type(p_base), 1, 6) == "class " then
		cls[".tolua_base"] = p_base
		cls.__alloc__ = class.alloc_tolua_base
		p_base = nil
	end

	setmetatable(cls, p_base or BaseClass)
	_G[p_name] = cls
	class._global_objects[p_name] = cls
end

setmetatable(class, { __call = class.create })

function class.alloc_tolua_base(p_obj, ...)
	local engine_class = p_obj[".tolua_base"]
	return engine_class:new(...)
end

function class.instance_from_script(p_path, p_arg)
	local cls = require(p_path)
	return cls:new(p_arg)
end

function BaseClass.new(p_class, ...)
	return BaseClass.new_instance(p_class, nil, ...)
end

function BaseClass.new_instance(p_class, p_instance, ...)
	local obj = p_class:__alloc_instance(p_instance)
	return p_class:__construct_instance(obj, ...)
end

-- Peers of wrapper instances whose own handler is made by their first
-- connection (class.connecting_handler): most script objects never connect.
local handler_on_connect = setmetatable({}, { __mode = "k" })

-- Whether the objects that p_class allocates are script-override wrappers,
-- which come with a handler (the wrapper classes list it among their
-- variables).
local function allocates_handler(p_class)
	local engine_class = p_class[".tolua_base"]
	if type(engine_class) ~= "table" or p_class.__alloc__ ~= class.alloc_tolua_base then
		return false
	end
	local getters = rawget(engine_class, ".get")
	return type(getters) == "table" and rawget(getters, "_signal_handler") ~= nil
end

function BaseClass.__alloc_instance(p_class, p_instance)
	local t = {}
	local obj = p_instance or t
	if type(p_instance) == "userdata" then
		tolua.setpeer(p_instance, t)
	end
	-- The script-override wrappers come with a handler of their own. An
	-- instance that is to become one gets its handler when it first
	-- connects; connections then end as they do for any other instance.
	if not obj._signal_handler then
		if allocates_handler(p_class) then
			handler_on_connect[t] = true
		else
			t._signal_handler = LuaSignalHandler:create()
		end
	end
	setmetatable(t, p_class)
	return obj
end

-- The handler that a connection of p_instance goes through: its own, made
-- now for an instance that waits for its first connection.
function class.connecting_handler(p_instance)
	local peer = type(p_instance) == "userdata" and tolua.getpeer(p_instance) or p_instance
	if type(peer) == "table" and handler_on_connect[peer] then
		handler_on_connect[peer] = nil
		if rawget(peer, "_signal_handler") == nil then
			rawset(peer, "_signal_handler", LuaSignalHandler:create())
		end
	end
	return p_instance._signal_handler
end

-- nil when the engine refused to make the object.
function BaseClass.__construct_instance(p_class, p_obj, ...)
	local obj = class.init_object(p_class, p_obj, pack(...))
	if obj == false then
		return nil
	end
	return obj or p_obj
end

function class.init_object(p_class, p_obj, p_args)
	local parent_args = p_args
	local parent_args_func = rawget(p_class, "__parent_args__")
	if parent_args_func then
		parent_args = pack(parent_args_func(p_obj, unpack_args(p_args)))
	end

	local init_parent = rawget(p_class, "__init_parent__")
	if init_parent then
		init_parent(p_obj, parent_args, p_class)
	else
		local made = BaseClass.__init_parent__(p_obj, parent_args, p_class)
		if made == false then
			return false -- the engine object was refused: no instance
		end
		p_obj = made or p_obj
	end

	local init = rawget(p_class, "__init__")
	if init then
		run_init(init, p_obj, unpack_args(p_args))
	end
	return p_obj
end

function BaseClass.__init_parent__(p_obj, p_args, p_class)
	local parent = getmetatable(p_class)
	if parent == nil then
		return p_obj
	end
	if parent ~= BaseClass then
		return class.init_object(parent, p_obj, p_args)
	end

	-- A root class: create the engine object when the class derives from
	-- an engine class, and make the instance table its peer.
	if type(p_obj) ~= "table" or not p_obj.__alloc__ then
		return p_obj
	end
	local engine_obj = p_obj.__alloc__(p_obj, unpack_args(p_args))
	if engine_obj == nil then
		return false
	end
	if type(engine_obj) ~= "table" then
		tolua.setpeer(engine_obj, p_obj)
		-- Read once: each read of a member of an engine object walks its
		-- peer's classes and then the engine classes.
		local set_instance = engine_obj.tolua__set_instance
		if set_instance then
			set_instance(engine_obj, engine_obj)
		end
	end
	return engine_obj
end

function class.finalize(p_obj)
	local t = p_obj
	if type(p_obj) == "userdata" then
		t = tolua.getpeer(p_obj)
	end
	if type(t) ~= "table" then
		return
	end
	local level = getmetatable(t)
	while level do
		local finalizer = rawget(level, "__finalize__")
		if finalizer then
			finalizer(p_obj)
		end
		level = getmetatable(level)
	end
end

-- The stock finalizer only ends the handler's connections. The engine knows
-- it, and the handler's method it calls, as class.stock_finalize and
-- class.stock_clear_connections, and ends them itself where an instance's
-- classes have no other finalizer and its peer holds its handler.
function BaseClass.__finalize__(p_obj)
	local handler = p_obj._signal_handler
	if handler then
		handler:clear_connections()
	end
end
class.stock_finalize = BaseClass.__finalize__
class.stock_clear_connections = LuaSignalHandler and LuaSignalHandler.clear_connections

function BaseClass.__init__(p_obj)
end

-- Attaches an existing engine object to a table instance; from then on every
-- instance of the class also finds the engine object's members.
function BaseClass.set_c_instance(p_obj, p_engine_obj)
	if p_engine_obj.tolua__set_instance then
		p_engine_obj:tolua__set_instance(p_obj)
	end
	tolua.inherit(p_obj, p_engine_obj)
	-- rawset: the engine learns that the class's lookup changed.
	rawset(getmetatable(p_obj), "__index", class.base__index)
end

function class.base__index(p_obj, p_key)
	local value = rawget(p_obj, p_key)
	if value ~= nil then
		return value
	end
	value = getmetatable(p_obj)[p_key]
	if value ~= nil then
		return value
	end
	local engine_obj = rawget(p_obj, ".c_instance")
	if engine_obj then
		return engine_obj[p_key]
	end
	return nil
end

-- The engine's `new` takes the steps above itself, in one call, for every
-- class whose construction uses only them (no hook of its own, no step
-- replaced), and hands any other construction to the `new` above.
if class.make_native_new then
	BaseClass.new = class.make_native_new(BaseClass.new, handler_on_connect, BaseClass, class,
		BaseClass.new_instance, BaseClass.__alloc_instance, BaseClass.__construct_instance,
		class.init_object, BaseClass.__init_parent__, class.alloc_tolua_base, setmetatable, tolua and tolua.setpeer,
		run_init)
end
