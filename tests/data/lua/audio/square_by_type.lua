-- A game making a sound effect by type name: an "AudioSample" of the square
-- wave the test wrote, played once into SDL's disk driver. Waits, with a
-- deadline, until the capture holds the sound and half a second after it.
-- Without a sound device nothing is captured: the game says so and ends
-- normally. Arguments: the folder holding square.wav, the capture file.

local folder, capture = arg[1], arg[2]
local FRAME = 4 -- bytes of a 16-bit stereo frame
local SILENCE_AFTER = 44100 / 2 * FRAME

dofile(string.match(arg[0], "^(.*/)") .. "capture.lua")
local function captured()
	return captured_bytes(capture)
end

-- Spins until p_done() holds or p_seconds passed; whether it held.
local function wait_until(p_done, p_seconds)
	local deadline = os.time() + p_seconds
	while not p_done() do
		if os.time() > deadline then
			return false
		end
	end
	return true
end

Main:create()
local persist = IAPI_Persist:get_singleton()
local function sample_of(p_file)
	local params = Table_String_Variant_()
	params:set("file", folder .. "/" .. p_file)
	return persist:instance_type("AudioSample", params)
end
local sample = sample_of("square.wav")
print("length " .. tostring(sample:get("length")))
print("missing length " .. tostring(sample_of("missing.wav"):get("length")))

if not wait_until(function() return captured() > 0 end, 5) then
	print("no device")
	return
end
local before = captured()
sample:call("play")
local expected = before + sample:get("length") * FRAME + SILENCE_AFTER
print(wait_until(function() return captured() >= expected end, 60) and "captured" or "deadline passed")
