/*
 * Records drawing commands as text lines in calls, and keeps in memory the state a caller can read
 * back: matrices, the viewport and texels. render_mesh and render_set_lights also keep their
 * arguments in side lists. The create methods return new OpenGL driver objects, or the in-memory
 * subclasses for textures and surfaces. Install puts create_recording in place of the renderer's
 * create function and builds the renderer through it.
 */
#include "recording_renderer.h"

#include <cstring>
#include <sstream>

#include "drivers/opengl/light_gl.h"
#include "drivers/opengl/material_gl.h"
#include "drivers/opengl/mesh_gl14.h"
#include "drivers/opengl/shader_gl2.h"
#include "drivers/opengl/skeleton_gl.h"

namespace {

// int() keeps the 8-bit channels from being streamed as characters: Color(20, 20, 20, 255) gives
// (20,20,20,255).
std::string text(const Color &p_color) {
	std::ostringstream out;
	out << "(" << int(p_color.r) << "," << int(p_color.g) << "," << int(p_color.b) << "," << int(p_color.a) << ")";
	return out.str();
}

std::string text(const Vector3 &p_v) {
	std::ostringstream out;
	out << "(" << p_v.x << "," << p_v.y << "," << p_v.z << ")";
	return out.str();
}

} // namespace

void RecordingTexture::allocate_storage(const Image *p_contents) {
	// The texture's width and height must already be set, as the storage is sized from them.
	texels = Image(get_width(), get_height(), Image::FORMAT_RGBA);
	if (p_contents)
		upload_area(0, 0, *p_contents, 0);
}

// Converted pixel by pixel, as GL converts the client layout.
void RecordingTexture::upload_area(int p_x, int p_y, const Image &p_image, Uint32 p_pixel_format) {
	// p_pixel_format is not read: the pixels travel as Color values, which is why allocate_storage
	// can pass 0.
	for (int y = 0; y < p_image.get_height(); y++)
		for (int x = 0; x < p_image.get_width(); x++)
			texels.put_pixel(p_x + x, p_y + y, p_image.get_pixel(x, y));
}

// Writes rows from y = 0 with no padding, so p_dst needs width * height * 4 bytes with alpha or *
// 3 without: 64 or 48 for a 4x4 texture.
void RecordingTexture::read_back(Uint8 *p_dst, bool p_alpha) {
	for (int y = 0; y < get_height(); y++)
		for (int x = 0; x < get_width(); x++) {
			Color c = texels.get_pixel(x, y);
			const Uint8 bytes[4] = { c.r, c.g, c.b, c.a };
			memcpy(p_dst, bytes, p_alpha ? 4 : 3);
			p_dst += p_alpha ? 4 : 3;
		}
}

Renderer *RecordingRenderer::create_recording() {
	return memnew(RecordingRenderer);
}

// The old function is saved before it is replaced, and the cast holds only because create() then
// runs create_recording.
RecordingRenderer::Install::Install() :
		saved(create_func) {
	create_func = create_recording;
	renderer = static_cast<RecordingRenderer *>(Renderer::create());
}

RecordingRenderer::Install::~Install() {
	if (renderer)
		memdelete(renderer);
	create_func = saved;
}

IRef<Texture> RecordingRenderer::create_texture() {
	return IRef<Texture>(memnew(RecordingTexture));
}

IRef<Material> RecordingRenderer::create_material() {
	return IRef<Material>(memnew(Material_GL));
}

IRef<Shader> RecordingRenderer::create_shader() {
	return IRef<Shader>(memnew(Shader_GL2));
}

IRef<Light> RecordingRenderer::create_light() {
	return IRef<Light>(memnew(Light_GL));
}

IRef<Skeleton> RecordingRenderer::create_skeleton() {
	return IRef<Skeleton>(memnew(Skeleton_GL));
}

IRef<Surface> RecordingRenderer::create_surface() {
	return IRef<Surface>(memnew(RecordingSurface));
}

