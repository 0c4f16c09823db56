print("before the error")
local function fail()
	error("raised at the top level")
end
fail()
print("never printed")
