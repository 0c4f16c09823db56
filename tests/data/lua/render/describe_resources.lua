-- Prints a texture, a material and a mesh the same way in both runs of the
-- resource round trip, so the test can compare what was saved and loaded.
function describe_resources(p_texture, p_material, p_mesh)
	print("texture " .. p_texture:get_file() .. " " .. p_texture:get_width() .. "x" .. p_texture:get_height()
			.. " flags " .. p_texture:get_flags())
	local c = p_material:get("color/diffuse")
	print("material " .. c.r .. "," .. c.g .. "," .. c.b .. "," .. c.a .. " shaded " .. tostring(p_material:get("flags/shaded"))
			.. " texture " .. p_material:get("textures/diffuse"):get_file())
	local surface = p_mesh:get_surface(0)
	print("mesh surfaces " .. p_mesh:get_surface_count() .. ", vertices " .. surface:get_array_len()
			.. ", material blue " .. surface:get_material():get("color/diffuse").b)
end
