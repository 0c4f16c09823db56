-- Run 1: a 4x2 PNG written by the game, a texture loaded from it, a material
-- using the texture and a mesh using the material, saved by path.
local main = Main:create()
local r = Renderer:get_singleton()
local persist = IAPI_Persist:get_singleton()

local image = Image(4, 2, Image.FORMAT_RGB)
for x = 0, 3 do
	for y = 0, 1 do
		image:put_pixel(x, y, Color(x * 60, y * 200, 30, 255))
	end
end
local bytes = PNG_MemCompress:compress(image)
local file = FileAccess:create()
file:open("checker.png", FileAccess.WRITE)
for i = 0, bytes:size() - 1 do
	file:store_8(bytes:get(i))
end
file:close()
file:delete()

local texture = r:create_texture()
print("load " .. texture:load("checker.png"))
local material = r:create_material()
material:set("color/diffuse", Color(10, 20, 30, 255))
material:set("flags/shaded", false)
material:set("textures/diffuse", texture)
local mesh = r:make_sphere(4, 6, 2)
mesh:get_surface(0):set_material(material)
describe_resources(texture, material, mesh)
print("save " .. persist:save(texture, "res/checker") .. " " .. persist:save(material, "res/painted") .. " "
		.. persist:save(mesh, "res/ball"))
main:delete()