IRef<Mesh> RecordingRenderer::create_mesh() {
	return IRef<Mesh>(memnew(Mesh_GL14));
}

void RecordingRenderer::render_set_fog(int p_mode, float p_density, float p_start, float p_end, float p_index, const Color &p_color, int p_coord_src) {
	std::ostringstream out;
	out << "render_set_fog " << p_mode << " " << p_density << " " << p_start << " " << p_end << " " << p_index << " " << text(p_color) << " " << p_coord_src;
	record(out.str());
}

void RecordingRenderer::render_clear(Uint32 p_flags, const Color &p_color, float p_depth) {
	std::ostringstream out;
	out << "render_clear " << p_flags << " " << text(p_color) << " " << p_depth;
	record(out.str());
}

// The call is recorded before the range check, so a refused mode still shows in calls while
// matrices stay unchanged.
void RecordingRenderer::render_set_matrix(int p_mode, const Matrix4 &p_matrix) {
	record("render_set_matrix " + std::to_string(p_mode));
	ERR_FAIL_INDEX(p_mode, MATRIX_WORLD + 1);
	matrices[p_mode] = p_matrix;
}

Matrix4 RecordingRenderer::render_get_matrix(int p_mode) {
	ERR_FAIL_INDEX_V(p_mode, MATRIX_WORLD + 1, Matrix4());
	return matrices[p_mode];
}

// A mesh with one surface and a material but no skeleton gives "render_mesh 1 material". A null
// mesh counts as 0 surfaces and is still appended, so meshes has one entry per call.
void RecordingRenderer::render_mesh(const IRef<Mesh> &p_mesh, const IRef<Skeleton> &p_skeleton, const IRef<Material> &p_material) {
	std::ostringstream out;
	out << "render_mesh " << (p_mesh.is_null() ? 0 : p_mesh->get_surface_count()) << (p_skeleton.is_null() ? "" : " skeleton") << (p_material.is_null() ? "" : " material");
	record(out.str());
	meshes.push_back(p_mesh);
}

// Plain pointers are kept, so a list identifies lights without holding references to them.
void RecordingRenderer::render_set_lights(const IRef<Light> *p_lights, int p_count) {
	record("render_set_lights " + std::to_string(p_count));
	std::vector<const Light *> lights;
	for (int i = 0; i < p_count; i++)
		lights.push_back(p_lights[i].ptr());
	light_lists.push_back(lights);
}

void RecordingRenderer::render_primitive_set_material(const IRef<Material> &p_material) {
	record(p_material.is_null() ? "render_primitive_set_material null" : "render_primitive_set_material");
}

void RecordingRenderer::render_primitive_change_texture(const IRef<Texture> &p_texture) {
	record(p_texture.is_null() ? "render_primitive_change_texture null" : "render_primitive_change_texture");
}

// Two points without colours give, for instance, "render_primitive 2 (0,0,0) (1,0,0)". A null
// vertex or colour array is left out; normals, tangents and uvs do not reach the line.
void RecordingRenderer::render_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Vector3 *p_tangents, const Color *p_colors, const float *p_uvs) {
	std::ostringstream out;
	out << "render_primitive " << p_points;
	for (int i = 0; p_vertices && i < p_points; i++)
		out << " " << text(p_vertices[i]);
	for (int i = 0; p_colors && i < p_points; i++)
		out << " " << text(p_colors[i]);
	record(out.str());
}

void RecordingRenderer::get_viewport(int &r_x, int &r_y, int &r_width, int &r_height) {
	r_x = viewport[0];
	r_y = viewport[1];
	r_width = viewport[2];
	r_height = viewport[3];
}

void RecordingRenderer::set_viewport(int p_x, int p_y, int p_width, int p_height) {
	viewport[0] = p_x;
	viewport[1] = p_y;
	viewport[2] = p_width;
	viewport[3] = p_height;
	record("set_viewport " + std::to_string(p_x) + " " + std::to_string(p_y) + " " + std::to_string(p_width) + " " + std::to_string(p_height));
}
