-- Animation sets from a script: names, blend times with their wildcard
-- fallbacks, lists, refusals, and the references a set and a script share.
dofile(string.match(arg[0], "^(.*/)") .. "checks.lua")

local set = AnimationSet()
check("usertype", tolua.type(set), "AnimationSet")
check("wrapper usertype", tolua.type(Lua__AnimationSet()), "Lua__AnimationSet")
local a, b, c = Animation(), Animation(), Animation()
set:add_animation("b", b)
set:add_animation("a", a)
set:add_animation("c", c)
check("get_animation", set:get_animation("a") == a, true)
check("missing animation", set:get_animation("zz"), nil)

local names = List_String_()
set:get_animation_list(names)
local listed = {}
for i = 0, names:size() - 1 do
	table.insert(listed, names[i])
end
check("sorted names", table.concat(listed, " "), "a b c")
check_error("list required", error_of(set.get_animation_list, set, nil), "function 'get_animation_list'", "#2")

-- Blend times: a to b, then * to b, a to *, * to *, else 0.
local cases = {
	{ "a", "b", 1, "a to b" },
	{ "*", "b", 2, "any to b" },
	{ "a", "*", 3, "a to any" },
	{ "*", "*", 4, "any to any" },
}
for _, case in ipairs(cases) do
	set:add_blend_time(case[1], case[2], case[3])
end
for _, case in ipairs(cases) do
	check(case[4], set:get_blend_time(case[1] == "*" and "c" or case[1], case[2] == "*" and "c" or case[2]), case[3])
	set:clear_blend_time(case[1], case[2])
end
check("no blend time", set:get_blend_time("a", "b"), 0)
set:add_blend_time("a", "b", -1)
check("negative refused", set:get_blend_time("a", "b"), 0)

-- Refusals are reports, not errors.
set:add_animation("x", AnimationSet())
check("not an animation", set:get_animation("x"), nil)
set:add_animation("y", nil)
check("nil refused", set:get_animation("y"), nil)
set:add_animation("p.q", a)
check("malformed name refused", set:get_animation("p.q"), nil)
check_error("a number is no object", error_of(set.add_animation, set, "z", 5), "function 'add_animation'", "#3", "IRef<IObj>")

-- The set holds its animations; a script's reference outlives the set's.
set:rename_animation("c", "d")
check("renamed", set:get_animation("d") == c, true)
set:remove_animation("d")
check("removed", set:get_animation("d"), nil)
local kept = set:get_animation("a")
set:clear()
check("cleared", set:get_animation("a"), nil)
check("fetched before clear works", kept:add_track("t"), 0)

-- An animation made with new lives on in the set after the script drops it.
local held = Animation:new()
held:add_track("kept")
set:add_animation("held", held)
held = nil
collectgarbage()
collectgarbage()
check("held by the set", set:get_animation("held"):get_track_name(0), "kept")
local again = set:get_animation("held")
again:delete()
check("delete released the script's reference only", set:get_animation("held"):get_track_count(), 1)
check_error("deleted value", error_of(again.get_track_count, again), "get_track_count")

-- A view of a record outlives the script's reference to the record.
local location = Animation.TrackState().location
collectgarbage()
collectgarbage()
location.x = 4
check("view keeps its record", location.x, 4)

check("call adds through the engine", set:call("add_blend_time", List_Variant_()), nil)
check("set gives the value", set:set("blend/*:*", 2), 2)
set:delete()
a:delete()
b:delete()
c:delete()
collectgarbage()
print("done")
