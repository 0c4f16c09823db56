-- GUI points, rectangles, colours and style boxes as a script computes with
-- them. Prints one line per check, then "done".
dofile(string.gsub(arg[0], "[^/]*$", "") .. "check.lua")

local P, R, C = GUI.Point, GUI.Rect, GUI.Color

-- Points: constructors, names sharing storage, operators.
for _, case in ipairs({
	{ "point default", P(), "(0,0)" },
	{ "point one number", P(5), "(5,0)" },
	{ "point truncates", P(3.9, -2.7), "(3,-2)" },
	{ "point copy", P(P(4, 6)), "(4,6)" },
	{ "point div toward zero", P(7, -7) / 2, "(3,-3)" },
	{ "point mul truncates factor", P(2, 3) * 2.9, "(4,6)" },
	{ "point add", P(1, 2) + P(10, 20), "(11,22)" },
	{ "point sub", P(1, 2) - P(10, 20), "(-9,-18)" },
	{ "point mul wraps in 32 bits", P(2147483647, 65536) * 65536, "(-65536,0)" },
	{ "point div of INT_MIN by 1", P(-2147483648, 4) / 1, "(-2147483648,4)" },
}) do
	check(case[1], point_text(case[2]), case[3])
end
local copied = P(1, 1)
local copy = P(copied)
copied.x = 9
check("copy does not follow", copy.x, 1)
local p = P(1, 2)
p.width = 7
check("width is x", p.x, 7)
check("height is y", p.height, 2)
check("points equal", P(1, 2) == P(1, 2), true)
check("swap_xy returns nothing", select("#", p:swap_xy()), 0)
check("swap_xy in place", point_text(p), "(2,7)")
check("div by zero", string.find(error_of(function() return P(1, 1) / 0 end), "by zero") ~= nil, true)
check("div by 0.5 is by zero", string.find(error_of(function() return P(1, 1) / 0.5 end), "by zero") ~= nil, true)
check("INT_MIN / -1 traps", string.find(error_of(function() return P(-2147483648, 1) / -1 end), "overflows") ~= nil, true)
check("NaN factor is 0", point_text(P(3, 4) * (0 / 0)), "(0,0)")
check("huge coordinate clamps and wraps", P(1e300, -1e300).x, -1)
check("minus half is 0", P(-0.5).x, 0)
check("assign string number", (function() local q = P(); q.x = "12"; return q.x end)(), 12)
check("assign bad type", error_of(function() local q = P(); q.x = {} end) ~= "no error", true)

-- Rectangles.
local a = R(P(0, 0), P(10, 10))
for _, case in ipairs({
	{ "has_point inside", a:has_point(P(9, 9)), true },
	{ "has_point far edge", a:has_point(P(10, 5)), false },
	{ "touching intersects", a:intersects_with(R(P(10, 0), P(5, 5))), true },
	{ "contains itself", a:contains(a), true },
	{ "pos only has no area", R(P(2, 3)):has_no_area(), true },
	{ "negative width no area", R(P(0, 0), P(-1, 5)):no_area(), true },
	{ "clip touching", rect_text(a:clip(R(P(10, 0), P(5, 5)))), "(10,0,0,5)" },
	{ "clip apart", rect_text(a:clip(R(P(20, 20), P(5, 5)))), "(0,0,0,0)" },
	{ "merge", rect_text(a:merge(R(P(-5, 2), P(3, 3)))), "(-5,0,15,10)" },
	{ "default rect", rect_text(R()), "(0,0,0,0)" },
	{ "pos only size", rect_text(R(P(2, 3))), "(2,3,0,0)" },
}) do
	check(case[1], case[2], case[3])
end
local r = R(P(0, 0), P(10, 10))
r.size.x = 8
check("size view writes through", r.size.width, 8)
local q = P(1, 1)
r.pos = q
q.x = 50
check("pos assignment copies", r.pos.x, 1)
check("nil to pos refused", string.find(error_of(function() r.pos = nil end), "'value' expected") ~= nil, true)

-- Colours.
local c = C(10, 20, 30, 40)
check("get_v", c:get_v(), 20)
check("default colour", color_text(C()), "(0,0,0,255)")
check("rgb alpha", color_text(C(10, 20, 30)), "(10,20,30,255)")
check("grey", color_text(C(7)), "(7,7,7,255)")
for _, case in ipairs({ { 256, 0 }, { -1, 255 }, { 3.7, 3 }, { 0 / 0, 0 }, { 1e300, 255 }, { -0.5, 0 } }) do
	c.r = case[1]
	check("component " .. tostring(case[1]), c.r, case[2])
end
local two = error_of(function() return C(10, 20) end)
check("two numbers fail at #3", string.find(two, "argument #3 is 'number'; '[no object]' expected.", 1, true) ~= nil, true)
check("two numbers name new", string.find(two, "error in function 'new'.", 1, true) ~= nil, true)

-- Style boxes.
local SB = GUI.StyleBox
local plain = SB()
check("default mode", plain.mode, SB.MODE_NONE)
check("default margins", plain.margins[0] .. plain.margins[3], "-1-1")
check("default bitmap", plain.bitmap, -1)
check("default draw_center", plain.draw_center, true)
check("default flat margin", plain.flat.margin, 1)
local red, green, blue = C(255, 0, 0), C(0, 255, 0), C(0, 0, 255)
local border = SB(2, red, green)
check("border mode", border.mode, SB.MODE_FLAT)
check("border draw_center", border.draw_center, false)
check("border blend", border.flat.blend, false)
check("border margins", border.margins[1], 2)
check("border centre", color_text(border.flat.center), "(0,0,0,255)")
check("border up-left", color_text(border.flat.border_upleft), "(255,0,0,255)")
local filled = SB(2, red, green, blue)
check("filled centre", color_text(filled.flat.center), "(255,0,0,255)")
check("filled blend", filled.flat.blend, true)
check("filled down-right", color_text(filled.flat.border_downright), "(0,0,255,255)")
check("blend false", SB(2, red, green, blue, false).flat.blend, false)
check("margins[4]", string.find(error_of(function() return plain.margins[4] end), "array indexing out of range.", 1, true) ~= nil, true)
check("margins[-1]", string.find(error_of(function() return plain.margins[-1] end), "array indexing out of range.", 1, true) ~= nil, true)
check("margins[2.7] is 2", (function() plain.margins[2] = 5; return plain.margins[2.7] end)(), 5)
check("bad array value refused", string.find(error_of(function() plain.bitmap_margins[1] = "not a number" end),
	"'number' expected", 1, true) ~= nil, true)
plain.flat.margin = 3
check("flat view writes through", plain.flat.margin, 3)
plain.flat = filled.flat
check("flat assignment copies", color_text(plain.flat.center), "(255,0,0,255)")
plain.flat.center.g = 9
check("colour view writes through", plain.flat.center.g, 9)
check("nil colour refused", string.find(error_of(function() SB(2, nil, green) end), "error in function 'new'.", 1, true) ~= nil, true)
plain.draw_center = nil
check("nil draw_center", plain.draw_center, false)
check("custom draw method", tolua.type(plain.custom_draw_method), "Method2<const Rect&,GUI::Painter*>")

-- The GUI report.
GUI.__print_error("script.lua", 12, "a script's report")
GUI.__print_error(nil, 3, nil)
print("done")
