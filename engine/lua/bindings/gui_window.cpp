// Hand-written entries of the window rows.
#include "lua/bindings/gui_window.h"

void gui_window_set_size(GUI::Window *p_self, const GUI::Point &p_size, bool) {
	p_self->set_size(p_size);
}

void gui_window_clear_focus(GUI::Window *) {
}
