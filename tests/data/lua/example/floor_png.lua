-- The demo's floor picture: the PNG file kept with the demo holds exactly
-- the checkerboard the demo's code makes, and writing it again gives the
-- same picture.
-- Prints "ok <name>" or "FAIL <name>: <got> ~= <expected>" for each check,
-- then "done".

local here = string.match(arg[0], "^(.*/)")
dofile(here .. "../check.lua")
GlobalVars:get_singleton():set("path/resources", here .. "../../../../examples/demo")

local floor_texture = require("floor_texture.lua")

-- The first pixel where the two images differ, or "same".
local function first_difference(p_a, p_b)
	if p_a:get_width() ~= p_b:get_width() or p_a:get_height() ~= p_b:get_height() then
		return "sizes differ"
	end
	for y = 0, p_a:get_height() - 1 do
		for x = 0, p_a:get_width() - 1 do
			local a, b = p_a:get_pixel(x, y), p_b:get_pixel(x, y)
			if a.r ~= b.r or a.g ~= b.g or a.b ~= b.b then
				return x .. "," .. y
			end
		end
	end
	return "same"
end

local function read_png(p_path)
	local image = Image()
	ImageLoader:load_image(p_path, image)
	return image
end

local made = floor_texture.make_image()
check("the checked-in picture is the generated one", first_difference(read_png(floor_texture.FILE), made), "same")
local copy = "floor_copy.png"
check("written again", floor_texture.write_png(copy), OK)
check("the written picture reads back the same", first_difference(read_png(copy), made), "same")
print("done")
