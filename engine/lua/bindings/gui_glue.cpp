// Hand-written entries of the engine glue and box rows.
#include "lua/bindings/gui_glue.h"

#include "render/renderer.h"
#include "types/error_macros.h"

// The parameter only picks this overload by its type. The answer depends on the renderer singleton
// alone, and true means refused.
bool lua_construction_refused(const PainterRenderer *) {
	ERR_FAIL_COND_V(!Renderer::get_singleton(), true);
	return false;
}

int gui_painter_bitmap_from_texture(PainterRenderer *p_self, const IRef<IObj> &p_texture) {
	IRef<Texture> texture = p_texture; // the cast reports a non-texture
	if (texture.is_null())
		return GUI::INVALID_BITMAP_ID;
	return p_self->create_bitmap_from_texture(texture, GUI::Size(-1, -1), String());
}

int gui_painter_bitmap_from_image(PainterRenderer *p_self, const Image &p_image) {
	return p_self->create_bitmap_from_image(p_image, String());
}

int gui_signal_timer_get_interval(GUI::SignalTimer *p_self, double) {
	return p_self->get_interval();
}

void gui_signal_timer_change_interval(GUI::SignalTimer *p_self, double, int p_interval_ms) {
	p_self->change_timer_interval(p_interval_ms);
}

// The qualified call skips the virtual table. A plain call would land in the script's override
// again, so an override asking for its base style box would call itself without end.
const GUI::StyleBox &gui_frame_own_stylebox(GUI::Frame *p_self, int p_key) {
	return p_self->GUI::Frame::stylebox(p_key);
}
