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

-- The error a call raises, or "no error".
function error_of(p_function, ...)
	local ok, message = pcall(p_function, ...)
	return ok and "no error" or tostring(message)
end

-- The same without its "chunk:line: " position.
function error_text_of(p_function, ...)
	return (string.gsub(error_of(p_function, ...), "^[^:]*:%d+: ", ""))
end

-- The error text holds every fragment given.
function check_error(p_name, p_message, ...)
	for _, fragment in ipairs({ ... }) do
		if not string.find(p_message, fragment, 1, true) then
			check(p_name, p_message, table.concat({ ... }, " ... "))
			return
		end
	end
	print("ok " .. p_name)
end
