#ifndef ICON_H
#define ICON_H

#include "gui/base/widget.h"

namespace GUI {

// One bitmap, centred; a negative id shows the skin's default icon.
class Icon : public Widget {
	int bitmap_id;

	int shown_bitmap();

public:
	Signal<Method> draw_viewport_signal; // for scripts; the toolkit never emits it

	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	String get_type() override;

	void set_bitmap(int p_bitmap);
	int get_bitmap() const { return bitmap_id; }

	explicit Icon(int p_bitmap = INVALID_BITMAP_ID);
};

} // namespace GUI

#endif
