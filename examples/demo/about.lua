-- Texts of the example game, loaded through require.
return {
	title = "Engine demo: a 640x480 window cleared to a colour.",
	keys = "Space changes the colour, Escape or q quits.",
	no_window = "No window could be opened (is there a display?); the demo ends.",
	farewell = "Demo ends after %d frames.",
}
