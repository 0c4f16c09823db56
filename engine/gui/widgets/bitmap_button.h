#ifndef BITMAP_BUTTON_H
#define BITMAP_BUTTON_H

#include "gui/widgets/base_button.h"

namespace GUI {

// A button drawn as one of several bitmaps chosen by draw mode, falling back
// to its normal bitmap and then to the skin's button bitmaps, with an
// optional icon centred over it. Each id is -1 while not set.
class BitmapButton : public BaseButton {
	int normal = -1;
	int highlight = -1; // drawn over the pressed picture
	int pressed_bitmap = -1;
	int hover = -1;
	int icon = -1;
	int disabled = -1;

	// p_own, else normal, else the skin's p_key, else the skin's normal.
	int pick(int p_own, int p_key);

public:
	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;

	void set_normal_bitmap(int p_bitmap) { normal = p_bitmap; }
	void set_highlight_bitmap(int p_bitmap) { highlight = p_bitmap; }
	void set_pressed_bitmap(int p_bitmap) { pressed_bitmap = p_bitmap; }
	void set_hover_bitmap(int p_bitmap) { hover = p_bitmap; }
	void set_disabled_bitmap(int p_bitmap) { disabled = p_bitmap; }
	void set_icon_bitmap(int p_bitmap) { icon = p_bitmap; }
	int get_normal_bitmap() const { return normal; }

	explicit BitmapButton(int p_normal = -1, int p_pressed = -1, int p_hover = -1, int p_icon = -1, int p_disabled = -1);
};

} // namespace GUI

#endif
