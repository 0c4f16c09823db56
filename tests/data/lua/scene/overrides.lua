-- Script node classes override the engine's virtual methods.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

class("Scripted", Lua__Node)
function Scripted:get_name()
	return "scripted"
end

local n = Scripted:new()
n:set_name("engine")
check("override reaches the engine", n:get_path(), "/scripted")
check("override from Lua", n:get_name(), "scripted")
check("engine's own name", n:Node__get_name(), "engine")
Scripted.get_name = nil
check("removed override", n:get_path(), "/engine")
function Scripted:get_name()
end
check("no result reads empty", n:get_path(), "/")
Scripted.get_name = nil

-- Among many siblings (the parent then keeps an index of names) a script's
-- answer still clashes, and a changed or removed one is heard at once.
local crowd = Node:new()
for i = 1, 40 do
	local plain = Node:new()
	plain:set_name("p" .. i)
	crowd:add_child(plain)
end
class("Named", Lua__Node)
local answer = "x"
function Named:get_name()
	return answer
end
local named = Named:new()
named:set_name("engine")
crowd:add_child(named)
local function add_named(p_name)
	local node = Node:new()
	node:set_name(p_name)
	crowd:add_child(node)
	return node:get_name()
end
check("script's answer clashes", add_named("x"), "x.0")
answer = "y"
check("changed answer frees the old", add_named("x"), "x")
check("changed answer clashes", add_named("y"), "y.0")
Named.get_name = nil
check("removed override frees its answer", add_named("y"), "y")
check("removed override's engine name clashes", add_named("engine"), "engine.0")
crowd:remove_child(named)

-- add_child: the override's answer is the engine's; nothing counts as added.
local added = {}
class("Recorder", Lua__Node)
function Recorder:add_child(p_child)
	table.insert(added, p_child:get_name())
	return self:Node__add_child(p_child)
end
local parent = Recorder:new()
local child = Node:new()
child:set_name("kid")
check("recorded add", parent:add_child(child), false)
check("recorded name", table.concat(added, ","), "kid")
check("added for real", parent:has_child("kid"), true)
function Recorder:add_child(p_child)
end
local other = Node:new()
check("nothing returned counts as accepted", Node.add_child(parent, other), false)
check("but nothing was added", parent:get_child_count(), 1)

-- remove_child override sees the child; Node__remove_child does the work.
local removed = nil
function Recorder:remove_child(p_child)
	removed = p_child:get_name()
	self:Node__remove_child(p_child)
end
parent:remove_child(child)
check("remove override", removed, "kid")
check("removed for real", parent:get_child_count(), 0)

-- An error raised in an override reaches the script's protected call.
function Recorder:add_child(p_child)
	error("refusing " .. p_child:get_name())
end
local ok, message = pcall(parent.add_child, parent, child)
check("error reaches pcall", ok, false)
check("error text", string.match(tostring(message), "refusing kid"), "refusing kid")

-- Before the class system binds it, a wrapper is a plain node.
local plain = Lua__Node:new()
plain:set_name("plain")
check("unbound wrapper", plain:get_path(), "/plain")

-- A script visual node: the class's own geometry and flags.
class("Drawless", Lua__VisualNode)
local drawless = Drawless:new()
check("no visible geometry", drawless:VisualNode__get_visible_geometry():size(), 0)
check("visible", drawless:is_visible(), true)
drawless:set_visible(false)
check("hidden", drawless:is_visible(), false)
check("no extra material", drawless:get_extra_material(), nil)

-- A scene node made without arguments is no scene instance.
local scene = SceneNode:new()
check("scene instance", scene:is_scene_instance(), false)
check("instanced from", scene:get_instanced_from_ID(), -1)
local instance = SceneNode:new(true)
check("instance ID", instance:get_ID(), -1)
check("no script", scene:get_script(), nil)

-- Script nodes an engine node still holds when the script ends: closing the
-- state collects them, their handlers and the parent in no set order, and
-- their finalizers raise nothing.
held_at_close = Node:new()
for i = 1, 3 do
	held_at_close:add_child(Scripted:new())
end

for _, value in ipairs({ n, parent, child, other, plain, drawless, scene, instance }) do
	value:delete()
end
print("done")
