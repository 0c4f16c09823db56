-- Composite boxes, tabs, icons, separators and trees outside any window:
-- their calls, quirks, nil refusals and item lifetimes. Prints one line per
-- check, then "done".
dofile(string.gsub(arg[0], "[^/]*$", "") .. "check.lua")

local function has(p_text, p_part)
	return string.find(p_text, p_part, 1, true) ~= nil
end
local function fails_in(p_name, p_function, ...)
	return has(error_of(p_function, ...), "error in function '" .. p_name .. "'.")
end

-- Combo box: the first string shows and is selected; the index form of
-- get_string is tried first and a text index fails both forms.
local combo = GUI.ComboBox()
check("combo mode constant", GUI.ComboBox.MODE_HINTER, 3)
check("add_string returns its text", combo:add_string("a"), "a")
check("first string selected", combo:get_selected(), 0)
check("first string shown", combo:get_string(), "a")
combo:add_string("b")
check("second string keeps the selection", combo:get_selected(), 0)
check("get_string(1)", combo:get_string(1), "b")
check("get_string('x') fails", fails_in("get_string", combo.get_string, combo, "x"), true)
check("set_string returns its text", combo:set_string("z", 0), "z")
check("set_string on the selected one shows", combo:get_string(), "z")
check("find_string_index", combo:find_string_index("b"), 1)
check("set_string needs the index", fails_in("set_string", combo.set_string, combo, "q"), true)

-- Colour picker: alpha 255 until set; the low 8 bits of what is given.
local picker = GUI.ColorPicker()
check("alpha before set_color", picker:get_alpha(), 255)
picker:set_color(GUI.Color(10, 20, 30), 128)
check("alpha given", picker:get_alpha(), 128)
check("colour stored", color_text(picker:get_color()), "(10,20,30,255)")

-- Window box: the third argument must be a boolean.
check("WindowBox('t', true, 'x') fails", fails_in("new", GUI.WindowBox.new, GUI.WindowBox, "t", true, "x"), true)
local box = GUI.WindowBox:new("t", false, true)
check("window box top", box:get_window_top() ~= nil, true)
check("window box add_frame(nil)", has(error_of(box.add_frame, box, nil), "argument #2 is 'nil'"), true)
box:delete()

-- Menu bar: allocation only.
local bar = GUI.MenuBar()
check("menu bar has no functions", bar.show, nil)

-- Tab bar: the third tab put first takes the selected index's place;
-- select_tab emits pre (old) then post (new), set_tab nothing.
local tabs = GUI.TabBar()
tabs:add_tab("one")
tabs:add_tab("two")
tabs:add_tab("three", true)
check("three tabs", tabs:get_tab_count(), 3)
check("selected stays 0", tabs:get_selected_tab(), 0)
local seen = {}
tabs.pre_tab_changed_signal:connect(tabs, function(p_self, p_index) table.insert(seen, "pre " .. p_index) end)
tabs.tab_changed_signal:connect(tabs, function(p_self, p_index) table.insert(seen, "post " .. p_index) end)
tabs:select_tab(2)
tabs:select_tab(2)
tabs:set_tab(1)
check("select_tab signals once, old then new", table.concat(seen, ","), "pre 0,post 2")
check("set_tab selects silently", tabs:get_selected_tab(), 1)
local single = GUI.TabBar()
single:add_tab("only")
check("is_tab_visible outside the tabs", single:is_tab_visible(1), false)
single:set_tab_visible(1, false)
check("tab 0 stays visible", single:is_tab_visible(0), true)

-- Tab box: a page raised with the flag is the one shown.
local tab_box = GUI.TabBox()
local p, q = GUI.Widget:new(), GUI.Widget:new()
tab_box:add_frame("P", p)
tab_box:add_frame("Q", q, true)
check("Q shown", q:is_visible(), true)
check("P hidden", p:is_visible(), false)
check("both tabs", tab_box:get_tabs():get_tab_count(), 2)
check("tab box add_frame(nil)", has(error_of(tab_box.add_frame, tab_box, "R", nil), "argument #3 is 'nil'"), true)

