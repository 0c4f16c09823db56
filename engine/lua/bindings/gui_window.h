#ifndef BINDINGS_GUI_WINDOW_H
#define BINDINGS_GUI_WINDOW_H

#include "gui/base/painter.h"
#include "gui/base/skin.h"
#include "gui/base/timer.h"
#include "gui/base/window.h"

// Hand-written entries of the window rows of os.pkg.

// set_size(self, size, stretch): the flag has no effect.
void gui_window_set_size(GUI::Window *p_self, const GUI::Point &p_size, bool p_stretch);
// A window keeps only its first root frame (and deletes it with itself).
inline bool lua_ownership_taken(const GUI::Window *p_window, const GUI::Container *p_frame) {
	return p_window->get_root_frame() == p_frame;
}
// clear_focus(self) of scripts does nothing: scripts move the focus with
// set_focus.
void gui_window_clear_focus(GUI::Window *p_self);

#endif
