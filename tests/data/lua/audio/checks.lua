-- The checks of the audio scripts: each prints "ok <name>" or
-- "FAIL <name>: ..." (the test counts them), and waiting on the audio thread.

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

-- p_function raises an error whose text holds every fragment given.
function check_error(p_name, p_function, ...)
	local ran, message = pcall(p_function)
	message = tostring(message)
	local held = not ran
	for _, fragment in ipairs({ ... }) do
		held = held and string.find(message, fragment, 1, true) ~= nil
	end
	check(p_name, held and "raised" or ("not as expected: " .. message), "raised")
end

-- Spins for p_seconds of process time: at least as long on the wall clock
-- while the audio thread mostly sleeps.
function wait(p_seconds, p_each)
	local start = os.clock()
	while os.clock() - start < p_seconds do
		if p_each then
			p_each()
		end
	end
end
