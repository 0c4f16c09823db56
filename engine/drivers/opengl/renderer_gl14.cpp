/*
 * Records a frame's drawing commands into one render list and plays that list into OpenGL 1.4 at
 * the end of the frame. frame_begin has to come before the frame's commands because it empties the
 * list, while frame_end replays without clearing, so what was recorded stays referenced until the
 * next frame starts. The flag rasterizer_active ties the two halves together: frame_end holds it
 * up during the replay, and the commands that test it refuse to run. The constructor sets up GL,
 * the spatial indexer, type registration and the rasterizer in that order, once the GL entry
 * points are loaded.
 */
#include "drivers/opengl/renderer_gl14.h"

#include <GL/glew.h>

#include <typeinfo>

#include "drivers/opengl/gl_calls.h"
#include "drivers/opengl/light_gl.h"
#include "drivers/opengl/material_gl.h"
#include "drivers/opengl/mesh_gl14.h"
#include "drivers/opengl/shader_gl2.h"
#include "drivers/opengl/skeleton_gl.h"
#include "drivers/opengl/surface_gl14.h"
#include "drivers/opengl/texture_gl.h"
#include "os/memory.h"
#include "render/default_indexer.h"
#include "types/iapi/iapi_persist.h"
#include "types/flag_scope.h"

Renderer_GL14 *Renderer_GL14::singleton = nullptr;

Renderer *Renderer_GL14::create_renderer() {
	return memnew(Renderer_GL14);
}

// Only stores the factory function. No GL call is made until the factory runs, so this can be
// called before a context exists.
void Renderer_GL14::make_default() {
	create_func = create_renderer;
}

