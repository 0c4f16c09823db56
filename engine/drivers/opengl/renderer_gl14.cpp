#include "drivers/opengl/renderer_gl14.h"

#include <GL/glew.h>

#include "os/memory.h"

Renderer *Renderer_GL14::create_renderer() {
	return memnew(Renderer_GL14);
}

void Renderer_GL14::make_default() {
	create_func = create_renderer;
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
