-- Prints every property of a volume as "<name> <path> = <value>", the same
-- way in both runs of the volume round trip.
function describe_volume(p_name, p_volume)
	local list = List_IAPI__PropertyInfo_()
	p_volume:get_property_list(list)
	for i = 0, list:size() - 1 do
		print(p_name .. " " .. list[i].path .. " = " .. tostring(p_volume:get(list[i].path)))
	end
end
