-- Plays the 440 Hz WAV written by the test into SDL's disk driver and waits
-- until it played out. Argument: the folder holding tone.wav.
dofile(arg[2] .. "/checks.lua")
local folder = arg[1]

local sample = AudioSample()
check("tone loads", sample:load(folder .. "/tone.wav"), OK)
sample:play()
check("tone plays", sample:is_playing(), true)
wait(1.5)
check("tone played out", sample:is_playing(), false)
print("done")
