set_in_env = "only in the script's environment"
return "read " .. type(print)
