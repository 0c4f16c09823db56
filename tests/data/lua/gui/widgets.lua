-- Everyday widgets, their containers and the GUI builder, without a
-- window. Prints one line per check, then "done".
dofile(string.gsub(arg[0], "[^/]*$", "") .. "check.lua")

local P = GUI.Point
local function has(p_text, p_part)
	return string.find(p_text, p_part, 1, true) ~= nil
end
-- Records what a signal emits: calls[i] is the list of one emission's values.
-- Slots do not keep their functions alive: this one lives with the script.
local function record(p_calls, ...)
	table.insert(p_calls, { ... })
end
local function recorder(p_signal)
	local calls = {}
	p_signal:connect(calls, record)
	return calls
end
local function click(p_button)
	p_button:mouse_button(P(1, 1), GUI.BUTTON_LEFT, true, 0)
	p_button:mouse_button(P(1, 1), GUI.BUTTON_LEFT, false, 0)
end

-- Ranges.
local r = GUI.Range()
r:config(0, 10, 5, 0.5)
check("config text", r:get_as_text(), "5.0")
check("config unit", r:get_unit_value(), 0.5)
r:config(0, 10, 0, 1)
r:set_unit_value(0.33)
check("unit value rounds to the step", r:get(), 3)
r:set_unit_value(1)
check("unit value 1 is the maximum", r:get(), 10)

class("Watcher", GUI.Lua__RangeOwner)
function Watcher:value_changed(p_value)
	table.insert(self.values, p_value)
end
local watcher = Watcher:new()
watcher.values = {}
watcher:get_range():set(5)
watcher:get_range():set(7)
check("owner override gets each value", table.concat(watcher.values, ","), "5,7")
check("same range each time", rawequal(watcher:get_range(), watcher:get_range()), true)
check("base call needs a number", has(error_of(watcher.RangeOwner__value_changed, watcher), "'number' expected"), true)
watcher:delete()

check("scroll bar nil orientation", has(error_of(GUI.ScrollBar, nil), "argument #2 is 'nil'; 'number' expected."), true)
local widget_focus = GUI.Widget():get_focus_mode()
check("scroll bar focus", GUI.ScrollBar():get_focus_mode(), GUI.FOCUS_ALL)
GUI.ScrollBar:set_can_focus_by_default(false)
check("scroll bar keeps widget focus", GUI.VScrollBar():get_focus_mode(), widget_focus)
check("slider always focus all", GUI.HSlider():get_focus_mode(), GUI.FOCUS_ALL)
GUI.ScrollBar:set_can_focus_by_default(true)
check("scroll bar type", GUI.HScrollBar():get_type(), "ScrollBar")

-- Buttons.
check("number text", GUI.Button(7):get_text(), "7")
check("icon button", GUI.Button():has_icon(), false)
local b = GUI.Button("x")
b:set_pressed(true)
check("pressed needs toggle mode", b:is_pressed(), false)
check("shortcut nil", error_of(b.set_shurtcut, b, 65, nil), "no error")
check("bitmap button nil", has(error_of(GUI.BitmapButton, 3, nil), "'number' expected"), true)
check("bitmap button normal", GUI.BitmapButton(3):get_normal_bitmap(), 3)
local accelerated = GUI.Button("a && b &c")
check("accelerator text", accelerated:get_text(), "a & b c")

local group = GUI.ButtonGroup()
local buttons = { GUI.Button("1"), GUI.Button("2"), GUI.Button("3") }
for _, button in ipairs(buttons) do
	group:add_button(button)
end
check("first pressed", buttons[1]:is_pressed(), true)
local changes = recorder(group.current_button_changed_signal)
click(buttons[3])
check("group current", group:get_current(), 2)
check("group signal", changes[1] and changes[1][1], 2)
check("only third pressed", tostring(buttons[1]:is_pressed()) .. tostring(buttons[3]:is_pressed()), "falsetrue")
group:set_current(-1)
check("none pressed", group:get_current(), -1)
check("group signal -1", changes[2] and changes[2][1], -1)
local entry = GUI.ButtonGroup.ButtonList()
entry.next = nil
check("free entry link", entry.next, nil)

