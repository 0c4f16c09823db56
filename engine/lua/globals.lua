-- The globals through which the engine and the scripts meet: the error
-- handler of the engine's protected calls, the script loader, the two halves
-- of script-object creation, and the glue that connects engine signals to Lua
-- functions and methods. Runs once per Lua state, after the engine classes
-- and the class library.

local function pack(...)
	return { n = select("#", ...), ... }
end

---------------------------------------------------------------- errors

-- The message handler of every protected call the engine makes into Lua. It
-- returns nothing, so the caller receives nil as the error value.
function print_traceback(p_error)
	local co = coroutine.running()
	if co then
		print(debug.traceback(co, p_error))
	else
		print(debug.traceback(p_error))
	end
end

function ERROR(p_message)
	print(debug.traceback("ERROR: " .. tostring(p_message)))
end

---------------------------------------------------------------- require

-- Resource path -> what the script returned (true for nil or false). The
-- values are weak: a returned table, function or object that nothing else
-- holds is loaded and run again by the next require.
_global_scripts = setmetatable({}, { __mode = "v" })

-- Scripts loaded with a new environment read missing names from the globals.
local new_env_mt = { __index = _G }

local function is_absolute(p_path)
	return string.sub(p_path, 1, 1) == "/"
		or string.sub(p_path, 2, 2) == ":"
		or string.sub(p_path, 1, 6) == "res://"
end

-- The compiled chunk, or nil when the file does not load.
local function load_from_files(p_manager, p_path)
	local err, chunk = p_manager:load_file(p_path, "")
	if err == 0 then
		return chunk
	end
	return nil
end

-- The compiled chunk, or nil after the failure has been printed or reported.
local function load_from_database(p_manager, p_path)
	local db_path = string.gsub(p_path, "res:/", "")
	local persist = IAPI_Persist:get_singleton()
	local id = persist:get_db():get_ID(db_path)
	if id == -1 then
		print("script " .. db_path .. " not found in database")
		return nil
	end
	local code = persist:load(id):get("script_code"):get_byte_array()
	local err, chunk = p_manager:load_buffer(code, p_path, "")
	if err == 0 then
		return chunk
	end
	return nil
end

function require(p_path, p_new_env, p_force)
	if not is_absolute(p_path) then
		p_path = "res://" .. p_path
	end
	if _global_scripts[p_path] and not p_force then
		return _global_scripts[p_path]
	end

	local manager = LuaManager:get_singleton()
	local mode = manager:get_load_mode()
	local chunk
	if mode == LuaManager.MODE_FILESYSTEM or mode == LuaManager.MODE_FILESYSTEM_DATABASE then
		chunk = load_from_files(manager, p_path)
	end
	if not chunk and (mode == LuaManager.MODE_DATABASE or mode == LuaManager.MODE_FILESYSTEM_DATABASE) then
		chunk = load_from_database(manager, p_path)
		if not chunk then
			return nil
		end
	end
	if not chunk then
		print("file " .. p_path .. " not found")
		return
	end

	if p_new_env then
		setfenv(chunk, setmetatable({}, new_env_mt))
	end
	local result = chunk()
	_global_scripts[p_path] = result or true
	return result
end

---------------------------------------------------------------- script objects

function instance_script(p_class, p_obj)
	return p_class:__alloc_instance(p_obj)
end

function construct_script(p_class, p_obj)
	p_class:__construct_instance(p_obj)
end

---------------------------------------------------------------- signals

weak_val_mt = { __mode = "v" }
weak_key_mt = { __mode = "k" }

-- A slot: what a connection calls. Bound to an object (held weakly, so the
-- connection does not keep it alive) and a method (a function, or the name of
-- one to look up on the object), or unbound with a plain function. Values
-- given at connection time are passed after the signal's own. The method is
-- held strongly: a function written inline at the connection has no other
-- holder, and a weak one would be collected, ending the connection at some
-- later collection without a word.
--
-- A slot whose call needs no lookup and no bound values (a function, with or
-- without an object) also keeps that function at [1] and, bound to an
-- object, its weak box at [2]: engine emissions call the function directly
-- from there, without the slot's own call in between. Slots never change
-- after they are made, so the two views always agree.
LuaSlot = {}
LuaSlot.__index = LuaSlot

setmetatable(LuaSlot, {
	__call = function(p_class, p_instance, p_method, ...)
		local slot = setmetatable({ bind = pack(...) }, LuaSlot)
		if p_instance ~= nil then
			slot.instance = setmetatable({ p_instance }, weak_val_mt)
			slot.instance_method = p_method
			slot.by_name = type(p_method) == "string"
		else
			slot.method = p_method
			slot.static = true
		end
		if slot.bind.n == 0 and type(p_method) == "function" then
			slot[1] = p_method
			slot[2] = slot.instance
		end
		slot.coro = coroutine.running()
		return slot
	end,
})

-- A slot's view without its bound values, for the call that passes them.
local no_bound_values = { n = 0 }

local function without_bound_values(p_slot)
	return {
		bind = no_bound_values,
		static = p_slot.static,
		method = p_slot.method,
		instance = p_slot.instance,
		instance_method = p_slot.instance_method,
		by_name = p_slot.by_name,
	}
end

-- Slots without bound values, the usual case, pass the signal's values on
-- as they are: no packing, no further call.
function LuaSlot.call(p_slot, ...)
	local bind = p_slot.bind
	if bind.n ~= 0 then
		local args = pack(...)
		for i = 1, bind.n do
			args[args.n + i] = bind[i]
		end
		return LuaSlot.call(without_bound_values(p_slot), unpack(args, 1, args.n + bind.n))
	end

	if p_slot.static then
		if not p_slot.method then
			return nil
		end
		return p_slot.method(...)
	end
	local obj = p_slot.instance[1]
	if obj == nil then
		return nil
	end
	local method = p_slot.instance_method
	if p_slot.by_name then
		method = obj[method]
	end
	return method(obj, ...)
