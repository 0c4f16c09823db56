#ifndef WINDOW_BUTTON_H
#define WINDOW_BUTTON_H

#include "gui/widgets/base_button.h"

namespace GUI {

// A close, maximize or minimize button for a title bar. It never takes the
// focus; a close button hides its window when pressed, the other modes
// leave the reaction to whoever connects pressed_signal.
class WindowButton : public BaseButton {
	int mode;

	int mode_bitmap();
	String mode_text() const;

public:
	enum Mode {
		MODE_CLOSE = 0,
		MODE_FULL = 1,
		MODE_MIN = 2
	};

	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void pressed() override;

	explicit WindowButton(int p_mode);
};

} // namespace GUI

#endif
