-- A game script animating a node through the object model alone: an
-- animation of length 1 moving "Box" from (0,0,0) to (0,2,0) with a value
-- key at 0.25 setting "process_flags" to 1, kept in a set as "slide", and an
-- animation node beside Box under a scene node, in a game-mode loop.

-- The engine registers its creatable types as Main is made.
local main = Main:create()
local persist = IAPI_Persist:get_singleton()

local names = Variant(Variant.STRING_ARRAY, 1)
names:array_set_string(0, "Box")
local params = Table_String_Variant_()
params:set("track_names", names)
local animation = persist:instance_type("Animation", params)
animation:set("length", 1.0)
local location = Variant(Variant.REAL_ARRAY, 8)
for i, value in ipairs({ 0, 0, 0, 0, 1, 0, 2, 0 }) do
	location:array_set_real(i - 1, value)
end
animation:set("tracks/0/loc_keys", location)
local values = Variant(Variant.VARIANT_ARRAY, 3)
values:array_set(0, Variant(0.25))
values:array_set(1, Variant("process_flags"))
values:array_set(2, Variant(1))
animation:set("tracks/0/value_keys", values)

local set = persist:instance_type("AnimationSet")
set:set("set/slide", animation)
local player = persist:instance_type("AnimationNode")
player:set("animation_set", set)
local box = persist:instance_type("DummyNode")
box:set("name", "Box")

local scene = persist:instance_type("SceneNode")
scene:add_child(player)
scene:add_child(box)
local loop = SceneMainLoop:new()
loop:set_scene_tree(scene)
loop:set_process_flags(1) -- game mode
player:call("play:slide")
for _ = 1, 5 do
	loop:iteration(0.1)
end
local position = box:get("matrix/position")
print(string.format("position %.5f %.5f %.5f", position.x, position.y, position.z))
print("process_flags " .. tostring(box:get("process_flags")))
loop:set_scene_tree(nil)
loop:delete()
main:delete()
print("done")
