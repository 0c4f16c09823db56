-- The checks of the audio scripts: each prints "ok <name>" or
-- "FAIL <name>: ..." (the test counts them), and waiting on the audio thread.

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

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
