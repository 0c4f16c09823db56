-- The particle node's handlers and system controls, room and particle
-- script classes, and splines kept by their nodes.

dofile(string.match(arg[0], "^(.*/)") .. "checks.lua")

local particles = ParticleSystemNode()
local path, value = particles:_set("max_particles", 100)
check("_set returns path and value", path .. " " .. value, "max_particles 100")
path, value = particles:_get("max_particles", nil)
check("_get returns the maximum", path .. " " .. value, "max_particles 100")
particles:_set("descriptors_number", 2)
check("_get of the descriptor count", select(2, particles:_get("descriptors_number", 0)), 2)
check_raises("_get needs its value", function() particles:_get("x") end, "argument #3")

local hint = IAPI.PropertyHint()
check("_get_property_hint returns the path", particles:_get_property_hint("descriptors_number", hint), "descriptors_number")
check("hint filled in", hint.type .. " " .. hint.hint, IAPI.PropertyHint.HINT_RANGE .. " 0,16,1")
check_raises("_get_property_hint needs a hint", function() particles:_get_property_hint("x", nil) end, "argument #3", "'value' expected")
particles:_get_property_list(nil)

particles:reset_life(0)
check("reset_life starts a system", particles:is_alive(0, false), true)
particles:_process_callback(Node.CALLBACK_FLAG_NORMAL, 0.5)
check("live particles count for any descriptor", particles:is_alive(5), true)
check("only systems count without particles", particles:is_alive(5, false), false)
particles:remove_system(0)
check("removed", particles:is_alive(0, false), false)
particles:remove_system(16)
particles:remove_system(-1, true)
particles:_process_callback(Node.CALLBACK_FLAG_NORMAL, 0.1)
particles:_process_events(Node.EVENT_MATRIX_CHANGED)
particles:_process_events(99)
check_raises("_process_callback needs a step", function() particles:_process_callback(1) end, "argument #3", "'number' expected")
check_raises("draw of nil", function() particles:draw(nil) end, "argument #2", "'value' expected")

local box = particles:get_static_volume()
local again = particles:get_static_volume()
check("static volume is the zero box",
	string.format("%g %g %g %g %g %g", box.pos.x, box.pos.y, box.pos.z, box.size.x, box.size.y, box.size.z), "0 0 0 0 0 0")
check("a new box each call", rawequal(box, again), false)

-- Script classes: the geometry falls back to the class's; their drawing
-- is tested in process, with a renderer.
class("Sparks", Lua__ParticleSystemNode)
class("Hall", Lua__RoomNode)
local sparks, hall = Sparks:new(), Hall:new()
check("sparks geometry empty", sparks:get_visible_geometry():size(), 0)
check("hall geometry empty", hall:get_visible_geometry():size(), 0)
check_raises("room draw of nil", function() hall:RoomNode__draw(nil) end, "argument #2", "'value' expected")
check_raises("room base draw of another type", function() hall:RoomNode__draw(Vector3()) end, "'const SpatialRenderData' expected")
sparks:delete()
hall:delete()

-- Splines: set_spline copies, get_spline is the node's own.
local line = Spline()
line:add_point(Vector3(1, 0, 0))
local spline_node = SplineNode:new()
local own = spline_node:get_spline()
spline_node:set_spline(line)
line:add_point(Vector3(2, 0, 0))
check("set_spline copies", own:get_point_count(), 1)
check("get_spline is the node's own", own:get_point(0).x, 1)
own:add_point(Vector3(5, 0, 0))
check("changes show through", spline_node:get_spline():get_point_count(), 2)
check_raises("set_spline of nil", function() spline_node:set_spline(nil) end, "argument #2", "'value' expected")
spline_node:delete()
check_raises("spline kept past its node", function() own:get_point_count() end, "invalid 'self'")

local room = RoomNode:new()
check("room type", tolua.type(room), "RoomNode")
room:delete()
print("done")
