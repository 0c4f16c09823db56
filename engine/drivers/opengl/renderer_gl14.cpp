#include "drivers/opengl/renderer_gl14.h"

#include <GL/glew.h>

#include "os/memory.h"

Renderer *Renderer_GL14::create_renderer() {
	return memnew(Renderer_GL14);
}

void Renderer_GL14::make_default() {
	create_func = create_renderer;
}

void Renderer_GL14::frame_begin() {
}

void Renderer_GL14::frame_end() {
}

void Renderer_GL14::render_clear(Uint32 p_flags, const Color &p_color, float p_depth) {
	GLbitfield mask = 0;
	if (p_flags & CLEAR_COLOR) {
		glClearColor(p_color.r / 255.0f, p_color.g / 255.0f, p_color.b / 255.0f, p_color.a / 255.0f);
		mask |= GL_COLOR_BUFFER_BIT;
	}
	if (p_flags & CLEAR_DEPTH) {
		glDepthMask(GL_TRUE);
		glClearDepth(p_depth);
		mask |= GL_DEPTH_BUFFER_BIT;
	}
	if (p_flags & CLEAR_STENCIL)
		mask |= GL_STENCIL_BUFFER_BIT;
	glClear(mask);
}

Color Renderer_GL14::read_pixel(int p_x, int p_y) {
	GLubyte pixel[4] = { 0, 0, 0, 0 };
	glReadBuffer(GL_BACK);
	glReadPixels(p_x, p_y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
	return Color(pixel[0], pixel[1], pixel[2], pixel[3]);
}

bool Renderer_GL14::can_render() {
	return true;
}

void Renderer_GL14::set_viewport(int p_x, int p_y, int p_width, int p_height) {
	glViewport(p_x, p_y, p_width, p_height);
}

String Renderer_GL14::get_name() {
	return "OpenGL";
}
