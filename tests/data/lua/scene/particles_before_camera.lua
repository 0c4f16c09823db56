-- A game that makes a particle system by type name, gives its descriptor
-- red particles through IAPI set and places it before the current camera,
-- which stands away from the origin and looks aside. After a second of
-- frames particles cover pixels near the centre of the window; once the
-- node is hidden the next frame shows only the clear colour there.
-- Runs after check.lua.

local CLEAR = "80,80,100" -- what the scene main loop clears to
local BLOCK = 16 -- half the side of the square read about the centre

local main = Main:create() -- registers the creatable types, opens the window
local persist = IAPI_Persist:get_singleton()
local renderer = Renderer:get_singleton()
local mode = main:get_video_mode()

local particles = persist:instance_type("ParticleSystemNode")
check("made by type name", tolua.type(particles), "ParticleSystemNode")
particles:set("systems/0/color_start", Color(255, 0, 0, 255))
particles:set("systems/0/color_end", Color(255, 0, 0, 255))
particles:set("systems/0/emission_rate", 30)
particles:set("systems/0/size_start", 0.3)
check("descriptor set through IAPI", tostring(particles:get("systems/0/emission_rate")), "30")

local root = SceneNode:new()
local camera = CameraNode:new()
root:add_child(camera)
camera:set_global_matrix(Matrix4():load_translate(3, 2, 6) * Matrix4():load_rotate_euler(Vector3(0, 0.6, 0)))
root:add_child(particles)

class("Game", Lua__SceneMainLoop)
local game = Game:new()
game:set_process_flags(Node.MODE_FLAG_GAME)
game:set_scene_tree(root)
camera:set_as_current()

-- Eight units along the camera's view (-Z), low enough that the column
-- rising from the emitter crosses the middle of the window.
local seen_from = game:get_current_camera():get_global_matrix()
particles:set_global_matrix(seen_from * Matrix4():load_translate(0, -1.5, -8))

local function colour_at(p_x, p_y)
	local c = renderer:read_pixel(p_x, p_y)
	return c.r .. "," .. c.g .. "," .. c.b, c
end

-- Pixels of the square about the centre unlike the clear colour, and how
-- many of those are plainly red.
local function changed_near_centre()
	local cx, cy = math.floor(mode.width / 2), math.floor(mode.height / 2)
	local changed, red = 0, 0
	for y = cy - BLOCK, cy + BLOCK - 1 do
		for x = cx - BLOCK, cx + BLOCK - 1 do
			local text, c = colour_at(x, y)
			if text ~= CLEAR then
				changed = changed + 1
				red = red + ((c.r > 200 and c.g < 60 and c.b < 60) and 1 or 0)
			end
		end
	end
	return changed, red
end

local elapsed = 0 -- seconds of frames the loop has processed
local shown, shown_red, hidden
local corner
local started = os.time()

function Game:iteration_user(p_time)
	elapsed = elapsed + p_time
	return hidden ~= nil or os.time() - started > 60
end

-- Reads the back buffer before the swap: the frame after a second of
-- frames with the node shown, then the next one with it hidden.
function Game:draw_user()
	if elapsed < 1 then
		return
	end
	if shown == nil then
		shown, shown_red = changed_near_centre()
		corner = colour_at(0, 0)
		particles:set("visible", false)
	elseif hidden == nil then
		hidden = changed_near_centre()
	end
end

main:set_main_loop(game)
main:run()

print(string.format("after %.2f s: %s changed, %s red; hidden: %s changed", elapsed, tostring(shown),
	tostring(shown_red), tostring(hidden)))
check("a second of frames ran", elapsed >= 1, true)
check("the corner shows the clear colour", corner, CLEAR)
check("particles near the centre", shown ~= nil and shown > 0, true)
check("the particles are red", shown_red ~= nil and shown_red > 0, true)
check("hidden through IAPI set", particles:get("visible"), false)
check("hidden leaves the clear colour", hidden, 0)

game:set_scene_tree(nil)
particles = nil
collectgarbage()
main:delete()
game:delete()
root:delete()
camera:delete()
print("done")
