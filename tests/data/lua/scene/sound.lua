-- Positioned sound effects through SDL's dummy driver. Argument: the folder
-- holding blip.wav (0.1 s).

dofile(string.match(arg[0], "^(.*/)") .. "checks.lua")
local folder = arg[1]
local server = AudioServer:get_singleton()
local loop = SceneMainLoop:new()

local function at(p_x, p_y, p_z)
	local m = Matrix4()
	m:load_translate(p_x, p_y, p_z)
	return m
end

local function heard(p_position)
	local data = SoundNode:get_sound_position_data(p_position)
	return string.format("%.4f %.4f", data.volume, data.pan)
end

check("no camera: silent and centred", heard(Vector3(1, 2, 3)), "0.0000 0.5000")
local camera = CameraNode:new()
camera:set_as_current()
for _, row in ipairs({
	{ "at the camera", Vector3(0, 0, 0), 1, 0.5 },
	{ "ten units ahead", Vector3(0, 0, -10), 1 - 100 / 900, 0.5 },
	{ "three units right", Vector3(3, 0, 0), 1 - 9 / 900, 1 },
	{ "three units left", Vector3(-3, 0, 0), 1 - 9 / 900, 0 },
	{ "thirty units away", Vector3(30, 0, 0), 0, 1 },
}) do
	check(row[1], heard(row[2]), string.format("%.4f %.4f", row[3], row[4]))
end
check_raises("position nil", function() SoundNode:get_sound_position_data(nil) end, "argument #2", "'value' expected")

local sample = AudioSample()
check("sample loads", sample:load(folder .. "/blip.wav"), OK)
local node = SoundNode:new()

-- Out of earshot nothing starts, whichever overload.
node:set_global_matrix(at(30, 0, 0))
node:play_multi(sample)
node:play_multi(sample, 0.5)
check("nothing starts far away", sample:get_sfx_ID(), -1)
check("far node stays idle", node:get_process_flags(), 0)

-- Near the camera an effect starts on the platform's server.
node:set_global_matrix(at(0, 0, -10))
node:play_multi(sample, 0)
check("started near", server:is_fx_active(sample:get_sfx_ID()), true)
check("following its effect", node:get_process_flags(), Node.MODE_FLAG_GAME + Node.CALLBACK_FLAG_POST)

-- The exact parameters, through a script server that keeps every effect's.
local FIELDS = { "volume", "pan", "depth", "rate_shift", "cutoff", "resonance", "chorus", "reverb" }
local effects = {}
local function copy_fields(p_from, p_to)
	for _, field in ipairs(FIELDS) do
		p_to[field] = p_from[field]
	end
end
class("Recorder", Lua__AudioServer)
function Recorder:play_fx(p_sample, p_params)
	local kept = {}
	copy_fields(p_params, kept)
	table.insert(effects, kept)
	return #effects
end
function Recorder:is_fx_active(p_fx)
	return effects[p_fx] ~= nil
end
function Recorder:get_fx_params(p_fx, r_params)
	copy_fields(effects[p_fx], r_params)
	return OK
end
local changes = 0
function Recorder:change_fx(p_fx, p_params)
	changes = changes + 1
	copy_fields(p_params, effects[p_fx])
end
local recorder = Recorder:new()
local function effect(p_fx)
	local e = effects[p_fx]
	return string.format("volume %.4f pan %.4f depth %.2f rate %.4f", e.volume, e.pan, e.depth, e.rate_shift)
end
local near = string.format("volume %.4f pan 0.5000", 1 - 100 / 900)

node:play_multi(sample, 0)
check("variation 0: overload (2), rate exactly 1", effect(1), near .. " depth 0.50 rate 1.0000")
node:play_multi(sample)
check("sample alone: overload (1), the defaults", effect(2), near .. " depth 0.50 rate 1.0000")
local deep = AudioServer.FxParams()
deep.depth = 0.25
deep.rate_shift = 2
node:play_multi(sample, deep)
check("overload (1) takes the record", effect(3), near .. " depth 0.25 rate 2.0000")
node:play_multi(sample, 0.5)
check("variation within a quarter of 1", math.abs(effects[4].rate_shift - 1) <= 0.25, true)

-- update_sample by id and by sample (its last effect) move the effect.
SoundNode:update_sample(1, Vector3(3, 0, 0))
check("update by id", effect(1), string.format("volume %.4f pan 1.0000 depth 0.50 rate 1.0000", 1 - 9 / 900))
SoundNode:update_sample(sample, Vector3(-3, 0, 0))
check("update by sample", effect(4):sub(1, 24), string.format("volume %.4f pan 0.0000", 1 - 9 / 900))
SoundNode:update_sample(99, Vector3(0, 0, 0))
check("an ended effect changes nothing", #effects, 4)

-- add_sfx: -1 is nothing; a known id is kept once.
local quiet = SoundNode:new()
quiet:add_sfx(-1)
check("-1 changes nothing", quiet:get_process_flags(), 0)
changes = 0
quiet:add_sfx(2)
quiet:add_sfx(2)
check("added id: flags 33", quiet:get_process_flags(), 33)
check("a listed id is not added again", changes, 1)

-- A null sample is refused with a report, and starts nothing.
local before = sample:get_sfx_ID()
node:play_multi(nil)
node:play_multi(nil, 0)
node:play_multi(Node(), 0)
SoundNode:update_sample(nil, Vector3(0, 0, 0))
check("null samples start nothing", sample:get_sfx_ID(), before)

-- The record: numbers and numeric strings, nothing else.
local data = SoundNode.SoundPositionData()
check("record defaults", data.volume .. " " .. data.pan, "0 0.5")
data.volume = "0.5"
check("numeric string stored", data.volume, 0.5)
check_raises("nil volume", function() data.volume = nil end, "invalid type in variable assignment", "'number' expected")

recorder:delete()
sample:stop()
node:delete()
quiet:delete()
camera:delete()
loop:delete()
print("done")
