-- Binding sweep: calls every function of every bound class with hostile
-- arguments, under pcall, so a binding that crashes the engine instead of
-- raising a Lua error is found by name. The classes are found by walking the
-- tables the binding package registered (a class table is a metatable the
-- registry names), so classes bound later are swept without editing this.
--
-- Usage: engine binding_sweep.lua <skip file> <log file>
-- The log gets each call before it is made, flushed, so after a crash its
-- last line names the call. Calls that block or end the process are listed
-- in the skip file, one "<Class.function pattern> -- <reason>" per line;
-- "*" in a pattern matches any run of characters.

local skip_path, log_path = arg[1], arg[2]
assert(skip_path and log_path, "usage: binding_sweep.lua <skip file> <log file>")

local registry = debug.getregistry()

local NAN = 0 / 0
local VALUES = { nil, -1, 1e10, NAN, "x", {} }
local VALUE_COUNT = 6
local MAX_ARGS = 4

local function read_skip_patterns(p_path)
	local patterns = {}
	for line in io.lines(p_path) do
		local pattern, reason = line:match("^%s*([^#%s]%S*)%s+%-%-%s+(.-)%s*$")
		if pattern then
			assert(reason ~= "", "skip entry without a reason: " .. line)
			local lua_pattern = "^" .. pattern:gsub("[%^%$%(%)%%%.%[%]%+%-%?]", "%%%0"):gsub("%*", ".*") .. "$"
			table.insert(patterns, lua_pattern)
		elseif not line:match("^%s*#") and not line:match("^%s*$") then
			error("bad skip line: " .. line)
		end
	end
	return patterns
end

local function skipped(p_name, p_patterns)
	for _, pattern in ipairs(p_patterns) do
		if p_name:match(pattern) then
			return true
		end
	end
	return false
end

-- Every bound class reachable from the globals, as { name = "GUI.Button",
-- class = <class table> }, sorted by name so runs are repeatable.
local function find_classes()
	local found, seen = {}, {}
	local function walk(p_table, p_prefix)
		for key, value in pairs(p_table) do
			if type(key) == "string" and type(value) == "table" and not seen[value] then
				seen[value] = true
				if type(registry[value]) == "string" then
					table.insert(found, { name = p_prefix .. key, class = value })
				elseif p_prefix == "" and key ~= "_G" and key ~= "package" then
					walk(value, key .. ".") -- a module table such as GUI
				end
			end
		end
	end
	walk(_G, "")
	table.sort(found, function(a, b) return a.name < b.name end)
	return found
end

local function functions_of(p_class)
	local names = {}
	for key, value in pairs(p_class) do
		if type(key) == "string" and type(value) == "function" then
			table.insert(names, key)
		end
	end
	table.sort(names)
	return names
end

local CONSTRUCTORS = { "new", "new_local", "create", "get_singleton" }

local function instance_from(p_class)
	for _, ctor in ipairs(CONSTRUCTORS) do
		if type(rawget(p_class, ctor)) == "function" then
			local ok, obj = pcall(p_class[ctor], p_class)
			if ok and type(obj) == "userdata" then
				return obj
			end
		end
	end
	return nil
end

local function derives_from(p_class, p_base)
	local mt = getmetatable(p_class)
	while mt do
		if mt == p_base then
			return true
		end
		mt = getmetatable(mt)
	end
	return false
end

-- An instance to pass as self: one the class makes without arguments, else
-- one of a class derived from it (most engine classes are made by their
-- subclasses or by the engine).
local function make_instance(p_class, p_classes)
	local obj = instance_from(p_class)
	for _, entry in ipairs(p_classes) do
		if obj then
			break
		end
		if derives_from(entry.class, p_class) then
			obj = instance_from(entry.class)
		end
	end
	return obj
end

-- The argument lists: none, then for each count every value alone and
-- every rotation of the value list, so each value meets each position.
local function argument_lists()
	local lists = { { n = 0 } }
	for count = 1, MAX_ARGS do
		for first = 1, VALUE_COUNT do
			local same, rotated = { n = count }, { n = count }
			for i = 1, count do
				same[i] = VALUES[first]
				rotated[i] = VALUES[(first + i - 2) % VALUE_COUNT + 1]
			end
			table.insert(lists, same)
			table.insert(lists, rotated)
		end
	end
	return lists
end

local function describe(p_value)
	if p_value ~= p_value then
		return "NaN"
	elseif type(p_value) == "string" then
		return string.format("%q", p_value)
	elseif type(p_value) == "table" then
		return "{}"
	end
	return tostring(p_value)
end

local function describe_args(p_list)
	local parts = {}
	for i = 1, p_list.n do
		parts[i] = describe(p_list[i])
	end
	return table.concat(parts, ", ")
end

local log = assert(io.open(log_path, "w"))
local function log_call(p_text)
	log:write(p_text, "\n")
	log:flush()
end

local patterns = read_skip_patterns(skip_path)
local lists = argument_lists()
local calls, skips, functions = 0, 0, 0

local function sweep_function(p_class_name, p_class, p_name, p_classes)
	local full_name = p_class_name .. "." .. p_name
	if skipped(full_name, patterns) then
		skips = skips + 1
		return
	end
	functions = functions + 1
	local fn = p_class[p_name]
	for _, with_self in ipairs({ false, true }) do
		-- A fresh instance for each function: an earlier call may have
		-- deleted or changed the last one.
		local self = with_self and make_instance(p_class, p_classes) or nil
		if not with_self or self then
			for _, list in ipairs(lists) do
				log_call(full_name .. "(" .. (self and "<instance>" .. (list.n > 0 and ", " or "") or "") .. describe_args(list) .. ")")
				if self then
					pcall(fn, self, unpack(list, 1, list.n))
				else
					pcall(fn, unpack(list, 1, list.n))
				end
				calls = calls + 1
			end
		end
	end
end

local classes = find_classes()
for _, entry in ipairs(classes) do
	for _, name in ipairs(functions_of(entry.class)) do
		sweep_function(entry.name, entry.class, name, classes)
	end
	-- Collect now and then, so finalizers of what the calls made run
	-- during the sweep, not only at exit.
	collectgarbage("collect")
end

log_call("done")
log:close()
print(string.format("binding sweep: %d calls of %d functions, %d functions skipped", calls, functions, skips))