end

LuaSlot.__call = LuaSlot.call

function LuaSlot.set_connection_collector(p_slot, p_collector)
	local obj = p_slot.instance and p_slot.instance[1]
	if obj ~= nil then
		p_slot.collector = setmetatable({ [obj] = p_collector }, weak_key_mt)
	end
end

-- Connections of engine signals go through a signal handler: the receiving
-- object's own, or the global one.
_global_signal_handler = LuaSignalHandler:create()
local connecting_handler = class.connecting_handler

function global_connect_signal(p_signal, p_instance, p_method, ...)
	if not p_signal or not p_method then
		return -1
	end
	local handler = connecting_handler(p_instance) or _global_signal_handler
	if not handler then
		return -1
	end
	return handler:connect_signal(p_signal, tolua.type(p_signal), LuaSlot(p_instance, p_method, ...))
end

-- Gives every bound signal type connect and disconnect.
function add_connect(p_registry)
	for name, metatable in pairs(p_registry) do
		if type(name) == "string" and string.sub(name, 1, 7) == "Signal<" and type(metatable) == "table" then
			rawset(metatable, "connect", global_connect_signal)
			rawset(metatable, "disconnect", global_disconnect_signal)
		end
	end
end

-- A signal of Lua's own: slots are called in connection order, without
-- protection. There is no disconnect.
LuaSignal = {}
LuaSignal.__index = LuaSignal

setmetatable(LuaSignal, {
	__call = function(p_class)
		return setmetatable({ slot_list = {} }, LuaSignal)
	end,
})

function LuaSignal.connect(p_signal, p_instance, p_method, ...)
	table.insert(p_signal.slot_list, LuaSlot(p_instance, p_method, ...))
end

function LuaSignal.emit(p_signal, ...)
	for _, slot in ipairs(p_signal.slot_list) do
		slot(...)
	end
end

LuaSignal.__call = LuaSignal.emit

---------------------------------------------------------------- GUI builder

-- Keys of a GUI tree that describe how to build it; every other string key
-- becomes a field of the object.
local builder_keys = { type = true, add_args = true, init = true, add = true, name = true }

-- The object a tree with a type stands for: its class's new, with the
-- constructor arguments when the type is a list { class, arguments... }.
local function construct(p_type)
	if rawget(p_type, 1) ~= nil then -- a class table has no list part
		return p_type[1]:new(unpack(p_type, 2, table.maxn(p_type)))
	end
	return p_type:new()
end

-- The add arguments: a copy of add_args with the object at self_pos.
local function add_arguments(p_tree, p_object)
	local given = p_tree.add_args or {}
	local arguments = {}
	for i = 1, table.maxn(given) do
		arguments[i] = given[i]
	end
	table.insert(arguments, given.self_pos or 1, p_object)
	return arguments
end

-- A name already taken collects every object of that name in a list.
local function name_object(p_root, p_name, p_object)
	local known = p_root[p_name]
	if known == nil then
		p_root[p_name] = p_object
		return
	end
	if type(known) ~= "table" then
		known = { known }
		p_root[p_name] = known
	end
	table.insert(known, p_object)
end

-- Builds the GUI a tree describes (a string stands for a label), adds it to
-- p_parent, and returns the object built.
function load_gui(p_root, p_tree, p_parent)
	if type(p_tree) == "string" then
		p_tree = { type = { GUI.Label, p_tree } }
	end
	local object = p_parent
	if p_tree.type then
		object = construct(p_tree.type)
		if p_parent then
			if p_tree.add then
				p_tree.add(object, p_parent, p_root, p_tree)
			else
				local arguments = add_arguments(p_tree, object)
				p_parent:add(unpack(arguments, 1, table.maxn(arguments)))
			end
		end
		if p_tree.name then
			name_object(p_root, p_tree.name, object)
		end
	end
	for key, value in pairs(p_tree) do
		if type(key) == "string" and not builder_keys[key] then
			object[key] = value
		end
	end
	for _, child in ipairs(p_tree) do
		load_gui(p_root, child, object)
	end
	if p_tree.init then
		p_tree.init(object, p_parent, p_root, p_tree)
	end
	return object
end

-- Every container adds a frame its own way: add_frame, else set_frame.
if GUI and GUI.Container then
	rawset(GUI.Container, "add", function(p_container, p_frame, ...)
		if p_container.add_frame then
			p_container:add_frame(p_frame, ...)
		else
			p_container:set_frame(p_frame, ...)
		end
		return p_frame
	end)
end

---------------------------------------------------------------- ownership

-- tolua.takeownership hands an object to Lua's collector, which frees it.
-- An object the engine owns and only lends (a field or list element seen
-- through a view, a running manager, a store persistence holds) stays the
-- engine's: taking it is refused, since Lua would free memory still in use.
do
	local take_ownership = tolua.takeownership
	local engine_owned = is_engine_owned
	is_engine_owned = nil -- the check serves this guard only, not scripts
	function tolua.takeownership(p_object)
		if engine_owned(p_object) then
			error("tolua.takeownership: the engine owns this object and only lends it to scripts", 2)
		end
		return take_ownership(p_object)
	end
end

---------------------------------------------------------------- tostring

-- Engine values print in the engine's text form; everything else as before.
-- Opened again on the same state, Lua's own tostring is the one saved the
-- first time: saving the engine's would make it fall back on itself.
old_tostring = old_tostring or tostring
tostring = variant_tostring
