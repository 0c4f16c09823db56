#ifndef VIDEO_MODE_H
#define VIDEO_MODE_H

#include "types/typedefs.h"

// A window size and how the window is shown. Plain value, copied freely.
struct VideoMode {
	Sint32 width;
	Sint32 height;
	bool fullscreen;
	bool resizable; // windowed mode only

	float get_aspect() const { return float(width) / float(height); }

	VideoMode(Sint32 p_width = 640, Sint32 p_height = 480, bool p_fullscreen = false, bool p_resizable = true) :
			width(p_width), height(p_height), fullscreen(p_fullscreen), resizable(p_resizable) {}
};

#endif
