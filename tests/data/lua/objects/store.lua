-- The object store and persistence from scripts, over the SQLite store of
-- the game folder, and a store written in Lua. Prints "ok <name>" or
-- "FAIL <name>: <got>" per check, then "done".

local function check(p_name, p_got, p_expected)
	if p_got == p_expected then
		print("ok " .. p_name)
	else
		print("FAIL " .. p_name .. ": " .. tostring(p_got) .. " ~= " .. tostring(p_expected))
	end
end

local function raised(p_function, ...)
	local ok, message = pcall(p_function, ...)
	return ok and "no error" or tostring(message)
end

local function contains(p_text, p_part)
	return string.find(p_text, p_part, 1, true) ~= nil
end

local persist = IAPI_Persist:get_singleton()
local db = persist:get_db()

-- Stored objects of a Lua type: every path below is saved once.
local saved = {}
for _, path in ipairs({ "a%b", "abc", "it's" }) do
	local thing = Thing:new()
	thing:set("label", path)
	check("save " .. path, persist:save(thing, path), 0)
	saved[path] = thing
end

-- get_type: the stored type, or the text passed for an id never stored.
local id = db:get_ID("abc")
local err, type = db:get_type(id, "")
check("stored type", tostring(err) .. " " .. type, "0 Thing")
err, type = db:get_type(9999, "passed")
check("unknown id keeps the text", err ~= 0 and type, "passed")

-- A prefix listing takes the filter's wildcards literally.
local listing = List_IAPI_DB__ListingElement_()
check("literal prefix listing", db:get_listing(listing, IAPI_DB.LISTING_PATH, "/a%", false), 0)
local paths = {}
for i = 0, listing:size() - 1 do
	table.insert(paths, listing[i].path)
end
check("only the literal a%", table.concat(paths, ","), "/a%b")
check("nil listing refused", contains(raised(db.get_listing, db, nil, 0), "argument #2"), true)

-- A quote in a path is data.
local quoted = db:get_ID("it's")
check("quoted path", db:get_path(quoted), "/it's")
check("quoted load", persist:load("it's"):get("label"), "it's")

-- Without a store nothing is saved.
persist:set_db(nil)
check("no store", persist:get_db(), nil)
check("save without store", persist:save(saved.abc, "x"), 3)
persist:set_db(db)

-- A store written in Lua, owned by Lua's collector: two results of
-- get_type give the type name.
local impl = { saves = 0 }
function impl:save(p_object, p_path)
	self.saves = self.saves + 1
	return 0
end
function impl:get_type(p_id, p_type)
	if p_id == 5 then
		return 0, "Thing"
	end
	return 27
end
local store = Lua__IAPI_DB:new_local()
store:tolua__set_instance(impl)
err, type = IAPI_DB.get_type(store, 5, "")
check("two-result get_type", tostring(err) .. " " .. type, "0 Thing")
err, type = IAPI_DB.get_type(store, 6, "given")
check("one-result get_type", tostring(err) .. " " .. type, "27 given")
check("new store is the singleton", IAPI_DB:get_singleton() == store, true)

-- Persistence holds the Lua store: the script may drop it, not delete it.
persist:set_db(store)
store = nil
collectgarbage("collect")
collectgarbage("collect")
check("held store saves", persist:save(saved.abc, "y"), 0)
check("held store counted", impl.saves, 1)
persist:get_db():delete()
check("held store survives delete", persist:save(saved.abc, "z"), 0)
persist:set_db(db)
collectgarbage("collect")
collectgarbage("collect")
check("store singleton after collection", IAPI_DB:get_singleton() == db, true)

-- A list lent to an override is gone once the call returns.
local kept
class("Keeper", Lua__IAPI)
function Keeper:get_property_list(p_list)
	kept = p_list
end
local keeper = Keeper:new()
check("keeper saved", persist:save(keeper, "keeper"), 0)
check("kept list detached", contains(raised(function() return kept:size() end), "invalid 'self'"), true)
keeper:delete()

-- Persistence refuses a second manager, its own deletion and unknown types.
check("second manager", IAPI_Persist:new(), nil)
persist:delete()
check("manager survives delete", IAPI_Persist:get_singleton() == persist and persist:get_db() == db, true)
check("unknown type", persist:instance_type("NoSuchType"), nil)
check("nil type list refused", contains(raised(persist.get_registered_types, persist, nil), "argument #2"), true)
check("nil suppliers refused", contains(raised(persist.get_suppliers, persist, "Thing", nil), "argument #3"), true)
for _, thing in pairs(saved) do
	thing:delete()
end
print("done")
