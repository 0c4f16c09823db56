-- Texts of the example game, loaded through require.
return {
	title = "Engine demo: a lit 3D scene where balls fall onto a textured floor.",
	keys = "Arrow keys or a left-button drag orbit the camera, + and - (or the wheel) zoom,\n"
		.. "space drops another ball, Escape or q quits.",
	no_window = "No window could be opened (is there a display?); the demo ends.",
	no_window_status = 3,
	farewell = "Demo ends after %d frames (%.1f frames a second).",
}
