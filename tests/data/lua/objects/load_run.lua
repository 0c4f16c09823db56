-- Run 2: loads "levels/a" as a Thing.
local thing = IAPI_Persist:get_singleton():load("levels/a")
print("loaded " .. tolua.type(thing) .. " " .. thing:get_type())
print_thing(thing)
print("done")
