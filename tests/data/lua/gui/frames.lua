-- Frame, widget and container calls with the binding checks' texts, frames
-- written in Lua, identity and lifetime. Prints one line per check, then
-- "done".
dofile(string.gsub(arg[0], "[^/]*$", "") .. "check.lua")

local P, R = GUI.Point, GUI.Rect
local function has(p_text, p_part)
	return string.find(p_text, p_part, 1, true) ~= nil
end

-- The pattern's texts.
local f = GUI.Widget()
local shown = error_of(f.show, f, nil)
check("show(nil) names show", has(shown, "error in function 'show'."), true)
check("show(nil) argument 2", has(shown, "argument #2 is 'nil'; '[no object]' expected."), true)
check("show() works", error_of(f.show, f), "no error")
local updated = error_of(f.update, f, 1)
check("update(1) first overload", has(updated, "argument #2 is 'number'; '[no object]' expected."), true)
check("nil self", has(error_of(GUI.Frame.get_window, nil), "invalid 'self' in function 'get_window'"), true)
check("set_minimum_size(nil)", has(error_of(f.set_minimum_size, f, nil), "'value' expected."), true)
check("unrelated self", has(error_of(GUI.Frame.show, P()), "'GUI::Frame' expected."), true)
for _, case in ipairs({ { "2", 2 }, { 2.9, 2 }, { -2.9, -2 } }) do
	f:set_focus_mode(case[1])
	check("focus mode " .. tostring(case[1]), f:get_focus_mode(), case[2])
end
f:set_fill_vertical()
check("fill default true", f:can_fill_vertical(), true)
f:set_fill_vertical(nil)
check("fill nil false", f:can_fill_vertical(), false)
f:set_tooltip(12)
check("tooltip number", f:get_tooltip(), "12")
f:set_tooltip(nil)
check("tooltip nil empty", f:get_tooltip(), "")
check("no window", f:get_window(), nil)
check("no parent", f:get_parent(), nil)
check("plain widget type", f:get_type(), "Frame")
local minimum = f:get_minimum_size()
minimum.x = 99
check("minimum is a copy", f:get_minimum_size().x, 0)
check("find_closest gives two", select("#", f:find_closest_focusable_to(P(), GUI.UP, 5)), 2)

-- A widget written in Lua.
class("Knob", GUI.Lua__Widget)
local seen = {}
function Knob:draw(p_pos, p_size, p_exposed)
	table.insert(seen, "draw" .. point_text(p_pos) .. point_text(p_size) .. rect_text(p_exposed))
end
function Knob:key(p_unicode, p_scan, p_pressed, p_repeat, p_mask)
	table.insert(seen, "key " .. string.format("%.0f", p_unicode))
	return 0
end
function Knob:get_type()
end
local k = Knob:new()
GUI.Frame.draw(k, P(1, 2), P(3, 4), R(P(0, 0), P(3, 4)))
check("draw through GUI.Frame.draw", seen[1], "draw(1,2)(3,4)(0,0,3,4)")
check("get_type nothing is empty", GUI.Frame.get_type(k), "")
check("key 0 is handled", GUI.Frame.key(k, 65, 30, true, false, 0), true)
GUI.Frame.key(k, -1, 0, true, false, 0)
check("key -1 unsigned", seen[3], "key 4294967295")
check("widget key base call", k:Widget__key(1, 2, true, false, 0), false)
check("mouse without override", error_of(GUI.Frame.mouse_button, k, P(), 1, true, 0), "no error")
function Knob:get_minimum_size_internal()
	return P(50, 20)
end
k:set_minimum_size(P(10, 40))
check("minimum outside a window", point_text(k:get_minimum_size()), "(10,40)")
k:delete()

-- A frame without draw.
class("Bare", GUI.Lua__Frame)
local bare = Bare:new()
check("pure draw", has(error_of(GUI.Frame.draw, bare, P(), P(), R()), "pure-virtual method GUI::Frame::draw not implemented."), true)
check("frame type", GUI.Frame.get_type(bare), "Frame")
bare:delete()

-- A container written in Lua.
class("Column", GUI.Lua__Container)
local column = Column:new()
check("pure resize_internal", has(error_of(column.resize_tree, column, P(100, 50)),
	"pure-virtual method GUI::Container::resize_internal not implemented."), true)
local laid_out
function Column:resize_internal(p_size)
	laid_out = point_text(p_size)
end
function Column:get_minimum_size_internal()
	return P(1, 1)
end
column:resize_tree(P(100, 50))
check("resize_internal size", laid_out, "(100,50)")

-- Children, iteration and element placement.
local empty = column:first_child()
check("empty container ends", empty:empty(), true)
check("end iterator get", empty:get(), nil)
check("end iterator by name", empty["end"](empty), true)
local element = GUI.Container.Element()
local child = GUI.Widget()
child:set_fill_vertical(false)
child:set_fill_horizontal(false)
child:set_minimum_size(P(30, 11))
element.frame = child
for _, case in ipairs({
	{ false, false, "(35,19,30,11)" },
	{ true, false, "(35,0,30,50)" },
	{ false, true, "(0,19,100,11)" },
	{ true, true, "(0,0,100,50)" },
}) do
	child:set_fill_vertical(case[1])
	child:set_fill_horizontal(case[2])
	element:set_rect(R(P(0, 0), P(100, 50)))
	check("set_rect fill " .. tostring(case[1]) .. " " .. tostring(case[2]), rect_text(element.rect), case[3])
end
element.frame = nil

-- Identity: one Lua value per frame, whatever class it is pushed as.
column.note = "peer field"
f:set_tooltip_frame(column)
check("tooltip frame is the container", rawequal(f:get_tooltip_frame(), column), true)
check("peer kept", f:get_tooltip_frame().note, "peer field")
f:set_tooltip_frame(nil)
check("tooltip frame cleared", f:get_tooltip_frame(), nil)

-- Lifetime: a deleted frame and its signal raise instead of reaching freed
-- memory.
local doomed = GUI.Widget:new()
local signal = doomed.deleted_signal
doomed:delete()
check("deleted frame", has(error_of(doomed.is_visible, doomed), "invalid 'self'"), true)
check("deleted signal", has(error_of(function() return signal:connect({}, print) end), "invalid 'self'"), true)
column:delete()

-- Lua-owned style boxes go back to the pool.
collectgarbage()
local pool = MemoryPoolStatic:get_singleton()
local before = pool:get_alloc_count()
for i = 1, 10000 do
	GUI.StyleBox:new_local()
end
collectgarbage()
collectgarbage()
check("style boxes freed", pool:get_alloc_count(), before)
print("done")
