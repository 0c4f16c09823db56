#ifndef RECORDING_RENDERER_H
#define RECORDING_RENDERER_H

#include <string>
#include <vector>

#include "drivers/opengl/surface_gl14.h"
#include "drivers/opengl/texture_gl.h"
#include "render/renderer.h"

// A texture whose texels live in an Image instead of a GL texture object.
class RecordingTexture : public Texture_GL {
	Image texels;

protected:
	void allocate_storage(const Image *p_contents) override;
	void upload_area(int p_x, int p_y, const Image &p_image, Uint32 p_pixel_format) override;
	void read_back(Uint8 *p_dst, bool p_alpha) override;
};

// A surface that keeps its blocks in dynamic memory, never in buffer
// objects.
class RecordingSurface : public Surface_GL14 {
protected:
	bool buffer_objects_available() const override { return false; }
};

// A renderer for tests without GL. Its resources are the OpenGL driver's
// classes kept in memory (so materials, meshes and surfaces behave exactly
// as under GL), and every drawing command is appended to calls as one line
// of text, in order, for a test to compare. Install it with Install: the
// create function it replaces comes back, and the renderer goes, with the
// guard.
class RecordingRenderer : public Renderer {
	Matrix4 matrices[MATRIX_WORLD + 1];
	int viewport[4] = { 0, 0, 0, 0 };

	static Renderer *create_recording();
	void record(const std::string &p_call) { calls.push_back(p_call); }

public:
	std::vector<std::string> calls;
	std::vector<IRef<Mesh> > meshes; // render_mesh's meshes, in order
	std::vector<std::vector<const Light *> > light_lists; // render_set_lights' lists, in order
	Color pixel; // what read_pixel answers
	SpatialIndexer *indexer = nullptr; // what get_spatial_indexer answers; not owned

	// Makes a RecordingRenderer the renderer for the guard's life.
	class Install {
		CreateFunc saved;
		RecordingRenderer *renderer;

	public:
		RecordingRenderer *get() const { return renderer; }
		RecordingRenderer *operator->() const { return renderer; }
		Install();
		~Install();
	};

	IRef<Texture> create_texture() override;
	IRef<Material> create_material() override;
	IRef<Shader> create_shader() override;
	IRef<Light> create_light() override;
	IRef<Skeleton> create_skeleton() override;
	IRef<Surface> create_surface() override;
	IRef<Mesh> create_mesh() override;

	void render_set_fog(int p_mode, float p_density, float p_start, float p_end, float p_index, const Color &p_color, int p_coord_src) override;
	void render_clear(Uint32 p_flags, const Color &p_color, float p_depth) override;
	void render_scene_begin() override { record("render_scene_begin"); }
	void render_set_matrix(int p_mode, const Matrix4 &p_matrix) override;
	Matrix4 render_get_matrix(int p_mode) override;
	void render_mesh(const IRef<Mesh> &p_mesh, const IRef<Skeleton> &p_skeleton, const IRef<Material> &p_material) override;
	void render_set_lights(const IRef<Light> *p_lights, int p_count) override;
	void render_primitive_set_material(const IRef<Material> &p_material) override;
	void render_primitive_change_texture(const IRef<Texture> &p_texture) override;
	void render_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Vector3 *p_tangents, const Color *p_colors, const float *p_uvs) override;
	void render_scene_end() override { record("render_scene_end"); }
	void render_to_texture(const IRef<Texture> &p_texture) override { record("render_to_texture"); }

	void frame_begin() override { record("frame_begin"); }
	void frame_end() override { record("frame_end"); }
	Color read_pixel(int p_x, int p_y) override { return pixel; }
	bool can_render() override { return true; }
	bool is_idle() override { return false; }
	void render_lock() override {}
	void render_unlock() override {}
	void get_viewport(int &r_x, int &r_y, int &r_width, int &r_height) override;
	void set_viewport(int p_x, int p_y, int p_width, int p_height) override;
	String get_name() override { return "Recording"; }
	SpatialIndexer *get_spatial_indexer() override { return indexer; }
};

#endif
