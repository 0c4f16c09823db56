#ifndef GUI_RENDER_HOST_H
#define GUI_RENDER_HOST_H

#include "gui/base/gui_types.h"
#include "types/math/matrix4.h"

class PainterRenderer;

namespace GUI {
class Window;
}

// Readies the active renderer for the GUI's drawing inside a frame, outside
// any scene block: primitives are then in display pixels (x right, y down)
// through an orthographic projection with identity camera and world
// matrices, drawn with the renderer's GUI material. PainterRenderer sets no
// such state itself; whoever drives the frame calls begin first.
class GUIRenderHost {
public:
	// Maps (0, 0) to the top-left corner of clip space and p_display to the
	// bottom-right one; depth is left as given.
	static Matrix4 display_projection(const GUI::Size &p_display);
	// Reported and nothing done without a renderer or a display of no area.
	static void begin(const GUI::Size &p_display);

	// A GUI drawn over the scene repaints the whole window every frame (the
	// renderer clears the screen), so its root queues no repaints at all.
	static void set_frame_drawing(GUI::Window *p_root);
	// Once per frame, inside the renderer's frame: begin on the painter's
	// display, then check_for_updates (relayout, tooltips, signals), the
	// whole window, and the cursor on top at the last mouse position.
	static void draw_frame(GUI::Window *p_root, PainterRenderer *p_painter);
};

#endif
