-- The checks of the scene scripts that compare floats or wait on the
-- network: each prints "ok <name>" or "FAIL <name>: ..." (the tests count
-- them).

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

-- p_a and p_b agree to four decimals (floats stored in 32 bits).
function check_near(p_name, p_a, p_b)
	check(p_name, string.format("%.4f", p_a), string.format("%.4f", p_b))
end

-- Steps p_loop by 16 ms frames, 5 ms apart, until p_done() holds, for at
-- most thirty seconds; true when it held.
function step_until(p_loop, p_done)
	local pause = Semaphore:create() -- never posted: its timed wait sleeps
	local deadline = os.time() + 30
	local held = p_done()
	while not held and os.time() <= deadline do
		p_loop:iteration(0.016)
		pause:wait_with_timeout(5)
		held = p_done()
	end
	pause:delete()
	return held
end