-- Icon and separators.
local icon = GUI.Icon()
check("icon without bitmap", icon:get_bitmap(), -1)
icon:set_bitmap(3)
check("icon bitmap", icon:get_bitmap(), 3)
check("separator needs its number", has(error_of(GUI.Separator.new, GUI.Separator), "'number' expected"), true)
check("icon type", icon:get_type(), "Icon")

-- Spin box: nil is no range.
local spin = GUI.SpinBox()
check("spin box starts with a range", spin:get_range() ~= nil, true)
check("spin box set_range(nil)", has(error_of(spin.set_range, spin, nil), "argument #2 is 'nil'"), true)
check("spin box keeps its range", spin:get_range() ~= nil, true)

-- Scroll box: nil frame refused; the second frame ignored.
local scroll = GUI.ScrollBox()
check("scroll h", scroll:get_scroll_h(), true)
check("scroll box set_frame(nil)", has(error_of(scroll.set_frame, scroll, nil), "argument #2 is 'nil'"), true)
check("margin group add_frame(nil)", has(error_of(GUI.MarginGroup().add_frame, GUI.MarginGroup(), nil), "argument #2 is 'nil'"), true)

-- Trees: columns clamped; items belong to their tree.
check("Tree(0) has one column", GUI.Tree(0):get_column_width(1), -1)
check("Tree(0) column 0", GUI.Tree(0):get_column_width(0) ~= -1, true)
check("Tree(300) has 255 columns", GUI.Tree(300):get_column_width(255), -1)
check("Tree(300) column 254", GUI.Tree(300):get_column_width(254) ~= -1, true)

local tree = GUI.Tree()
local first = tree:create_item()
first:set_text(0, "first")
local child = tree:create_item(first)
check("child's parent", rawequal(child:get_parent(), first), true)
check("parent shows its fold marker", first:get_show_collapsed(), true)
check("get_selected with nothing selected", (tree:get_selected(nil)), false)
check("get_selected() nothing", tree:get_selected(), nil)
child:select(0)
local found, item, column = tree:get_selected(nil)
check("get_selected finds the child", found and rawequal(item, child) and column, 0)
check("get_selected after the child", (tree:get_selected(child, 0)), false)
check("huge column moves on", (tree:get_selected(first, 2147483647)), true)

-- A new root over the old one becomes its parent; deleting the old root
-- unlinks it.
local top = tree:create_item()
check("new root", rawequal(tree:get_root_item(), top), true)
check("old root's parent", rawequal(first:get_parent(), top), true)
first:delete()
check("old root unlinked", top:get_childs(), nil)
check("deleted item is invalid", has(error_of(child.get_text, child, 0), "invalid 'self'"), true)

-- remove_child: the item leaves the tree and survives its clear.
local kept = tree:create_item(top)
kept:set_text(0, "kept")
top:remove_child(kept)
check("removed has no parent", kept:get_parent(), nil)
check("remove_child(nil)", has(error_of(top.remove_child, top, nil), "argument #2 is 'nil'"), true)
tree:clear()
check("cleared tree", tree:get_root_item(), nil)
check("top freed by clear", has(error_of(top.get_text, top, 0), "invalid 'self'"), true)
check("removed item survives clear", kept:get_text(0), "kept")
kept:delete()

-- Deleting the root empties the tree.
local only = tree:create_item()
only:delete()
check("deleted root", tree:get_root_item(), nil)

-- Cell modes and columns outside the tree.
local cells = tree:create_item()
cells:set_checked(0, true)
cells:set_cell_mode(0, GUI.CELL_MODE_CHECK)
check("set_checked outside check mode", cells:is_checked(0), false)
cells:set_checked(0, true)
check("checked cell", cells:is_checked(0), true)
check("column outside: text", cells:get_text(5), "")
check("column outside: mode", cells:get_cell_mode(-1), GUI.CELL_MODE_STRING)

-- A tree deleted before a removed item of it.
local doomed = GUI.Tree:new()
local survivor = doomed:create_item(doomed:create_item())
doomed:get_root_item():remove_child(survivor)
doomed:delete()
check("removed item outlives its tree", survivor:get_parent(), nil)
survivor:delete()

-- A script tree gets "Frame" as its type without a get_type of its own.
local script_tree = GUI.Lua__Tree:new()
check("script tree type", script_tree:get_type(), "Frame")
script_tree:delete()

print("done")
