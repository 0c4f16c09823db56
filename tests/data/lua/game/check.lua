-- Checks shared by the level scripts: each prints "ok <name>" or
-- "FAIL <name>: <got> ~= <expected>".

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

-- Whether the call raises the error of a detached or deleted object.
function raises_invalid_self(p_function, ...)
	return string.match(error_text_of(p_function, ...), "invalid 'self'") ~= nil
end

-- Whether the call raises an error that holds p_text.
function raises(p_function, p_text, ...)
	return string.find(error_text_of(p_function, ...), p_text, 1, true) ~= nil
end

-- A table of rows { name, got, expected } checked in turn.
function check_rows(p_prefix, p_rows)
	for _, row in ipairs(p_rows) do
		check(p_prefix .. " " .. row[1], row[2], row[3])
	end
end

-- The four fields of a cell as one text.
function cell_text(p_cell)
	return string.format("%d/%d/%d/%d", p_cell.floor_flags, p_cell.floor_orientation, p_cell.floor_theme, p_cell.col)
end

function vector_text(p_v)
	return p_v and string.format("(%g, %g, %g)", p_v.x, p_v.y, p_v.z) or "nil"
end

function box_text(p_box)
	return p_box and vector_text(p_box.pos) .. "+" .. vector_text(p_box.size) or "nil"
end
