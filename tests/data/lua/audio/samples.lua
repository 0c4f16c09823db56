-- Samples, effects and their parameter records through the platform's
-- server (dummy driver: the audio thread mixes in real time). Arguments: the
-- folder holding tone.wav (0.5 s), the folder of checks.lua.
dofile(arg[2] .. "/checks.lua")
local folder = arg[1]
local server = AudioServer:get_singleton()

-- Records: the defaults, float storage, assignment checks.
local params = AudioServer.FxParams:new()
local values = {}
for _, name in ipairs({ "volume", "pan", "depth", "rate_shift", "cutoff", "resonance", "chorus", "reverb" }) do
	table.insert(values, tostring(params[name]))
end
check("record defaults", table.concat(values, " "), "1 0.5 0.5 1 -1 0 0 0")
params.volume = 0.1
check("volume held as a float", params.volume, 0.10000000149011612)
check_raises("a record refuses text", function() params.pan = "left" end, "invalid type in variable assignment")
check("call syntax makes a record", AudioServer.FxParams().rate_shift, 1)
check_raises("new off the class table", function() AudioServer.FxParams.new({}) end,
	"function 'new'", "AudioServer::FxParams")

-- Volumes are stored as given.
server:set_music_volume(2)
check("music volume unchecked", server:get_music_volume(), 2)
server:set_music_volume(1)
server:set_sfx_volume(0.5)
check("effect volume", server:get_sfx_volume(), 0.5)
server:set_sfx_volume(1)

-- A sample plays, replaces its effect, or adds effects.
local sample = AudioSample()
check("loads", sample:load(folder .. "/tone.wav"), OK)
check("is loaded", sample:is_loaded(), true)
sample:play()
local first = sample:get_sfx_ID()
check("plays", sample:is_playing(), true)
sample:play()
local second = sample:get_sfx_ID()
wait(0.05)
check("play stopped the first effect", server:is_fx_active(first), false)
check("play left one effect", server:is_fx_active(second), true)
sample:stop()
check("stop clears the effect", sample:get_sfx_ID(), -1)
check("multi plays", sample:play_multi(), true)
local multi = sample:get_sfx_ID()
check("multi plays again", sample:play_multi(params), true)
check("both effects play", server:is_fx_active(multi) and server:is_fx_active(sample:get_sfx_ID()), true)
check("the last id is kept", sample:get_sfx_ID() ~= multi, true)
wait(0.05) -- the mixer gives the effect its voice

-- Effect records are filled in place, and left alone for a stale id.
local read = AudioServer.FxParams()
check("record of a playing effect", server:get_fx_params(sample:get_sfx_ID(), read), OK)
check("record filled", read.volume, params.volume)
local untouched = AudioServer.FxParams()
untouched.pan = 0.25
check("stale id", server:get_fx_params(sample:get_sfx_ID() + 32, untouched), ERR_INVALID_PARAMETER)
check("stale id is 25", ERR_INVALID_PARAMETER, 25)
check("record left as it was", untouched.pan, 0.25)
local ended = sample:get_sfx_ID()
wait(1.0)
check("effect ended", server:is_fx_active(ended), false)
check("ended effect still in its slot", server:get_fx_params(ended, read), OK)

-- Server arguments.
check_raises("play_fx refuses a nil sample", function() server:play_fx(nil) end,
	"function 'play_fx'", "#2", "value")
local id = sample:get_sample_ID()
check("sample ids are new objects", rawequal(id, sample:get_sample_ID()), false)
local fx = server:play_fx(id)
check("play_fx without a record", server:is_fx_active(fx), true)
check("default record", server:get_fx_params(fx, read) == OK and read.pan == 0.5 and read.cutoff == -1, true)
server:stop_fx(fx)
check("play_fx of a freed sample", server:play_fx(AudioSample():get_sample_ID()), -1)

-- The engine's server is never freed by a script; unlock needs a lock.
server:delete()
check("engine server kept", AudioServer:get_singleton(), server)
server:unlock()
server:lock()
server:unlock()
check("balanced lock", true, true)
server:lock() -- left held: closing the state releases it

-- A script server replaces the platform's while it lives.
class("QuietServer", Lua__AudioServer)
function QuietServer:is_fx_active(p_fx)
	return p_fx == 7
end
local quiet = QuietServer:new()
check("script server is the singleton", AudioServer:get_singleton() == quiet, true)
check("override answers", AudioServer:get_singleton():is_fx_active(7), true)
check_raises("pure lock", function() quiet:lock() end, "pure-virtual method AudioServer::lock not implemented.")
quiet:delete()
check("deletion restores the platform server", AudioServer:get_singleton(), server)
local collected = Lua__AudioServer()
check("collected server is the singleton", AudioServer:get_singleton() == collected, true)
collected = nil
collectgarbage()
collectgarbage()
check("collection restores the platform server", AudioServer:get_singleton(), server)

-- Samples as resources.
local made, type_name = AudioSample:IAPI_DEFAULT_INSTANCE_FUNC("AudioSample", Table_String_Variant_())
check("created unloaded", made:is_loaded(), false)
check("type name passed back", type_name, "AudioSample")
local table_with_file = Table_String_Variant_()
table_with_file:set("file", folder .. "/tone.wav")
local loaded = AudioSample:IAPI_DEFAULT_INSTANCE_FUNC("AudioSample", table_with_file)
check("created from a file", loaded:is_loaded(), true)
local two_paths = List_Variant_()
two_paths:push_back(folder .. "/tone.wav")
two_paths:push_back(folder .. "/tone.wav")
check("load with two paths", loaded:call("load", two_paths), nil)
local fresh = AudioSample()
fresh:play()
check("an empty sample starts nothing", fresh:get_sfx_ID(), -1)
check("hint of the file", fresh:get_property_hint("file").hint, ".wav;.ogg")
check("set gives its value back", fresh:set("length", 5), 5)
check("call stop", sample:call("stop"), nil)
print("done")
