-- The level server client on the test's double (arguments: its port, a
-- folder for files, the size of the level it serves) and the files of
-- levels and named values.
-- Prints "ok <name>" or "FAIL <name>: ..." per check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

local Z = Zennavold
local S = Z.MapServer
local port, folder, served_size = tonumber(arg[1]), arg[2], tonumber(arg[3])

local server = S("127.0.0.1", port)
local function check_idle(p_name)
	check(p_name .. " status", server:get_status(), S.STATUS_NONE)
	check(p_name .. " size", server:get_request_size(), -1)
end
check_idle("new")
server:clear()
check_idle("cleared")

-- One poll per frame until the request ends (bounded: a loaded machine is slow).
local function finish(p_name)
	local deadline = os.time() + 30
	while server:get_status() == S.STATUS_IN_PROGRESS and os.time() < deadline do
		server:poll()
	end
	check(p_name, server:get_status(), S.STATUS_READY)
end

check("request_map", server:request_map(7), 0)
finish("level downloaded")
check("request size", server:get_request_size(), served_size)
check("response bytes", server:get_request_response_vector():size(), served_size)
local level = Z.Map(2, 2, 1, 1, 1)
check("load_map_response", server:load_map_response(level), 0)
check_rows("served level", {
	{ "name", level:get("name"), "Cave" },
	{ "song", level:get("song"), "drip" },
	{ "floors", level:get_floor_count(), 2 },
	{ "columns", level:get_column_count(), 3 },
	{ "rows", level:get_row_count(), 3 },
})

local extra = Table_String_Variant_()
extra:set("title", "Cave")
check("upload", server:request_upload_map(level, extra), 0)
finish("upload answered")
check("upload id", server:get_last_upload_id(), 1234)
check("upload with a number", server:request_upload_map(level, extra, 12), 0)
finish("second upload answered")
server:clear()
check_idle("cleared after a request")

check("listing with seven arguments", raises(server.request_listing, "error in function 'request_listing'.", server, 1, 2, 3, "x", true, 5, 6), true)
check("the ninth is missing", string.match(error_text_of(server.request_listing, server, 1, 2, 3, "x", true, 5, 6), "argument #9") ~= nil, true)
check("upload needs a table", raises(server.request_upload_map, "error in function 'request_upload_map'.", server, level, nil), true)

-- A nil level is refused before anything is sent or read.
check_rows("nil level", {
	{ "upload", server:request_upload_map(nil, extra), ERR_INVALID_PARAMETER },
	{ "status after the upload", server:get_status(), S.STATUS_NONE },
	{ "load response", server:load_map_response(nil), ERR_INVALID_PARAMETER },
	{ "load local", server:load_local_map(3, nil, folder .. "/map_3"), ERR_INVALID_PARAMETER },
})

-- The local store and its listing.
check("local listing ignores its arguments", server:get_local_listing(5, 3, "", true), server:get_local_listing())
level:set_id(3) -- the store keeps levels by their id
local entry = Table_String_Variant_()
entry:set("map", level)
entry:set("id", 3)
check("store local", server:store_local_map(entry, folder .. "/map_3"), 0)
local stored = Z.Map(2, 2, 1, 1, 1)
check("load local", server:load_local_map(3, stored, folder .. "/map_3"), 0)
check("local level name", stored:get("name"), "Cave")
check("local level columns", stored:get_column_count(), 3)

-- Named values: a missing name, then a round trip through a file.
local values = VariantFile()
check("missing value", values:get("x"), nil)
check("missing value not held", values:has_var("x"), false)
values:set("x", 5)
values:set("label", "höhle")
values:set("where", Vector3(1, 2, 3))
check("value held", values:has_var("x"), true)
check("value read", values:get("x"), 5)
check("save", values:save(folder .. "/values.bin"), 0)
local loaded = VariantFile()
check("load", loaded:load(folder .. "/values.bin"), 0)
check("loaded number", loaded:get("x"), 5)
check("loaded text", loaded:get("label"), "höhle")
check("loaded vector", vector_text(loaded:get("where")), "(1, 2, 3)")
loaded:clear()
check("cleared", loaded:has_var("x"), false)

level:delete()
stored:delete()
print("done")
