-- Engine values, lists, tables and method records as a game script meets
-- them, run by the engine program. Each line printed is a finding; the test
-- compares them all.

local function conversion(p_value, p_type)
	return p_value["." .. p_type](p_value)
end

-- One Variant of every kind, with its type code and name.
local kinds = {
	Variant(), Variant(true), Variant(Variant.INT, 0), Variant(2.5), Variant("text"),
	Variant(Variant.INT_ARRAY, 2), Variant(Variant.REAL_ARRAY, 2), Variant(Variant.STRING_ARRAY, 2),
	Variant(Variant.BYTE_ARRAY, 2), Variant({ 1, "a" }), Variant(Vector3(1, 2, 3)), Variant(Matrix4()),
	Variant(Plane()), Variant(Rect3()), Variant(Quat()), Variant(Color()), Variant(Image()),
	Variant(Variant():get_IOBJ()), Variant(IObjOnDemand(3)),
}
local names = {}
for _, value in ipairs(kinds) do
	names[#names + 1] = value:get_type() .. "=" .. Variant:get_type_string(value:get_type())
end
print("kinds: " .. table.concat(names, " "))

local big, minus_one = Variant(300), Variant(-1)
print("300 as Uint8: " .. conversion(big, "Uint8"))
print("-1 as Uint8, Uint32, Sint32: " .. conversion(minus_one, "Uint8") .. ", "
	.. conversion(minus_one, "Uint32") .. ", " .. conversion(minus_one, "Sint32"))
print("2.5 as int, string: " .. kinds[4]:get_int() .. ", " .. kinds[4]:get_string())

-- A list of values, walked once to drop every second element.
local values = List_Variant_()
for i = 1, 6 do
	values:push_back(i * 10)
end
local element, index = values:begin(), 0
while element do
	local following = element:next()
	if index % 2 == 1 then
		values:erase(element)
	end
	element, index = following, index + 1
end
local kept = {}
element = values:begin()
while element do
	kept[#kept + 1] = element:get()
	element = element:next()
end
print("kept: " .. table.concat(kept, ","))

-- Creation parameters in a table.
local params = Table_String_Variant_()
params:set("name", "crate")
params:set("mass", 12)
print("has mass: " .. tostring(params:has("mass")) .. ", size " .. params:size())
print("erased mass: " .. tostring(params:erase("mass")) .. ", again " .. tostring(params:erase("mass")))
print("name: " .. params:get("name") .. ", size " .. params:size())

-- A method description with two parameters.
local method = IAPI.MethodInfo("move_to")
method.parameters:push_back(IAPI.MethodInfo.ParamInfo(Variant.VECTOR3, "target"))
method.parameters:push_back(IAPI.MethodInfo.ParamInfo(Variant.REAL, "speed", IAPI.PropertyHint(IAPI.PropertyHint.HINT_RANGE, "0,10")))
method.return_type = Variant.BOOL
local described = {}
local parameter = method.parameters:begin()
while parameter do
	local info = parameter:get()
	described[#described + 1] = info.name .. ":" .. Variant:get_type_string(info.type) .. "[" .. info.hint.hint .. "]"
	parameter = parameter:next()
end
print(method.name .. "(" .. table.concat(described, ", ") .. ") -> " .. Variant:get_type_string(method.return_type))
