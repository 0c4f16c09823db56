#include "drivers/opengl/renderer_gl14.h"

#include <GL/glew.h>

#include "drivers/opengl/light_gl.h"
#include "drivers/opengl/material_gl.h"
#include "drivers/opengl/mesh_gl14.h"
#include "drivers/opengl/shader_gl2.h"
#include "drivers/opengl/skeleton_gl.h"
#include "drivers/opengl/surface_gl14.h"
#include "drivers/opengl/texture_gl.h"
#include "os/memory.h"
#include "types/iapi/iapi_persist.h"

Renderer_GL14 *Renderer_GL14::singleton = nullptr;

Renderer *Renderer_GL14::create_renderer() {
	return memnew(Renderer_GL14);
}

void Renderer_GL14::make_default() {
	create_func = create_renderer;
}

// Clockwise polygons face front; rows of any width are read and written
// exactly.
void Renderer_GL14::set_gl_defaults() {
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	glFrontFace(GL_CW);
	glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void Renderer_GL14::register_types() {
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	ERR_FAIL_COND(!persist);
	IAPI::MethodInfo texture_params;
	texture_params.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::STRING, "file", IAPI::PropertyHint(IAPI::PropertyHint::HINT_FILE, ".png;.tga")));
	texture_params.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::INT, "flags", IAPI::PropertyHint(IAPI::PropertyHint::HINT_FLAGS, "Scissor, Mipmaps, Repeat, Compress, Filters, Intensity, Normalmap", Texture::FLAGS_DEFAULT)));
	persist->register_type("Texture", Texture_GL::create_from_params, true, texture_params);
	persist->register_type("Material", Material_GL::create_from_params, true);
	persist->register_type("Surface", Surface_GL14::create_from_params, true);
	persist->register_type("Skeleton", Skeleton_GL::create_from_params, true);
	persist->register_type("Mesh", Mesh_GL14::create_from_params, true);
	persist->register_type("Light", Light_GL::create_from_params, true);
}

IRef<Texture> Renderer_GL14::create_texture() {
	return IRef<Texture>(memnew(Texture_GL));
}

IRef<Material> Renderer_GL14::create_material() {
	return IRef<Material>(memnew(Material_GL));
}

IRef<Shader> Renderer_GL14::create_shader() {
	return IRef<Shader>(memnew(Shader_GL2));
}

IRef<Light> Renderer_GL14::create_light() {
	return IRef<Light>(memnew(Light_GL));
}

IRef<Skeleton> Renderer_GL14::create_skeleton() {
	return IRef<Skeleton>(memnew(Skeleton_GL));
}

IRef<Surface> Renderer_GL14::create_surface() {
	return IRef<Surface>(memnew(Surface_GL14));
}

IRef<Mesh> Renderer_GL14::create_mesh() {
	return IRef<Mesh>(memnew(Mesh_GL14));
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

void Renderer_GL14::render_set_matrix(int p_mode, const Matrix4 &p_matrix) {
	ERR_FAIL_INDEX(p_mode, MATRIX_WORLD + 1);
	matrices[p_mode] = p_matrix;
}

Matrix4 Renderer_GL14::render_get_matrix(int p_mode) {
	ERR_FAIL_INDEX_V(p_mode, MATRIX_WORLD + 1, Matrix4());
	return matrices[p_mode];
}

void Renderer_GL14::render_primitive_change_texture(const IRef<Texture> &p_texture) {
	ERR_FAIL_COND(p_texture.is_null());
}

void Renderer_GL14::frame_begin() {
	for (Matrix4 &m : matrices)
		m = Matrix4();
	glColor3f(1, 1, 1);
	glDisable(GL_FOG);
}

Color Renderer_GL14::read_pixel(int p_x, int p_y) {
	GLubyte pixel[4] = { 0, 0, 0, 0 };
	glReadBuffer(GL_BACK);
	glReadPixels(p_x, p_y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
	return Color(pixel[0], pixel[1], pixel[2], pixel[3]);
}

void Renderer_GL14::get_viewport(int &r_x, int &r_y, int &r_width, int &r_height) {
	GLfloat viewport[4] = { 0, 0, 0, 0 };
	glGetFloatv(GL_VIEWPORT, viewport);
	r_x = int(viewport[0]);
	r_y = int(viewport[1]);
	r_width = int(viewport[2]);
	r_height = int(viewport[3]);
}

void Renderer_GL14::set_viewport(int p_x, int p_y, int p_width, int p_height) {
	glViewport(p_x, p_y, p_width, p_height);
}

// Without GL entry points, or as a second renderer, nothing is set up and
// Renderer::create() deletes the object.
Renderer_GL14::Renderer_GL14() {
	GLenum err = glewInit();
	if (err != 0)
		abandon_start();
	ERR_FAIL_COND(err!=0);
	if (Renderer_GL14::singleton && Renderer_GL14::singleton!=this)
		abandon_start();
	ERR_FAIL_COND(Renderer_GL14::singleton && Renderer_GL14::singleton!=this);
	singleton = this;
	set_gl_defaults();
	register_types();
}

Renderer_GL14::~Renderer_GL14() {
	if (singleton == this)
		singleton = nullptr;
}
