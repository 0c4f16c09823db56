#ifndef WINDOW_TOP_H
#define WINDOW_TOP_H

#include "gui/base/widget.h"

namespace GUI {

// A window's title bar: shows a caption and moves its window while dragged
// with the left button. The window keeps sending the motions that follow a
// press to the pressed frame, so the drag goes on while the pointer runs
// ahead of the bar. A long caption does not widen the window.
class WindowTop : public Widget {
	String text;

public:
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) override;
	Size get_minimum_size_internal() override;

	void set_text(const String &p_text);
	String get_text() const { return text; }

	explicit WindowTop(const String &p_text = String());
};

} // namespace GUI

#endif
