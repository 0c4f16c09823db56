-- A stored scene made again through its type's creation parameter: a root
-- owning A and A/B is saved by path in the game's SQLite store, then
-- "instance_from" with its ID gives a scene instance of that ID with the
-- same tree; an ID never stored gives nil and a report.
-- Runs after check.lua.

local main = Main:create()
local persist = IAPI_Persist:get_singleton()

local root = SceneNode:new()
root:set_name("root")
local a = DummyNode:new()
a:set_name("A")
root:add_child(a)
a:set_owner(root)
local b = DummyNode:new()
b:set_name("B")
a:add_child(b)
b:set_owner(root)
check("saved", persist:save(root, "scenes/instanced"), 0)
local id = persist:get_db():get_ID("scenes/instanced")
check("stored under an ID", id >= 0, true)

local function instance_from(p_id)
	local params = Table_String_Variant_()
	params:set("instance_from", Variant(p_id))
	return persist:instance_type("SceneNode", params)
end

local copy = instance_from(id)
check("instance made", copy ~= nil, true)
check("its type", copy:get_type(), "SceneNode")
check("instanced from the stored ID", copy:get_instanced_from_ID(), id)
check("same tree", copy:get_node("A/B") ~= nil and copy:get_node("A/B"):get_name(), "B")
check("a new object, not the stored one's", copy ~= root, true)
check("unknown ID gives nil", instance_from(id + 1000), nil)
check("made with new: no stored ID", SceneNode:new():get_instanced_from_ID(), -1)

print("done")
