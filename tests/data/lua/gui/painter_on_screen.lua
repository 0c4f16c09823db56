-- What the painter puts on screen through the OpenGL renderer: the default
-- button style box, a half-transparent fill over grey, a black "A" from the
-- built-in font and the cursor, each read back from the frame buffer.
-- Runs after check.lua and on_screen.lua.

open_screen()
local GREY = Color(100, 100, 100, 255) -- the cleared screen

-- Painting outside a window's redraw: the whole screen is the local area.
local function paint(p_draw)
	gui_frame(function()
		painter:push_local_rect(GUI.Rect(GUI.Point(0, 0), GUI.Point(640, 480)))
		p_draw()
		painter:pop_local_rect()
	end, GREY)
end

local function rgb(p_point)
	local c = renderer:read_pixel(p_point.x, 479 - p_point.y)
	return c.r, c.g, c.b
end

local function near_rgb(p_point, p_r, p_g, p_b)
	local r, g, b = rgb(p_point)
	return math.abs(r - p_r) <= 2 and math.abs(g - p_g) <= 2 and math.abs(b - p_b) <= 2
end

-- The button box: a light outer ring top and left, the flat centre.
local button = skin:get_stylebox(GUI.SB_BUTTON_NORMAL)
paint(function()
	painter:draw_stylebox(button, GUI.Point(100, 100), GUI.Point(80, 30))
end)
check("style box centre", near_rgb(GUI.Point(140, 115), 150, 150, 150), true)
check("style box left edge", near_rgb(GUI.Point(100, 115), 250, 250, 250), true)

-- Half-transparent red over (200, 200, 200) blends halfway.
paint(function()
	painter:draw_fill_rect(GUI.Point(300, 100), GUI.Point(50, 50), GUI.Color(200, 200, 200))
	painter:draw_fill_rect(GUI.Point(300, 100), GUI.Point(50, 50), GUI.Color(255, 0, 0, 128))
end)
check("blended fill", near_rgb(GUI.Point(325, 125), 228, 100, 100), true)

-- A black "A" on its baseline at (100, 300): dark pixels only inside the
-- glyph's box, and some there.
local font, origin = 0, GUI.Point(100, 300)
local width = painter:get_font_char_width(font, string.byte("A"))
local ascent, height = painter:get_font_ascent(font), painter:get_font_height(font)
local left, top = origin.x, origin.y - ascent
paint(function()
	painter:draw_text(font, origin, "A")
end)
local inside, outside = 0, 0
for y = top - 10, top + height + 10 do
	for x = left - 10, left + width + 10 do
		local r, g, b = rgb(GUI.Point(x, y))
		if r + g + b < 150 then
			if x >= left and x < left + width and y >= top and y < top + height then
				inside = inside + 1
			else
				outside = outside + 1
			end
		end
	end
end
check("glyph drawn", inside > 0, true)
check("no dark pixel outside the glyph's box", outside, 0)

-- The cursor's tip at its point, black, with its white inside below right.
paint(function()
	painter:draw_cursor(GUI.Point(300, 300))
end)
check("cursor tip", near_rgb(GUI.Point(300, 300), 0, 0, 0), true)
check("cursor inside", near_rgb(GUI.Point(301, 302), 255, 255, 255), true)

close_screen()
