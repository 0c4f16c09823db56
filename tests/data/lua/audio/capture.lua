-- The size in bytes of the capture SDL's disk driver writes, 0 while it
-- does not exist.
function captured_bytes(p_capture)
	local file = FileAccess:create()
	local size = 0
	if file:open(p_capture, FileAccess.READ) == OK then
		size = file:get_len()
		file:close()
	end
	file:delete()
	return size
end
