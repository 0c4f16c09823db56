runs = runs + 1
return "counter run " .. runs
