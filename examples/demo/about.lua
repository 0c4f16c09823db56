-- Texts of the example game, loaded through require.
return {
	title = "Engine demo: the script host is running.",
	farewell = "Nothing more to show yet; the demo ends here.",
}
