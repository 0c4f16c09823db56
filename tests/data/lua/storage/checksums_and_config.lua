-- MD5 digests, IAPIData, whole-file helpers, configuration files, the
-- loader registries and PNG in memory. Arguments: this folder, a scratch
-- folder.
dofile(arg[1] .. "/checks.lua")
local folder = arg[2]

local vectors = {
	{ "", "d41d8cd98f00b204e9800998ecf8427e" },
	{ "a", "0cc175b9c0f1b6a831c399e269772661" },
	{ "abc", "900150983cd24fb0d6963f7d28e17f72" },
	{ "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
	{ "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
	{ "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
	{ string.rep("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a" },
}
for _, case in ipairs(vectors) do
	local path = folder .. "/vector.txt"
	FileHelpers:write_string_to_file(path, case[1])
	check("md5 of " .. #case[1] .. " characters", MD5Checksum:compute(path):as_string(), case[2])
	local bytes = DVector_Uint8_:new_local()
	check("read back " .. #case[1], FileHelpers:read_file_to_buffer(path, bytes), OK)
	check("md5 of the bytes of " .. #case[1], MD5Checksum:compute(bytes):as_string(), case[2])
end
FileHelpers:write_string_to_file(folder .. "/compared.txt", "compared with md5sum\n")
print("md5 " .. MD5Checksum:compute(folder .. "/compared.txt"):as_string())

local of_a, byte = MD5Checksum:compute(353, 1)
check("a byte's low bits", of_a:as_string(), vectors[2][2])
check("the byte", byte, 97)
check("no bytes", MD5Checksum:compute(97, 0):as_string(), vectors[1][2])
check("31 characters give zero", MD5Checksum.Digest(string.rep("a", 31)):is_zero(), true)
local upper = MD5Checksum.Digest(string.upper(vectors[3][2]))
check("upper case parses", upper == MD5Checksum.Digest(vectors[3][2]), true)
check("and prints lower case", upper:as_string(), vectors[3][2])
check("a missing file gives zero", MD5Checksum:compute(folder .. "/missing"):is_zero(), true)
check("ZERO reads empty", MD5Checksum.Digest.ZERO.digest, "")
local full = MD5Checksum.Digest()
full.digest = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }
check("a digest without zero bytes reads 16", #full.digest, 16)
check("its text", full:as_string(), "0102030405060708090a0b0c0d0e0f10")
check_raises("a digest takes a table", function() full.digest = "x" end, "invalid type in variable assignment", "table")

local data = IAPIData:new_local()
check("get of a missing path", data:get("none"), nil)
check("set pushes the value back", data:set("a", 5), 5)
local properties = List_IAPI__PropertyInfo_:new_local()
data:get_property_list(properties)
check("one property", properties:size(), 1)

local kept = DVector_Uint8_:new_local()
kept:push_back(9)
check("a missing file", FileHelpers:read_file_to_buffer(folder .. "/missing", kept), FAILED)
check("keeps the buffer", kept:size(), 1)
FileHelpers:write_string_to_file(folder .. "/e.txt", "\195\169")
check("UTF-8 text is read a byte a character", FileHelpers:read_file_to_string(folder .. "/e.txt"), "\195\131\194\169")

-- Configuration written from its own signal and read back.
local config_path = folder .. "/game.cfg"
local file = FileAccess:create()
local config = ConfigFile:new(file)
check("save without a path", config:save(), ERR_INVALID_PARAMETER)
config:set_path(config_path)
local Writer = {}
function Writer.write()
	config:set_section("a")
	config:add_entry("k", "v", "c")
	config:delete()
end
config.write_entry_signal:connect(Writer, "write")
check("save", config:save(), OK)
local read = {}
local Reader = {}
function Reader.begin(p_self, p_section) read[#read + 1] = "begin " .. p_section end
function Reader.entry(p_self, p_section, p_key, p_value) read[#read + 1] = p_section .. " " .. p_key .. "=" .. p_value end
function Reader.finished() read[#read + 1] = "finished" end
config.read_section_begin_signal:connect(Reader, "begin")
config.read_entry_signal:connect(Reader, "entry")
config.read_finished_signal:connect(Reader, "finished")
check("load", config:load(), OK)
check("read back", table.concat(read, ", "), "begin a, a k=v, finished")
local before = FileHelpers:read_file_to_string(config_path)
config.write_entry_signal:disconnect(Writer, "write")
function Writer.inject()
	config:add_entry("k", "v\n[evil]\nx=1")
end
config.write_entry_signal:connect(Writer, "inject")
check("a refused entry fails the save", config:save(), ERR_INVALID_DATA)
check("and keeps the file", FileHelpers:read_file_to_string(config_path), before)
config:delete()
file:delete()

-- PNG in memory.
local image = Image(3, 2, Image.FORMAT_RGBA)
image:put_pixel(2, 1, Color(10, 20, 30, 40))
local png = PNG_MemCompress:compress(image)
check("compressed", png:size() > 0, true)
local back = PNG_MemCompress:uncompress(png)
check("uncompressed width", back:get_width(), 3)
local pixel = back:get_pixel(2, 1)
check("uncompressed pixel", string.format("%d %d %d %d", pixel.r, pixel.g, pixel.b, pixel.a), "10 20 30 40")
local garbage = DVector_Uint8_:new_local()
garbage:push_back(1)
check("garbage gives an empty image", PNG_MemCompress:uncompress(garbage):get_width(), 0)
check_raises("compress of nil", function() PNG_MemCompress:compress(nil) end, "#2", "value")
print("done")
