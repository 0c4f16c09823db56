set_in_globals = "shared"
