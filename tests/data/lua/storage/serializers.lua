-- The byte format written and read through the file serializers, script
-- serializers and their overrides. Arguments: this folder, a scratch folder.
dofile(arg[1] .. "/checks.lua")
local path = arg[2] .. "/data.bin"

-- The bytes p_write(serializer) puts in a new file, and its result.
local function written(p_write, p_swap)
	local result
	with_written_file(path, function(p_file)
		p_file:set_endian_swap(p_swap == true)
		local serializer = Serializer_File:new(p_file)
		result = p_write(serializer)
		serializer:delete()
	end)
	return file_hex(path), result
end

local function read_back(p_read)
	return with_read_file(path, function(p_file)
		local deserializer = Deserializer_File(p_file)
		local result = { p_read(deserializer) }
		deserializer:delete()
		return result
	end)
end

local byte_cases = {
	{ "uint16", function(s) s:add_uint16(4660) end, false, "34 12" },
	{ "uint16 swapped", function(s) s:add_uint16(4660) end, true, "12 34" },
	{ "float", function(s) s:add_float(1.0) end, false, "00 00 80 3F" },
	{ "float swapped", function(s) s:add_float(1.0) end, true, "00 00 80 3F" },
	{ "double", function(s) s:add_double(1.0) end, false, "00 00 00 00 00 00 F0 3F" },
	{ "string", function(s) s:add_string("\195\169") end, false, "02 00 00 00 C3 A9" },
	{ "nil string", function(s) s:add_string(nil) end, false, "00 00 00 00" },
	{ "uint8 of 300", function(s) s:add_uint8(300) end, false, "2C" },
	{ "int8 of -1.9", function(s) s:add_int8(-1.9) end, false, "FF" },
	{ "uint16 array of 70000", function(s) s:add_uint16_array(70000, 1) end, false, "70 11" },
	{ "colour", function(s) s:add_color(Color(1, 2, 3, 4)) end, false, "01 02 03 04" },
}
for _, case in ipairs(byte_cases) do
	check("bytes of " .. case[1], (written(case[2], case[3])), case[4])
end

local cases = {
	{ "uint8 array of one", 1, "C8" },
	{ "uint8 array of none", 0, "" },
	{ "uint8 array of five", 5, "C8" },
}
for _, case in ipairs(cases) do
	local bytes, element = written(function(s) return s:add_uint8_array(200, case[2]) end)
	check(case[1], bytes, case[3])
	check(case[1] .. " returns the element", element, 200)
