-- Writes the level the test's server double serves to the file arg[1]:
-- two floors of 3 x 3 cells named "Cave", with the song "drip".

local level = Zennavold.Map(2, 2, 2, 3, 3)
level:set("name", "Cave")
level:set("song", "drip")
print("saved " .. level:serialize_to_file(arg[1]))
level:delete()