// Clockwise polygons face front; rows of any width are read and written
// exactly.
void Renderer_GL14::set_gl_defaults() {
	gl.Enable(GL_DEPTH_TEST);
	// Fragments at the depth already stored pass, so geometry drawn again in the same place, such
	// as a further material pass, is not rejected as it would be under GL's default GL_LESS.
	gl.DepthFunc(GL_LEQUAL);
	gl.FrontFace(GL_CW);
	gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
	gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	// GL's default alignment is 4, under which a row of three RGB pixels would take 12 bytes
	// instead of its 9.
	gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
	gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void Renderer_GL14::register_types() {
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	// The macro returns from this method only: the constructor carries on, and the renderer then
	// runs without its types registered.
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

void Renderer_GL14::render_set_fog(int p_mode, float p_density, float p_start, float p_end, float p_index, const Color &p_color, int p_coord_src) {
	render_list.render_set_fog(p_mode, p_density, p_start, p_end, p_index, p_color, p_coord_src);
}

void Renderer_GL14::render_clear(Uint32 p_flags, const Color &p_color, float p_depth) {
	ERR_FAIL_COND(rasterizer_active);
	// The list takes the depth before the colour, the reverse of this method's order.
	render_list.render_clear(p_flags, p_depth, p_color);
}

void Renderer_GL14::render_scene_begin() {
	ERR_FAIL_COND(rasterizer_active);
	render_list.render_scene_begin();
}

void Renderer_GL14::render_set_matrix(int p_mode, const Matrix4 &p_matrix) {
	ERR_FAIL_COND(rasterizer_active);
	render_list.render_set_matrix(p_mode, p_matrix);
}

Matrix4 Renderer_GL14::render_get_matrix(int p_mode) {
	ERR_FAIL_COND_V(rasterizer_active, Matrix4());
	return render_list.render_get_matrix(p_mode);
}

namespace {

// p_mesh as this renderer's own mesh, or null for one of another class (a
// script's). The meshes the renderer makes are of exactly Mesh_GL14, which
// a type comparison tells at a fraction of a cast through the hierarchy.
const Mesh_GL14 *as_gl14_mesh(const Mesh *p_mesh) {
	// The null test has to come first, because typeid of a dereferenced null pointer throws.
	if (p_mesh && typeid(*p_mesh) == typeid(Mesh_GL14))
		return static_cast<const Mesh_GL14 *>(p_mesh);
	// Null ends up here and stays null, and a class derived from Mesh_GL14, which fails the exact
	// comparison, is still accepted.
	return dynamic_cast<const Mesh_GL14 *>(p_mesh);
}

} // namespace

void Renderer_GL14::render_mesh(const IRef<Mesh> &p_mesh, const IRef<Skeleton> &p_skeleton, const IRef<Material> &p_material) {
	ERR_FAIL_COND(rasterizer_active);
	const Mesh_GL14 *mesh = as_gl14_mesh(p_mesh.ptr());
	ERR_FAIL_COND(!mesh);
	// A skeleton or material of another class converts to a null reference, so the mesh is still
	// recorded, but without it.
	IRef<Skeleton_GL> skeleton = p_skeleton;
	IRef<Material_GL> material = p_material;
	for (int i = 0; i < mesh->get_surface_count(); i++) {
		// Each surface becomes an entry of its own in the list; an empty slot in the mesh is
		// skipped.
		const IRef<Surface_GL14> &surface = mesh->get_surface_gl(i);
		if (!surface.is_null())
			render_list.render_mesh(surface, skeleton, material);
	}
}

void Renderer_GL14::render_set_lights(const IRef<Light> *p_lights, int p_count) {
	ERR_FAIL_COND(rasterizer_active);
	// A null array is accepted as long as the count is not positive.
	ERR_FAIL_COND(p_count > 0 && !p_lights);
	// The list converts each light as it holds it: a converted copy of 256
	// references for every drawn object cost more than drawing it.
	render_list.render_set_lights(p_lights, p_count);
}

void Renderer_GL14::render_primitive_set_material(const IRef<Material> &p_material) {
	ERR_FAIL_COND(rasterizer_active);
	render_list.render_primitive_set_material(p_material);
}

void Renderer_GL14::render_primitive_change_texture(const IRef<Texture> &p_texture) {
	ERR_FAIL_COND(rasterizer_active);
	ERR_FAIL_COND(p_texture.is_null());
	render_list.render_primitive_change_texture(p_texture);
}

void Renderer_GL14::render_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Vector3 *p_tangents, const Color *p_colors, const float *p_uvs) {
	ERR_FAIL_COND(rasterizer_active);
	render_list.render_primitive(p_points, p_vertices, p_normals, p_colors, p_uvs);
}

void Renderer_GL14::render_scene_end() {
	ERR_FAIL_COND(rasterizer_active);
	render_list.render_scene_end();
}

void Renderer_GL14::render_to_texture(const IRef<Texture> &p_texture) {
	render_list.render_to_texture(p_texture);
}

void Renderer_GL14::frame_begin() {
	render_list.clear();
	// These two calls go straight to GL instead of into the list, so they are in effect before the
	// replay starts.
	gl.Color3f(1, 1, 1);
	gl.Disable(GL_FOG);
}

void Renderer_GL14::frame_end() {
	if (!rasterizer || render_list.get_element_count() == 0)
		return;
	// Scoped, so the flag drops again when the method is left, after the replay has returned.
	FlagScope active(rasterizer_active);
	rasterizer->replay(render_list);
}

Color Renderer_GL14::read_pixel(int p_x, int p_y) {
	// GL counts y from the bottom of the window and the value is passed on unflipped. If the read
	// fails, the zeros set here are what the caller gets.
	GLubyte pixel[4] = { 0, 0, 0, 0 };
	gl.ReadBuffer(GL_BACK);
	gl.ReadPixels(p_x, p_y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
	return Color(pixel[0], pixel[1], pixel[2], pixel[3]);
}

void Renderer_GL14::get_viewport(int &r_x, int &r_y, int &r_width, int &r_height) {
	GLfloat viewport[4] = { 0, 0, 0, 0 };
	gl.GetFloatv(GL_VIEWPORT, viewport);
	r_x = int(viewport[0]);
	r_y = int(viewport[1]);
	r_width = int(viewport[2]);
	r_height = int(viewport[3]);
}

void Renderer_GL14::set_viewport(int p_x, int p_y, int p_width, int p_height) {
	gl.Viewport(p_x, p_y, p_width, p_height);
}

// Without GL entry points, or as a second renderer, nothing is set up and
// Renderer::create() deletes the object.
Renderer_GL14::Renderer_GL14() {
	GLenum err = glewInit();
	// abandon_start has to be called ahead of the macro, which returns from the constructor. The
	// pointers then keep their null initialisers, which the destructor tests for.
	if (err != 0)
		abandon_start();
	ERR_FAIL_COND(err!=0);
	if (Renderer_GL14::singleton && Renderer_GL14::singleton!=this)
		abandon_start();
	ERR_FAIL_COND(Renderer_GL14::singleton && Renderer_GL14::singleton!=this);
	singleton = this;
	set_gl_defaults();
	spatial_indexer = memnew(DefaultIndexer);
	register_types();
	rasterizer = memnew(Rasterizer_GL14);
}

Renderer_GL14::~Renderer_GL14() {
	// Drops the recorded references first, while the rasterizer and the indexer still exist.
	render_list.clear();
	if (spatial_indexer)
		memdelete(spatial_indexer);
	if (rasterizer)
		memdelete(rasterizer);
	// A refused second renderer is destroyed too, and must not clear the pointer to the one that
	// is running.
	if (singleton == this)
		singleton = nullptr;
}
