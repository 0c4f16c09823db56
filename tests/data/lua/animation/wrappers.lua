-- Animations and sets written as script classes: overrides reached through
-- the bindings, the engine's own methods beside them, and errors raised in
-- an override, after which the objects keep working.
dofile(string.match(arg[0], "^(.*/)") .. "checks.lua")

class("Doubled", Lua__Animation)
function Doubled:get(p_path)
	if p_path == "boom" then
		error("override failed")
	end
	if p_path == "twice" then
		return self:Animation__get("length") * 2
	end
	return self:Animation__get(p_path)
end
function Doubled:get_property_hint(p_path)
	if p_path == "length" then
		return IAPI.PropertyHint(IAPI.PropertyHint.HINT_RANGE, "0,9")
	end
	return nil
end

local doubled = Doubled:new()
check("wrapper usertype", tolua.type(doubled), "Lua__Animation")
doubled:set_length(3)
check("the get binding reaches the override", Animation.get(doubled, "twice"), 6)
check("Animation__get inside it", Animation.get(doubled, "length"), 3)
check_error("an override's error reaches pcall", error_of(Animation.get, doubled, "boom"), "override failed")
check("the override still answers", Animation.get(doubled, "twice"), 6)
check("the engine part still works", doubled:add_track("after"), 0)
check("set through the engine", doubled:Animation__set("length", 4), 4)
check("base call skips the override", doubled:Animation__get("twice"), nil)
check("script hint", Animation.get_property_hint(doubled, "length").hint, "0,9")
check("no hint gives the empty one", Animation.get_property_hint(doubled, "loops").hint, "")
check("engine hint", doubled:Animation__get_property_hint("length").type, IAPI.PropertyHint.HINT_RANGE)
check("call with the engine", doubled:Animation__call("clear", List_Variant_()), nil)
check("cleared", doubled:get_track_count(), 0)
check_error("base call needs the list", error_of(doubled.Animation__call, doubled, "clear"), "function 'Animation__call'", "#3")
check("signal handler", tolua.type(doubled._signal_handler), "LuaSignalHandler")
doubled:delete()

local plain = Lua__Animation()
check("unbound wrapper", tolua.type(plain), "Lua__Animation")
check("unbound get runs the engine's", plain:get("length"), 0)

class("Library", Lua__AnimationSet)
function Library:get(p_path)
	if p_path == "boom" then
		error("set override failed")
	end
	return self:AnimationSet__get(p_path)
end
local library = Library:new()
local walk = Animation()
library:add_animation("jump", walk)
check_error("set override error", error_of(AnimationSet.get, library, "boom"), "set override failed")
check("the set answers through its override", AnimationSet.get(library, "set/jump") == walk, true)
library:delete()
walk:delete()
collectgarbage()
print("done")