local arrow = GUI.ArrowButton(GUI.DOWN)
check("arrow without range ignores clicks", error_of(click, arrow), "no error")
local stepped = GUI.Range()
stepped:set_page(20)
stepped:set(10)
arrow:set_range(stepped)
arrow:set_page_increment(true)
click(arrow)
check("arrow page step", stepped:get(), 15)
check("arrow nil range", has(error_of(arrow.set_range, arrow, nil), "argument #2 is 'nil'"), true)

-- Labels.
check("custom label skin font", GUI.CustomLabel("12"):get_skin_font(), 12)
check("custom label empty text", GUI.CustomLabel("12"):get_text(), "")
check("custom label text", GUI.CustomLabel("hi"):get_text(), "hi")
check("label set_text result", GUI.Label():set_text("t"), "t")
check("value label centred", GUI.ValueLabel():get_align(), GUI.ValueLabel.ALIGN_CENTER)

-- Text widgets.
local edit = GUI.TextEdit()
edit:set_text("one\ntwo")
check("text edit row -1", edit:get_line(-1), "")
check("text edit row past", edit:get_line(2), "")
check("text edit row 1", edit:get_line(1), "two")
check("line spacing", edit:get_line_spacing(), 0)
local input = GUI.LineInput()
input:set_key(234)
check("key 234", input:get_text(), "Left Mouse Button")
input:set_key(239)
check("key 239", input:get_text(), "Unknown")
check("left presses start false", input.left_button_presses, false)
check("left presses number", has(error_of(function() input.left_button_presses = 3 end), "'boolean' expected"), true)
input.left_button_presses = nil
check("left presses nil", input.left_button_presses, false)
local line = GUI.LineEdit("abc")
local edits = recorder(line.text_changed_signal)
line:clear()
check("clear emits nothing", #edits, 0)
check("clear empties", line:get_text(), "")
line:set_max_length(-1)
line:set_max_length(2)
line:append_at_cursor("xyz")
check("limit after a negative one", line:get_text(), "")

local list = GUI.List()
for i = 0, 5 do
	list:add_string("row" .. i)
end
list:set_multi_mode(true)
list:select(2)
list:select(5)
check("second selected", list:get_selected(1), 5)
check("third selected", list:get_selected(2), -1)
check("add_string result", list:add_string("x", 0), "x")
check("set_string order", list:set_string("y", 0), "y")
check("set_string stored", list:get_string(0), "y")

-- Containers.
local fixed = GUI.FixedContainer()
local child = GUI.Label("child")
fixed:add_frame(child, P(3, 4))
check("fixed child pos", point_text(fixed:get_child_pos(child)), "(3,4)")
fixed:set_child_size(child, P(50, 60))
check("fixed stored size", point_text(fixed:get_child_size(child)), "(50,60)")
for _, call in ipairs({
	{ "add_frame", function() fixed:add_frame(nil) end },
	{ "set_child_pos", function() fixed:set_child_pos(nil, P()) end },
	{ "set_child_size", function() fixed:set_child_size(nil, P()) end },
	{ "raise_frame", function() GUI.StackContainer():raise_frame(nil) end },
	{ "set_frame", function() GUI.ScrollContainer():set_frame(nil) end },
	{ "set_range", function() GUI.ScrollBar():set_range(nil) end },
}) do
	check("nil frame " .. call[1], has(error_of(call[2]), "argument #2 is 'nil'"), true)
end
check("grid columns", GUI.GridContainer.VCACHE_RESIZE_EVERY, 4)
local scroll = GUI.ScrollContainer()
check("scroll flags", tostring(scroll:get_scroll_h()) .. tostring(scroll:get_expand_h()), "truefalse")
check("scroll range kept", rawequal(scroll:get_h_range(), scroll:get_h_range()), true)

local stack = GUI.StackContainer()
local frames = { P = GUI.Label("P"), Q = GUI.Label("Q"), R = GUI.Label("R"), outsider = GUI.Label("O") }
stack:add_frame(frames.P)
stack:add_frame(frames.Q)
stack:add_frame(frames.R, true)
local raised = recorder(stack.child_raised_signal)
local function visible()
	return (frames.R:is_visible() and "R" or "") .. (frames.P:is_visible() and "P" or "") .. (frames.Q:is_visible() and "Q" or "")
end
check("stack after adds", visible(), "R")
stack:raise(1)
check("raise 1 shows P", visible() .. raised[1][1], "P1")
stack:raise(2)
check("raise 2 shows Q", visible() .. raised[2][1], "Q2")
stack:raise(5)
check("raise 5 hides all, no signal", visible() .. #raised, "2")
stack:raise_frame(frames.outsider)
check("outsider emits -1", visible() .. raised[3][1], "-1")

-- Lifetimes: frames and ranges handed over or lent.
local box = GUI.FixedContainer()
local kept = GUI.Label("kept")
box:add_frame(kept)
kept = nil
collectgarbage()
check("handed label lives", box:first_child():get():get_type(), "Label")
local gone = recorder(box:first_child():get().deleted_signal)
box:clear()
for _ = 1, 3 do
	collectgarbage() -- the signal's view first, then what it kept
end
check("cleared label is Lua's again", #gone, 1)
local held = GUI.Label("held")
box:add_frame(held)
box:delete()
collectgarbage()
check("label of a deleted box", has(error_of(held.get_text, held), "invalid 'self'"), true)

local owner = GUI.ScrollBar()
owner:set_range(GUI.Range(), true)
collectgarbage()
check("owned range lives", owner:get_range():get_max(), 100)
local lent = GUI.Range()
lent:set_max(30)
owner:set_range(lent)
lent = nil
collectgarbage()
check("lent range lives", owner:get_range():get_max(), 30)
owner:get_range():delete()
check("lent range delete refused", owner:get_range():get_max(), 30)
owner:delete()
collectgarbage()

-- The GUI builder.
local root = {}
local parent = { added = {} }
function parent:add(...)
	table.insert(self.added, { ... })
end
local inits = {}
local built = load_gui(root, {
	{ type = GUI.Label, name = "twin" },
	{ type = { GUI.Label, "second" }, name = "twin", add_args = { 10, 20, self_pos = 2 } },
	"plain",
	{ type = GUI.Label, init = function(...) table.insert(inits, { ... }) end, tooltip_text = "t" },
}, parent)
check("no type gives the parent", rawequal(built, parent), true)
check("shared name list", type(root.twin) == "table" and root.twin[2]:get_text(), "second")
check("add args order", parent.added[2][1] .. "," .. tostring(rawequal(parent.added[2][2], root.twin[2])) .. "," .. parent.added[2][3], "10,true,20")
check("string is a label", parent.added[3][1]:get_text(), "plain")
check("init arguments", #inits == 1 and rawequal(inits[1][2], parent) and rawequal(inits[1][3], root), true)
check("fields assigned", parent.added[4][1].tooltip_text, "t")
local form = load_gui({}, { type = GUI.FixedContainer, { type = GUI.ScrollContainer, { type = GUI.Label, name = "inner" } } })
local inner_scroll = form:first_child():get()
check("add_frame then set_frame", inner_scroll:first_child():get():get_type(), "Label")
check("add returns the frame", rawequal(fixed:add(GUI.Label("z")):get_parent(), fixed), true)
form:delete()
fixed:delete()
stack:delete()
for _, made in ipairs({ root.twin[1], root.twin[2], parent.added[3][1], parent.added[4][1] }) do
	made:delete() -- made with new and added to a table: nobody else frees them
end

print("done")
