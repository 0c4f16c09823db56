-- Shared by the GUI binding scripts: prints "ok <name>" or
-- "FAIL <name>: <got> ~= <expected>" for each check.

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

function point_text(p_point)
	return "(" .. p_point.x .. "," .. p_point.y .. ")"
end

function rect_text(p_rect)
	return "(" .. p_rect.pos.x .. "," .. p_rect.pos.y .. "," .. p_rect.size.x .. "," .. p_rect.size.y .. ")"
end

function color_text(p_color)
	return "(" .. p_color.r .. "," .. p_color.g .. "," .. p_color.b .. "," .. p_color.a .. ")"
end

