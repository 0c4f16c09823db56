class("Made")
function Made:__init__(p_value)
	self.value = p_value
end
function Made:describe()
	return "a Made with " .. self.value
end
return Made
