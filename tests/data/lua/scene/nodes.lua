-- Builds a small tree and checks what scripts read of it, case by case.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each row, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

local root = SceneNode:new()
root:set_name("root")
local a = Node:new()
a:set_name("a")
local b = DummyNode:new()
b:set_name("b")
root:add_child(a)
a:add_child(b)

class("SlashName", Lua__Node)
function SlashName:get_name()
	return "x/y"
end
local slashed = SlashName:new()
local lone = Node:new()

local rows = {
	{ "get_path", b:get_path(), "/root/a/b" },
	{ "path of one node", Node:get_node_path(b), "/root/a/b" },
	{ "path below parent", Node:get_node_path(b, a), "/b" },
	{ "path with parent", Node:get_node_path(b, a, true), "/a/b" },
	{ "path relative to nil", Node:get_node_path(b, nil), "/root/a/b" },
	{ "get_node", root:get_node("a/b") == b, true },
	{ "dummy type", tolua.type(b), "DummyNode" },
	{ "take unknown name", a:take_child("zz"), nil },
	{ "take nil", a:take_child(nil), nil },
	{ "children after takes", a:get_child_count(), 1 },
	{ "add parented", root:add_child(b), true },
	{ "add self", lone:add_child(lone), true },
	{ "add slashed name", a:add_child(slashed), true },
	{ "children after refusals", root:get_child_count() .. a:get_child_count(), "11" },
	{ "slashed has no parent", slashed:get_parent(), nil },
	{ "nil self", error_text_of(Node.add_child, nil, a), "invalid 'self' in function 'add_child'" },
	{ "string child", string.match(error_text_of(a.add_child, a, "x"), "argument #2 is 'string'; 'IRef<IObj>' expected."),
		"argument #2 is 'string'; 'IRef<IObj>' expected." },
	{ "argument past the last", string.match(error_text_of(a.get_child_count, a, 5), "'%[no object%]' expected"),
		"'[no object]' expected" },
	{ "take by number", a:take_child(42), nil },
	{ "owner needs a scene node", (function() b:set_owner(root) return b:get_owner() == root end)(), true },
	{ "sync returns the property", b:sync("p"), "p" },
	{ "soft_sync with a peer", b:soft_sync("q", 3), "q" },
	{ "callback mode keeps mode bits", (function() b:set_process_flags(65) b:set_process_callback_mode(8) return b:get_process_flags() end)(), 9 },
	{ "callback mode reads back", b:get_process_callback_mode(), 8 },
	{ "flags keep 32 bits", (function() b:set_process_flags(-1) return b:get_process_flags() end)(), 4294967295 },
}
for _, row in ipairs(rows) do
	check(row[1], row[2], row[3])
end

-- A global matrix set on a child of a moved parent reads back.
local shift = Matrix4()
shift:load_translate(5, 0, 0)
a:set_local_matrix(shift)
local place = Matrix4()
place:load_translate(7, 1, 0)
b:set_global_matrix(place)
check("global round trip", b:get_global_matrix():get_translation().x, 7)
check("local below parent", b:get_local_matrix():get_translation().x, 2)

-- The pose matrix is the node's own: it shows later changes, and is
-- detached when the node goes.
local pose = b:get_pose_matrix()
local moved = Matrix4()
moved:load_translate(1, 2, 3)
b:set_pose_matrix(moved)
check("pose view follows", pose:get_translation().y, 2)
check("has pose", b:has_pose_matrix(), true)

-- delete drops the script's reference only: a parented node stays.
local signal = b.event_signal
b:delete()
check("deleted child stays", a:has_child("b"), true)
check("child count after delete", a:get_child_count(), 1)
check("signal of deleted value", string.match(error_text_of(function() signal:connect({}, print) end), "invalid 'self'"), "invalid 'self'")
check("pose of deleted value", string.match(error_text_of(function() return pose:get_translation() end), "invalid 'self'"), "invalid 'self'")
local again = a:get_child("b")
check("pushed again", again:get_name(), "b")

root:delete()
a:delete()
slashed:delete()
lone:delete()
again:delete()
print("done")
