-- The global "arg": the program path at -1, the script at 0, then the rest.
print("program path ends with engine: " .. tostring(string.sub(arg[-1], -6) == "engine"))
print("arg[0] = " .. arg[0])
print("arg[1] = " .. tostring(arg[1]))
print("arg[2] = " .. tostring(arg[2]))
print("#arg = " .. #arg)
