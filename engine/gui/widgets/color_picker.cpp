// colour pickers
#include "gui/widgets/color_picker.h"

#include "gui/base/painter.h"
#include "gui/containers/grid_container.h"
#include "gui/widgets/label.h"

namespace GUI {

// Keeps the stored colour, the swatch and the sliders in step. A moved slider reaches
// slider_changed, which reads the sliders, passes the result to set_color and then emits
// color_changed_signal. set_color writes to the swatch and back to the sliders, with updating set
// to stop that from starting another round.
void ColorPicker::ColorShow::draw(const Point &, const Size &p_size, const Rect &) {
	if (Painter *painter = get_painter())
		painter->draw_fill_rect(Point(), p_size, color);
}

void ColorPicker::ColorShow::set_color(const Color &p_color) {
	color = p_color;
	update();
}

HSlider *ColorPicker::add_channel(GridContainer *p_grid, const char *p_name) {
	p_grid->add_frame(memnew(Label(p_name)), false, false);
	HSlider *slider = memnew(HSlider);
	p_grid->add_frame(slider, true, false);
	// Configured before connecting, so a value change made here cannot reach slider_changed while
	// the slider members are still null.
	slider->get_range()->config(0, 255, 0, 1);
	Method1<double> on_change;
	on_change.set(this, &ColorPicker::slider_changed);
	slider->get_range()->value_changed_signal.connect(on_change);
	return slider;
}

void ColorPicker::slider_changed(double) {
	if (updating)
		return;
	color.r = Uint8(clamp_to_int(slider_r->get_range()->get()));
	color.g = Uint8(clamp_to_int(slider_g->get_range()->get()));
	color.b = Uint8(clamp_to_int(slider_b->get_range()->get()));
	// Stays -1 without an alpha slider, which makes set_color keep the stored alpha.
	int a = -1;
	if (slider_a) {
		alpha = Uint8(clamp_to_int(slider_a->get_range()->get()));
		a = alpha;
	}
	set_color(color, a);
	color_changed_signal.call();
}

void ColorPicker::set_color(const Color &p_color, int p_alpha) {
	color = p_color;
	if (p_alpha >= 0 && p_alpha <= 255)
		alpha = Uint8(p_alpha);
	preview->set_color(p_color);
	// Without the guard, going from black to (10, 20, 30) would run slider_changed after red alone
	// and store (10, 0, 0), read from sliders not yet moved.
	updating = true;
	slider_r->get_range()->set(p_color.r);
	slider_g->get_range()->set(p_color.g);
	slider_b->get_range()->set(p_color.b);
	if (slider_a)
		slider_a->get_range()->set(alpha);
	updating = false;
}

HSlider *ColorPicker::get_slider(int p_channel) const {
	HSlider *const sliders[] = { slider_r, slider_g, slider_b, slider_a };
	return p_channel >= 0 && p_channel < 4 ? sliders[p_channel] : nullptr;
}

ColorPicker::ColorPicker(bool p_alpha) :
		HBoxContainer(),
		has_alpha(p_alpha) {
	preview = memnew(ColorShow);
	add_frame(preview, 1);
	preview->set_minimum_size(Size(50, 0));
	GridContainer *grid = memnew(GridContainer(2));
	add_frame(grid, 2);
	slider_r = add_channel(grid, "R");
	slider_r->set_minimum_size(Size(100, 0));
	slider_g = add_channel(grid, "G");
	slider_b = add_channel(grid, "B");
	if (has_alpha)
		slider_a = add_channel(grid, "A");
	// Comes last because set_color uses the preview and the three colour sliders without testing
	// them.
	set_color(Color(0, 0, 0, 255), 255);
}

} // namespace GUI
