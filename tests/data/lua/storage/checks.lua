-- The checks of the storage scripts: each prints "ok <name>" or
-- "FAIL <name>: ..." (the test counts them), and file helpers.

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

-- The bytes of the file at p_path as upper-case hexadecimal pairs.
function file_hex(p_path)
	local file = FileAccess:create()
	file:open(p_path, FileAccess.READ)
	local bytes = {}
	for i = 1, file:get_len() do
		bytes[i] = string.format("%02X", file:get_8())
	end
	file:close()
	file:delete()
	return table.concat(bytes, " ")
end

-- Runs p_write(file) on a new file at p_path open for writing, then closes
-- and frees it; p_write's result is returned.
function with_written_file(p_path, p_write)
	local file = FileAccess:create()
	file:open(p_path, FileAccess.WRITE)
	local result = p_write(file)
	file:close()
	file:delete()
	return result
end

-- As with_written_file, for reading.
function with_read_file(p_path, p_read)
	local file = FileAccess:create()
	file:open(p_path, FileAccess.READ)
	local result = p_read(file)
	file:close()
	file:delete()
	return result
end
