-- Run 1: saves a Thing under "levels/a" and lists "levels/".
local thing = Thing:new()
thing:set("speed", 2.5)
thing:set("label", "red 'quoted' box")
thing:set("where", Vector3(1, -2, 3.5))
local counts = Variant(Variant.INT_ARRAY, 3)
for i = 0, 2 do
	counts:array_set_int(i, (i + 1) * 10)
end
thing:set("counts", counts)
print("save " .. IAPI_Persist:get_singleton():save(thing, "levels/a"))
print_thing(thing)

local listing = List_IAPI_DB__ListingElement_()
print("listing " .. IAPI_DB:get_singleton():get_listing(listing, IAPI_DB.LISTING_PATH, "/levels/", false))
for i = 0, listing:size() - 1 do
	print("listed " .. listing[i].path .. " " .. listing[i].type)
end
print("done")
