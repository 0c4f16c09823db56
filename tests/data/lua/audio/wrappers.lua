-- Script streams and samples: overrides reached from the bindings and from
-- the engine, pure methods, the base-call entries. Argument: the folder of
-- checks.lua; then the folder holding tone.ogg.
dofile(arg[1] .. "/checks.lua")
local folder = arg[2]

class("Counter", Lua__AudioStream)
function Counter:set_status(p_status)
	self.received = p_status
end
function Counter:seek(p_position)
	self.position = p_position
	return 3
end
local counter = Counter:new()
counter:play()
check("play reaches the override", counter.received, 0)
counter:stop()
check("stop reaches the override", counter.received, 2)
check("call play reaches set_status", counter:call("play"), nil)
check("call play passed PLAY", counter.received, AudioStream.PLAY)
check("needs_presave", counter:call("needs_presave"), true)
check_raises("call with a plain extra value", function() counter:call("play", 1) end,
	"function 'call'", "#3", "[no object]")
check("seek result", AudioStream.seek(counter, -1), 3)
check("seek of -1", counter.position, 4294967295)
local methods = List_IAPI__MethodInfo_()
counter:get_method_list(methods)
check("three methods", methods:size(), 3)
check_raises("set_loop needs a value", function() counter:set_loop() end, "function 'set_loop'", "boolean")
counter:set_loop(nil)
check("set_loop with nil clears", counter:has_loop(), false)
counter:delete()

class("Silent", Lua__AudioStream)
local silent = Silent:new()
check("engine type without a Lua get_type", silent:get_type(), "AudioStream")
function Silent:get_type()
	return "Silent"
end
check("Lua get_type", silent:get_type(), "Silent")
check("the engine's persist_as reaches the Lua get_type", silent:persist_as(), "Silent")
check_raises("pure set_status", function() silent:play() end,
	"pure-virtual method AudioStream::set_status not implemented.")
silent:delete()

local unbound = Lua__AudioStream()
check_raises("unbound pure method", function() unbound:get_status() end, "pure-virtual method AudioStream::get_status")
unbound = nil
collectgarbage()
check("the process goes on", true, true)

class("Loud", Lua__AudioStreamOGGVorbis)
function Loud:get_volume()
	return 0.25
end
local loud = Loud:new()
check("overridden volume", loud:get_volume(), 0.25)
check("engine's volume", loud:AudioStreamOGGVorbis__get_volume(), 1)
check("engine's load", loud:load_stream(folder .. "/tone.ogg"), OK)
check("call play on an Ogg stream", loud:call("play"), nil)
check("the engine's set_status ran", loud:get_status(), AudioStream.PLAY)
loud:stop()
loud:delete()

class("Hinted", Lua__AudioSample)
function Hinted:get_property_hint(p_path)
	return IAPI.PropertyHint(IAPI.PropertyHint.HINT_FILE, ".flac")
end
local hinted = Hinted:new()
check("script hint", hinted:get_property_hint("file").hint, ".flac")
check("engine hint", hinted:AudioSample__get_property_hint("file").hint, ".wav;.ogg")
hinted:delete()
print("done")
