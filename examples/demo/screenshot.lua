-- Writes the frame on screen to a PNG file, through the renderer's copy of
-- the screen into a texture and the engine's PNG writer.

local screenshot = {}

-- The frame drawn so far (it has not been shown yet) as an image.
function screenshot.capture()
	local renderer = Renderer:get_singleton()
	local mode = Main:get_singleton():get_video_mode()
	local texture = renderer:create_texture()
	texture:create(mode.width, mode.height, Image.FORMAT_RGB, 0)
	renderer:frame_begin()
	renderer:render_to_texture(texture)
	renderer:frame_end()
	local image = Image()
	texture:copy_area(0, 0, mode.width, mode.height, image, false)
	return image
end

-- Writes the frame to p_path and says where, or why it could not.
function screenshot.write(p_path)
	local err = FileHelpers:write_buffer_to_file(p_path, PNG_MemCompress:compress(screenshot.capture()))
	if err == OK then
		print("Frame written to " .. p_path)
	else
		print("The frame could not be written to " .. p_path .. " (error " .. err .. ")")
	end
end

return screenshot
