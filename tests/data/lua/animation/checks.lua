-- The checks of the animation scripts: each prints "ok <name>" or
-- "FAIL <name>: <got> ~= <expected>" (the test counts them).

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

function vector_text(p_v)
	return p_v and string.format("(%g, %g, %g)", p_v.x, p_v.y, p_v.z) or "nil"
end

function check_vector(p_name, p_got, p_x, p_y, p_z)
	check(p_name, vector_text(p_got), vector_text(Vector3(p_x, p_y, p_z)))
end
