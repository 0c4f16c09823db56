-- Checks shared by the volume scripts: each prints "ok <name>" or
-- "FAIL <name>: <got> ~= <expected>".

local TOLERANCE = 1e-5

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

-- Numbers within the tolerance, relative for large magnitudes.
function near(p_a, p_b)
	local scale = math.max(1, math.abs(p_b))
	return type(p_a) == "number" and math.abs(p_a - p_b) <= TOLERANCE * scale
end

function check_near(p_name, p_got, p_expected)
	check(p_name, near(p_got, p_expected) and p_expected or p_got, p_expected)
end

function vector_text(p_v)
	return p_v and string.format("(%g, %g, %g)", p_v.x, p_v.y, p_v.z) or "nil"
end

function check_vector(p_name, p_got, p_x, p_y, p_z)
	local same = p_got ~= nil and near(p_got.x, p_x) and near(p_got.y, p_y) and near(p_got.z, p_z)
	local expected = vector_text(Vector3(p_x, p_y, p_z))
	check(p_name, same and expected or vector_text(p_got), expected)
end

-- A real array Variant (the engine's form of "triangles") of the numbers.
function real_array(p_numbers)
	local array = Variant(Variant.REAL_ARRAY, #p_numbers)
	for i, n in ipairs(p_numbers) do
		array:array_set_real(i - 1, n)
	end
	return array
end

-- The length of an array as Lua receives it: a table or a Variant.
function array_size(p_array)
	return type(p_array) == "table" and #p_array or p_array:size()
end
