-- A slot of a set's change signal that raises: the engine calls it
-- protected and reports the error; the change it announced is complete,
-- the signal is emitted again and the set keeps working.
dofile(string.match(arg[0], "^(.*/)") .. "checks.lua")

local library = AnimationSet()
local heard, failing = 0, true
library.property_changed_signal:connect({}, function(p_self, p_path)
	heard = heard + 1
	if failing then
		error("slot failed")
	end
end)
local walk = Animation()
library:add_animation("walk", walk)
check("added", library:get_animation("walk") == walk, true)
library:rename_animation("walk", "run")
check("renamed", library:get_animation("run") == walk, true)
check("old name gone", library:get_animation("walk"), nil)
library:delete_animation("run")
check("deleted", library:get_animation("run"), nil)
failing = false
library:add_animation("jump", walk)
check("the signal is emitted again", heard, 4)
check("the animation works", walk:add_track("t"), 0)
library:delete()
walk:delete()
collectgarbage()
print("done")
