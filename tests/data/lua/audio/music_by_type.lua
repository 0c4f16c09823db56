-- A game playing music made by type name: first tone.ogg (a 440 Hz sine),
-- then c5.xm (a C-5 on a square), each until SDL's disk driver has captured
-- about a second of it, from a scene main loop run by Main. Arguments: the
-- folder holding both files and the capture file. Prints the capture's size
-- where the song starts, so the test can tell the two apart.

local folder, capture = arg[1], arg[2]
local SECOND = 44100 * 4 -- bytes of 16-bit stereo

dofile(string.match(arg[0], "^(.*/)") .. "capture.lua")
local function captured()
	return captured_bytes(capture)
end

local main = Main:create()
local persist = IAPI_Persist:get_singleton()
local ogg = persist:instance_type("AudioStreamOGGVorbis")
ogg:set("file", folder .. "/tone.ogg")
local xm = persist:instance_type("AudioStreamXM")
xm:set("file", folder .. "/c5.xm")

-- Each step starts something and lasts until the capture has grown by its
-- share of a second.
local steps = {
	{ start = function() ogg:call("play") end, seconds = 1 },
	{ start = function() ogg:call("stop") end, seconds = 0.25 },
	{ start = function()
		print("song at " .. captured())
		xm:call("play")
	end, seconds = 1 },
}
local step, until_size = 0, 0
local started = os.time()

class("MusicLoop", Lua__SceneMainLoop)
function MusicLoop:iteration_user(p_time)
	if os.time() - started > 60 then
		print("deadline passed")
		return true
	end
	if captured() < until_size then
		return false
	end
	step = step + 1
	if step > #steps then
		return true
	end
	steps[step].start()
	until_size = captured() + steps[step].seconds * SECOND
	return false
end

local loop = MusicLoop:new()
loop:set_process_flags(Node.MODE_FLAG_GAME)
main:set_main_loop(loop)
main:run()
xm:set("file", "") -- while playing: the song goes, the stream stays
print("file after clearing: [" .. xm:get("file") .. "]")
xm = nil
ogg = nil
collectgarbage()
collectgarbage()
main:delete()
loop:delete()
print("done")
