-- Files, folders, memory files, HTTP and TCP as a game script meets them,
-- run by the engine program in its game folder. Arguments: the port of the
-- HTTP server, the folder, the port of the TCP echo server. Each line printed
-- is a finding; the test compares them and the files written.

local http_port, folder, echo_port = tonumber(arg[1]), arg[2], tonumber(arg[3])

local function check(p_ok, p_what)
	if not p_ok then
		error(p_what, 2)
	end
end

-- Every word size in both byte orders, written and read back.
local WORDS = { { "store_8", "get_8", 0x12 }, { "store_16", "get_16", 0x1234 },
	{ "store_32", "get_32", 0x12345678 }, { "store_64", "get_64", 0x123456789A } }
local file = FileAccess:create()
check(file:open(folder .. "/words.bin", FileAccess.WRITE) == OK, "open words.bin")
for _, swap in ipairs({ false, true }) do
	file:set_endian_swap(swap)
	for _, word in ipairs(WORDS) do
		file[word[1]](file, word[3])
	end
end
file:close()
check(file:open(folder .. "/words.bin", FileAccess.READ) == OK, "reopen words.bin")
local read_back = 0
for _, swap in ipairs({ false, true }) do
	file:set_endian_swap(swap)
	for _, word in ipairs(WORDS) do
		if file[word[2]](file) == word[3] then
			read_back = read_back + 1
		end
	end
end
print("words read back: " .. read_back .. " of 8, length " .. file:get_len())
file:close()

-- The folder's listing, then a copy of its big file.
local dir = DirAccess:create()
check(not dir:change_dir(folder), "change to the folder")
local names = {}
dir:list_dir_begin()
while true do
	local name, is_dir = dir:get_next()
	if name == "" then
		break
	end
	if name ~= "." and name ~= ".." then
		names[#names + 1] = name .. (is_dir and "/" or "")
	end
end
dir:list_dir_end()
table.sort(names)
print("listing: " .. table.concat(names, " "))
check(dir:copy("big.bin", "big_copy.bin") == OK, "copy big.bin")

-- The copy's bytes as an array, read back through a memory file.
check(file:open(folder .. "/big_copy.bin", FileAccess.READ) == OK, "open the copy")
local bytes = DVector_Uint8_()
bytes:resize(file:get_len())
for i = 0, bytes:size() - 1 do
	bytes:set(i, file:get_8())
end
file:close()
local memory = FileAccessMemory()
check(memory:open(bytes) == OK, "open the memory file")
local sum, count = 0, 0
while true do
	local byte = memory:get_8()
	if memory:eof_reached() then
		break
	end
	sum, count = (sum + byte) % 65536, count + 1
end
memory:close()
print("memory file: " .. count .. " bytes, sum " .. sum)

-- The server's file in two ranges, one poll or read a frame, written out.
local download = FileAccess:create()
check(download:open(folder .. "/download.bin", FileAccess.WRITE) == OK, "open download.bin")
-- Waits are bounded by the clock, not by counts: a loaded machine is slow.
local started = os.time()
local function in_time()
	return os.time() - started < 60
end
local function fetch(p_from, p_to)
	local client = HTTPClient()
	check(client:connect("127.0.0.1", http_port) == OK, "connect")
	check(client:get("/file.bin", p_from, p_to, false) == OK, "get")
	while client:get_status() ~= HTTPClient.STATUS_DATA_READY or client:data_left() > 0 do
		check(in_time(), "the download ends")
		if client:get_status() == HTTPClient.STATUS_DATA_READY then
			local piece = client:read(256)
			for i = 1, #piece do
				download:store_8(string.byte(piece, i))
			end
		else
			check(client:poll() == OK and client:get_status() ~= HTTPClient.STATUS_ERROR, "poll")
		end
	end
	local total = client:get_total_file_size()
	client:close()
	return total
end
local total = fetch(0, 99999)
fetch(100000, 199999)
print("downloaded: " .. download:get_len() .. " of " .. total)
download:delete()

-- One byte there and back.
local tcp = TCP_Client:create()
check(tcp:connect_to_host("127.0.0.1", echo_port) == 0, "connect to the echo server")
local sent = 0
repeat
	check(tcp:poll_data() == 0, "the connection holds")
	check(in_time(), "the byte goes out")
	sent = tcp:send_data(42, 1)
until sent ~= 0
local got, byte = tcp:read(0, 1, true)
print("echo: sent " .. sent .. ", got " .. got .. " byte " .. byte)
tcp:disconnect()
tcp:delete()
file:delete()
dir:delete()
