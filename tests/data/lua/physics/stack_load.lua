-- Run 2: the two volumes loaded by path in a fresh process.
local main = Main:create()
local persist = IAPI_Persist:get_singleton()
describe_volume("box", persist:load("volumes/box"))
describe_volume("ramp", persist:load("volumes/ramp"))
main:delete()
