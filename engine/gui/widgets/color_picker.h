#ifndef COLOR_PICKER_H
#define COLOR_PICKER_H

#include "gui/containers/box_container.h"
#include "gui/widgets/slider.h"

namespace GUI {

class GridContainer;

// Edits a colour with one slider per channel beside a preview swatch. The
// alpha slider, when there is one, edits alpha, which lives apart from
// color: the sliders never change color's own alpha. Moving a slider
// announces the change; set_color moves the sliders silently (updating is
// set meanwhile, so their signals are ignored).
class ColorPicker : public HBoxContainer {
public:
	// The swatch: fills itself with its colour.
	class ColorShow : public Widget {
		Color color = Color(0, 0, 0, 255);

	public:
		void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
		void set_color(const Color &p_color);
		Color get_color() const { return color; }
	};

private:
	HSlider *slider_r = nullptr;
	HSlider *slider_g = nullptr;
	HSlider *slider_b = nullptr;
	HSlider *slider_a = nullptr; // null without alpha
	ColorShow *preview = nullptr;
	Color color = Color(0, 0, 0, 255);
	Uint8 alpha = 255;
	bool has_alpha;
	bool updating = false;

	HSlider *add_channel(GridContainer *p_grid, const char *p_name);
	void slider_changed(double);

public:
	Signal<Method> color_changed_signal;

	// An alpha outside 0..255 (the default -1) keeps the stored alpha.
	void set_color(const Color &p_color, int p_alpha = -1);
	Color get_color() const { return color; }
	int get_alpha() const { return alpha; }
	// The sliders, R, G, B and then A (null without alpha).
	HSlider *get_slider(int p_channel) const;

	explicit ColorPicker(bool p_alpha = false);
};

} // namespace GUI

#endif
