-- The example game's start-up script, run by `engine examples/demo`.
-- Windows, scenes and the GUI come with the platform driver; for now the
-- game greets and ends.

local about = require("about.lua")

print(about.title)
print("started as: " .. table.concat({ arg[-1], arg[0] }, " "))
print(about.farewell)
