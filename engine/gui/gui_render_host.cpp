// the renderer state under which the GUI draws
#include "gui/gui_render_host.h"

#include "gui/base/window.h"
#include "gui/painter_renderer.h"
#include "render/renderer.h"

Matrix4 GUIRenderHost::display_projection(const GUI::Size &p_display) {
	// Column storage, translation in elements 12-14: x' = 2x/w - 1 and
	// y' = 1 - 2y/h, so y grows downward as display rows do.
	const real_t w = p_display.width, h = p_display.height;
	return Matrix4(2 / w, 0, 0, 0,
			0, -2 / h, 0, 0,
			0, 0, 1, 0,
			-1, 1, 0, 1);
}

void GUIRenderHost::begin(const GUI::Size &p_display) {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	ERR_FAIL_COND(p_display.width < 1 || p_display.height < 1);
	renderer->render_set_matrix(Renderer::MATRIX_PROJECTION, display_projection(p_display));
	renderer->render_set_matrix(Renderer::MATRIX_CAMERA, Matrix4());
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, Matrix4());
	renderer->render_primitive_set_material(renderer->get_gui_material());
}

void GUIRenderHost::set_frame_drawing(GUI::Window *p_root) {
	p_root->set_no_local_updates(true);
}

void GUIRenderHost::draw_frame(GUI::Window *p_root, PainterRenderer *p_painter) {
	begin(p_painter->get_display_size());
	p_root->check_for_updates();
	p_root->redraw_all();
	p_painter->reset_local_rect_stack();
	p_painter->reset_clip_rect_stack();
	p_painter->draw_cursor(p_root->get_last_mouse_pos());
}
