-- The start-up script of a game folder: res:// is the folder.
print("main.lua of the game, first argument " .. arg[0])
local module = require("lib/module.lua")
print("module says " .. module.greeting)
print("same table from res:// " .. tostring(require("res://lib/module.lua") == module))
for i = 1, #arg do
	print("extra argument " .. arg[i])
end
