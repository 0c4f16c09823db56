-- The check every test script prints through: "ok <name>" when the value
-- got is the one expected, "FAIL <name>: <got> ~= <expected>" otherwise.
-- The tests count the "ok" lines and refuse any "FAIL".
-- Load it with dofile(string.match(arg[0], "^(.*/)") .. "../check.lua").

function check(p_name, p_got, p_expected)
	if p_got == p_expected then
		print("ok " .. p_name)
	else
		print("FAIL " .. p_name .. ": " .. tostring(p_got) .. " ~= " .. tostring(p_expected))
	end
end

-- p_function raises an error whose text holds every fragment given.
function check_raises(p_name, p_function, ...)
	local ran, message = pcall(p_function)
	message = tostring(message)
	local held = not ran
	for _, fragment in ipairs({ ... }) do
		held = held and string.find(message, fragment, 1, true) ~= nil
	end
	check(p_name, held and "raised" or ("not as expected: " .. message), "raised")
end
