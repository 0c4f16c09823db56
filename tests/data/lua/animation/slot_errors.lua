-- Slots of a set's change signal that raise while the script changes the
-- set: the change completes, every slot runs, and the first slot's error
-- reaches the script's pcall when the set's call returns. The signal is
-- emitted again and the set and its animations keep working.
dofile(string.match(arg[0], "^(.*/)") .. "checks.lua")

local library = AnimationSet()
local heard, after, failing = 0, 0, false
receiver = {} -- held: a slot holds its object weakly
library.property_changed_signal:connect(receiver, function(p_self, p_path)
	heard = heard + 1
	if failing then
		error("slot failed " .. heard)
	end
end)
library.property_changed_signal:connect(receiver, function(p_self, p_path)
	after = after + 1
end)
local walk = Animation()
library:add_animation("walk", walk)
failing = true

local reached = false
local message = error_of(function()
	library:rename_animation("walk", "run")
	reached = true
end)
check_error("a rename's slot error reaches pcall", message, ":13: slot failed 2")
check("the rest of the protected function did not run", reached, false)
check("the later slot ran", after, 2)
check("renamed", library:get_animation("run") == walk, true)
check("old name gone", library:get_animation("walk"), nil)

check_error("a deletion's slot error reaches pcall", error_of(library.delete_animation, library, "run"), "slot failed 3")
check("deleted", library:get_animation("run"), nil)
check("the later slot ran again", after, 3)

failing = false
library:add_animation("jump", walk)
check("the signal is emitted again", heard, 4)
check("the animation works", walk:add_track("t"), 0)

-- A script class whose override changes the set through the engine: the
-- slot's error comes out of the engine's call inside the override, and out
-- of the override to the script.
class("Library", Lua__AnimationSet)
function Library:set(p_path, p_value)
	self:AnimationSet__set(p_path, p_value)
	self.after_engine_set = true
end
local shelf = Library:new()
local shelf_heard = 0
shelf.property_changed_signal:connect(receiver, function(p_self, p_path)
	shelf_heard = shelf_heard + 1
	if shelf_heard == 1 then
		error("shelf slot failed")
	end
end)
check_error("through an override", error_of(AnimationSet.set, shelf, "set/walk", walk), "shelf slot failed")
check("the override stopped at the engine's call", shelf.after_engine_set, nil)
check("the set holds the animation", shelf:get_animation("walk") == walk, true)
AnimationSet.set(shelf, "set/run", walk)
check("the override runs again", shelf.after_engine_set, true)
check("and the signal with it", shelf_heard, 2)

shelf:delete()
library:delete()
walk:delete()
collectgarbage()
print("done")
