-- The globals library as the engine runs it: error reporting and the script
-- loader. Each line printed is a finding.

local function check(p_what, p_value)
	print(p_what .. ": " .. tostring(p_value))
end

-- Runs p_func with print captured; returns the captured text.
local function captured(p_func, ...)
	local lines = {}
	local real_print = print
	print = function(...)
		local parts = {}
		for i = 1, select("#", ...) do
			parts[i] = tostring((select(i, ...)))
		end
		lines[#lines + 1] = table.concat(parts, "\t")
	end
	p_func(...)
	print = real_print
	return table.concat(lines, "\n")
end

local function starts(p_text, p_prefix)
	return string.sub(p_text, 1, #p_prefix) == p_prefix
end

---------------------------------------------------------------- errors

local ok, err
local text = captured(function()
	ok, err = xpcall(function() error("plain failure", 0) end, print_traceback)
end)
check("print_traceback leaves the caller nil", tostring(ok) .. " " .. tostring(err))
check("print_traceback prints the message", starts(text, "plain failure\nstack traceback:"))

local co = coroutine.create(function()
	text = captured(function()
		xpcall(function() error("in a coroutine", 0) end, print_traceback)
	end)
end)
coroutine.resume(co)
check("print_traceback inside a coroutine", starts(text, "in a coroutine\nstack traceback:"))

text = captured(ERROR, "something odd")
check("ERROR", starts(text, "ERROR: something odd\nstack traceback:"))

---------------------------------------------------------------- require

runs = 0
check("first require", require("lib/counter.lua"))
check("again, from the cache", require("lib/counter.lua"))
check("res:// names the same entry", require("res://lib/counter.lua"))
check("runs so far", runs)
check("force runs it again", require("lib/counter.lua", false, true))
check("runs now", runs)

check("a script that returns nothing, first", require("lib/nothing.lua"))
check("a script that returns nothing, later", require("lib/nothing.lua"))

local env_result = require("lib/env.lua", true)
check("new environment reads globals", env_result)
check("new environment keeps its own globals", tostring(set_in_env))
require("lib/globals_env.lua")
check("without a new environment globals are shared", tostring(set_in_globals))

check("missing script", require("lib/missing.lua"))
check("script that does not compile", require("lib/broken.lua"))

local ok_err, message = pcall(require, "lib/raises.lua")
check("an error in a script reaches the caller", tostring(ok_err) .. " " .. tostring(message))
check("a script that raised is not cached", _global_scripts["res://lib/raises.lua"])
