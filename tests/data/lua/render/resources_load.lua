-- Run 2: the three resources loaded by path in a fresh process.
local main = Main:create()
local persist = IAPI_Persist:get_singleton()
describe_resources(persist:load("res/checker"), persist:load("res/painted"), persist:load("res/ball"))
main:delete()