end
local matrix = written(function(s) s:add_matrix4(Matrix4()) end)
check("matrix4 is 128 bytes", (#matrix + 1) / 3, 128)

written(function(s) s:add_uint32(-1) end)
check("uint32 of -1", read_back(function(d) return d:get_uint32() end)[1], 4294967295)
check("as int32", read_back(function(d) return d:get_int32() end)[1], -1)
written(function(s) s:add_float(0.1) end)
check("float of 0.1", string.format("%.17g", read_back(function(d) return d:get_float() end)[1]), "0.10000000149011612")

written(function(s)
	s:add_int8(-5)
	s:add_uint16(65535)
	s:add_int32(-123456)
	s:add_int64(-9007199254740991)
	s:add_double(math.pi)
	s:add_string("ok \195\169")
	s:add_variant("two")
	s:add_vector3(Vector3(1.5, -2, 3))
	s:add_rect3(Rect3(Vector3(1, 2, 3), Vector3(4, 5, 6)))
	s:add_double_array(0.25, 1)
end)
local values = read_back(function(d)
	return d:get_int8(), d:get_uint16(), d:get_int32(), d:get_int64(), d:get_double(), d:get_string(),
		d:get_variant(nil), d:get_vector3(), d:get_rect3(), d:get_double_array(0, 1)
end)
check("round trip int8", values[1], -5)
check("round trip uint16", values[2], 65535)
check("round trip int32", values[3], -123456)
check("round trip int64", values[4], -9007199254740991)
check("round trip double", values[5], math.pi)
check("round trip string", values[6], "ok \195\169")
check("round trip variant", values[7], "two")
check("round trip vector3", values[8] == Vector3(1.5, -2, 3), true)
check("round trip rect3", values[9].size == Vector3(4, 5, 6), true)
check("round trip double array", values[10], 0.25)
-- A table is written as an array Variant, and what comes back is an array
-- Variant (pushed as a "Variant" value, indexed from 0) with the same
-- elements; a table inside is an array Variant too.
local function holds_tree(p_variant, p_table)
	if type(p_table) ~= "table" then
		return p_variant == p_table
	end
	if tolua.type(p_variant) ~= "Variant" or p_variant:size() ~= #p_table then
		return false
	end
	for i = 1, #p_table do
		if not holds_tree(p_variant[i - 1], p_table[i]) then
			return false
		end
	end
	return true
end
local tree = { 1.5, "two \195\169", { -3, false, { "deep" } }, Vector3(1, 2, 3), true }
local returned
written(function(s) returned = s:add_variant(tree) end)
local tree_read = read_back(function(d) return d:get_variant(nil) end)[1]
check("add_variant of a table gives its array Variant", holds_tree(returned, tree), true)
check("a table reads back as an array", tree_read:get_type(), Variant.VARIANT_ARRAY)
check("a table round trips", holds_tree(tree_read, tree), true)

check("reading past the end raises nothing", read_back(function(d) return d:get_uint32() end)[1] ~= nil, true)

-- A script serializer that only writes floats.
class("FloatCounter", Lua__Serializer)
function FloatCounter:add_float(p_value)
	self.floats = (self.floats or 0) + 1
end
local counter = FloatCounter:new()
counter:add_vector3(Vector3(1, 2, 3))
check("add_vector3 reaches add_float three times", counter.floats, 3)
counter:Serializer__add_vector3(Vector3(1, 2, 3))
check("Serializer__add_vector3 too", counter.floats, 6)
check_raises("a pure method without a script method", function() counter:add_int8(1) end,
	"pure-virtual method Serializer::add_int8 not implemented.")
counter:delete()

class("Twelve", Lua__Deserializer)
function Twelve:get_int32()
	return self.answer
end
local twelve = Twelve:new()
twelve.answer = "12"
check("a numeric string result", Deserializer.get_int32(twelve), 12)
twelve.answer = nil
check("no result", Deserializer.get_int32(twelve), 0)
twelve:delete()

-- File classes with one operation replaced.
class("Doubler", Lua__Serializer_File)
function Doubler:add_int32(p_value)
	self:Serializer_File__add_int32(p_value * 2)
end
with_written_file(path, function(p_file)
	local doubler = Doubler:new(p_file)
	doubler:add_int32(5)
	doubler:Serializer_File__add_int32(5)
	doubler:Serializer_File__add_uint8_array("abcdef", 3)
	doubler:Serializer_File__add_uint8_array(nil, 3)
	doubler:add_string("x")
	doubler:delete()
end)
check("an override doubling add_int32", file_hex(path), "0A 00 00 00 05 00 00 00 61 62 63 01 00 00 00 78")

class("TwoBytes", Lua__Deserializer_File)
function TwoBytes:get_uint32()
	return 2
end
with_written_file(path, function(p_file)
	p_file:store_8(104)
	p_file:store_8(105)
	p_file:store_8(33)
end)
local text, rest = unpack(with_read_file(path, function(p_file)
	local two = TwoBytes:new(p_file)
	local result = { two:get_string(), two:Deserializer_File__get_uint8_array("", 99) }
	two:delete()
	return result
end))
check("get_string reads the count of the override", text, "hi")
check("the raw read stops at the end of the file", rest, "!")

-- The file stays the serializer's while it is held.
with_written_file(path, function(p_file)
	local serializer = Serializer_File(p_file)
	p_file:delete()
	serializer:add_uint8(7)
	serializer:delete()
end)
check("a held file is not deleted", file_hex(path), "07")
print("done")
