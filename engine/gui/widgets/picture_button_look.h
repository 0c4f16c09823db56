#ifndef PICTURE_BUTTON_LOOK_H
#define PICTURE_BUTTON_LOOK_H

#include "gui/widgets/base_button.h"

namespace GUI {

class Painter;

// The background, content box and focus box that arrow and window buttons
// share around their pictures, each with its own four style-box keys and
// displacement constant.
struct PictureButtonLook {
	int normal;
	int pressed;
	int hover;
	int focus;
	int displacement; // constant key

	// Draws the background by draw mode and returns the box the picture
	// goes in, moved by the displacement while the button looks pressed.
	Rect draw_background(BaseButton *p_button, Painter *p_painter, const Size &p_size, const Rect &p_exposed) const;
	// Over everything, when the button has its window's focus.
	void draw_focus(BaseButton *p_button, Painter *p_painter, const Size &p_size, const Rect &p_exposed) const;
};

} // namespace GUI

#endif
