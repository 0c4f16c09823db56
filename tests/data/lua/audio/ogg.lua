-- Ogg Vorbis music from a script, into SDL's disk driver. Arguments: the
-- folder holding tone.ogg (a 440 Hz sine), truncated.ogg (its first part)
-- and text.ogg (not Ogg at all), the folder of checks.lua.
dofile(arg[2] .. "/checks.lua")
local folder = arg[1]

local stream = AudioStreamOGGVorbis()
check("stopped", stream:get_status(), AudioStream.STOP)
check("loops", stream:has_loop(), true)
check("music", stream:get_audio_type(), AudioStream.MUSIC)
check("no file", stream:get("file"), "")
local path = folder .. "/tone.ogg"
check("set gives the path back", stream:set("file", path), path)
check("get gives the path", stream:get("file"), path)
check("no repeats yet", stream:get_repeats(), 0)
check("hint", stream:get_property_hint("file").hint, ".ogg")
check("hints are new objects", rawequal(stream:get_property_hint("file"), stream:get_property_hint("file")), false)
check("seek takes a numeric string", stream:seek("10"), 0)
check_raises("seek refuses nil", function() stream:seek(nil) end, "function 'seek'", "number")
stream:play()
check("playing", stream:get_status(), AudioStream.PLAY)
-- The frames the scene loop would run.
wait(0.8, function() stream:poll(0.01) end)
check("call reaches set_status", stream:call("pause"), nil)
check("paused", stream:get_status(), AudioStream.PAUSE)
stream:play()

-- Broken files give error codes, not Lua errors.
local broken = AudioStreamOGGVorbis()
check("truncated file", broken:load_stream(folder .. "/truncated.ogg") ~= OK, true)
check("text file", broken:load_stream(folder .. "/text.ogg") ~= OK, true)
check("missing file", broken:load_stream(folder .. "/missing.ogg") ~= OK, true)
check("still stopped", broken:get_status(), AudioStream.STOP)

-- A playing stream collected while the audio thread mixes it.
local dropped = AudioStreamOGGVorbis()
dropped:load_stream(path)
dropped:play()
dropped:poll(0.01)
dropped = nil
collectgarbage()
collectgarbage()
wait(0.1, function() stream:poll(0.01) end)
check("survived the collection", stream:get_status(), AudioStream.PLAY)
stream:stop()
print("done")
