-- SQL clients, the SQL and file object stores and their overrides.
-- Arguments: this folder, a scratch folder.
dofile(arg[1] .. "/checks.lua")
local folder = arg[2]

local client = SQL_Client_SQLite:new(folder .. "/rows.db")
check("create", client:query("create table t (a, b, c)"), OK)
check("insert", client:query("insert into t values (7, NULL, 'x')"), OK)
check("last insert", client:get_last_insert_ID("a", "b"), 1)
check("select", client:query("select a, b, c from t"), OK)
local column_cases = {
	{ "an integer column", 0, nil, OK, 7 },
	{ "a NULL column", 1, nil, OK, nil },
	{ "a column past the row", 99, 5, ERR_INVALID_PARAMETER, nil },
}
for _, case in ipairs(column_cases) do
	local err, value = client:cursor_get_column(case[2], case[3])
	check(case[1] .. " error", err, case[4])
	check(case[1] .. " value", value, case[5])
end
check("column type", client:cursor_get_column_type(0), Variant.INT)
check_raises("the value is required", function() client:cursor_get_column(0) end, "#3", "Variant")
local literal, byte = client:make_blob(300, 1)
check("blob literal", literal, "x'2C'")
check("blob byte", byte, 44)
check("blob of no bytes", (client:make_blob(5, 0)), "x''")
check("blob of too many", (client:make_blob(171, 9)), "x'AB'")
check("end of rows", client:cursor_next(), false)
check("at end", client:cursor_is_at_end(), true)
check("timestamp", client:get_custom_string(SQL_Client.CUSTOM_CURRENT_TIMESTAMP), "current_timestamp")
check("a transaction begins", client:transaction_begin(), OK)
client:query("insert into t values (8, 8, 8)")
check("a transaction is cancelled", client:transaction_cancel(), OK)
client:query("select count(*) from t")
check("the cancelled row is gone", select(2, client:cursor_get_column(0, nil)), 1)
client:cursor_close()

-- The SQL store: paths that are SQL text stay data.
local store = IAPI_DB_SQL:new(client)
local paths = { "o'brien", "'); DROP TABLE objects;--" }
for i, path in ipairs(paths) do
	local data = IAPIData:new_local()
	data:set("a", i * 5)
	check("save " .. path, store:save(data, path), OK)
end
for i, path in ipairs(paths) do
	local data = IAPIData:new_local()
	check("load " .. path, store:load(data, store:get_ID(path)), OK)
	check("loaded value of " .. path, data:get("a"), i * 5)
end
local err, type_name = store:get_type(store:get_ID("o'brien"), "")
check("stored type", type_name, "IAPIData")
check_raises("get_type needs the placeholder", function() store:get_type(1) end, "#3", "string")
check_raises("get_creation_params needs a table", function() store:get_creation_params(1, nil) end, "#3", "value")
local listing_cases = {
	{ "every object by path", 0, "", true, 2, "/'); DROP TABLE objects;--" },
	{ "by exact type", 1, "IAPIData", true, 2, "/'); DROP TABLE objects;--" },
	{ "by type prefix", 1, "IAPI", false, 2, "/'); DROP TABLE objects;--" },
	{ "by path prefix", 0, "/o'", false, 1, "/o'brien" },
	{ "by a type nobody has", 1, "IAPI", true, 0, nil },
}
for _, case in ipairs(listing_cases) do
	local list = List_IAPI_DB__ListingElement_:new_local()
	check(case[1], store:get_listing(list, case[2], case[3], case[4]), OK)
	check(case[1] .. " count", list:size(), case[5])
	check(case[1] .. " first", list:size() > 0 and list[0].path or nil, case[6])
end

-- Only get_path replaced: everything else is the store's own.
class("Renamer", Lua__IAPI_DB_SQL)
function Renamer:get_path(p_id)
	return "renamed " .. p_id
end
local renamer = Renamer:new(client)
check("the override answers", renamer:get_path(1), "renamed 1")
check("the base answers", renamer:IAPI_DB_SQL__get_path(store:get_ID("o'brien")), "/o'brien")
check("the rest is the store's", renamer:get_ID("o'brien"), store:get_ID("o'brien"))
renamer:delete()

-- A client held by a store is not deleted, even when the script drops it.
client:delete()
check("a held client still works", store:get_ID("o'brien") > 0, true)
local dropped = SQL_Client_SQLite:new_local(folder .. "/dropped.db")
local second = IAPI_DB_SQL:new(dropped)
dropped = nil
collectgarbage()
collectgarbage()
check("a dropped client stays usable while its store lives", second:save(IAPIData:new_local(), "kept"), OK)
second:delete()
store:delete()
client:delete()

-- A script client that left out a pure method: the script's calls raise
-- the pure-method error, also through a store using it, and pcall catches it.
class("NoQuery", Lua__SQL_Client)
function NoQuery:transaction_begin() return OK end
local partial = NoQuery:new()
check_raises("a pure method the script left out", function() partial:query("select 1") end,
	"pure-virtual method SQL_Client::query not implemented.")
local partial_store = IAPI_DB_SQL:new(partial)
check_raises("reached through a store", function() partial_store:save(IAPIData:new_local(), "p") end,
	"pure-virtual method SQL_Client::query not implemented.")
check("the script goes on", partial:transaction_begin(), OK)
partial_store:delete()
partial:delete()

local files = IAPI_DB_File:new(folder .. "/objects")
check("the file store has no such path", files:get_ID("none"), -1)
check("file store set_path", files:set_path(1, "x"), ERR_UNAVAILABLE)
local list = List_IAPI_DB__ListingElement_:new_local()
check("file store listing", files:get_listing(list, 0), ERR_UNAVAILABLE)
files:delete()
print("done")
