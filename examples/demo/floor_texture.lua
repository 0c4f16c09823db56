-- The floor's texture: a two-tone checkerboard made by the demo itself. The
-- picture is kept as "floor.png" beside the scripts; a missing one is made
-- again at start-up, and the floor is drawn from the PNG file.

local floor_texture = {}

-- One picture holds SQUARES x SQUARES squares of SQUARE_PIXELS each, and is
-- laid over SQUARES world units in each direction: a square is one unit.
floor_texture.SQUARES = 8
local SQUARE_PIXELS = 8
local SIZE = floor_texture.SQUARES * SQUARE_PIXELS

floor_texture.LIGHT = Color(196, 190, 172, 255)
floor_texture.DARK = Color(70, 84, 104, 255)
floor_texture.FILE = "res://floor.png"

-- Whether the square holding the floor point (p_x, p_z) is a light one.
function floor_texture.is_light(p_x, p_z)
	return (math.floor(p_x) + math.floor(p_z)) % 2 == 0
end

-- The checkerboard as an image; the texture's rows run along +z.
function floor_texture.make_image()
	local image = Image(SIZE, SIZE, Image.FORMAT_RGB)
	for y = 0, SIZE - 1 do
		for x = 0, SIZE - 1 do
			local light = floor_texture.is_light(x / SQUARE_PIXELS, y / SQUARE_PIXELS)
			image:put_pixel(x, y, light and floor_texture.LIGHT or floor_texture.DARK)
		end
	end
	return image
end

-- Writes the checkerboard to p_path as a PNG file; returns the engine's
-- error code (OK when written).
function floor_texture.write_png(p_path)
	return FileHelpers:write_buffer_to_file(p_path, PNG_MemCompress:compress(floor_texture.make_image()))
end

local function file_exists(p_path)
	local file = FileAccess:create()
	local exists = file:file_exists(p_path)
	file:delete()
	return exists
end

-- The floor's texture, loaded from the PNG file (written first when it is
-- missing). Without the file the texture is made from the image in memory,
-- so a read-only copy of the demo still shows its floor.
function floor_texture.load(p_renderer)
	local texture = p_renderer:create_texture()
	if not file_exists(floor_texture.FILE) and floor_texture.write_png(floor_texture.FILE) ~= OK then
		texture:load(floor_texture.make_image())
		return texture
	end
	texture:load(floor_texture.FILE)
	return texture
end

return floor_texture
