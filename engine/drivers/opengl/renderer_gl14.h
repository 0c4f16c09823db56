#ifndef RENDERER_GL14_H
#define RENDERER_GL14_H

#include "drivers/opengl/rasterizer_gl14.h"
#include "render/renderer.h"

class Rasterizer_GL14;

// The OpenGL 1.4 renderer, drawing into the context of the window the
// platform driver opened (it must be current at construction). It is a
// recording front end: the drawing commands append to the render list and
// frame_end hands the list to the rasterizer, which issues the GL calls.
// It makes the driver's resource classes and registers them, by their
// interface names, with the persistence manager. One per process; a
// second one, or one without GL entry points, does not start and
// Renderer::create() deletes it.
//
// rasterizer_active is true only while frame_end replays the list: a
// recording command reached then (from an override the replay calls) is
// refused, so the list being replayed never changes.
class Renderer_GL14 : public Renderer {
	static Renderer_GL14 *singleton;
	static Renderer *create_renderer();

	RenderListGL14 render_list;
	Rasterizer_GL14 *rasterizer = nullptr; // null when the renderer did not start
	bool rasterizer_active = false;
	SpatialIndexer *spatial_indexer = nullptr;

	static void set_gl_defaults();
	static void register_types();

public:
	static Renderer_GL14 *get_singleton() { return singleton; }
	// Registers Renderer_GL14 as what Renderer::create() makes.
	static void make_default();

	IRef<Texture> create_texture() override;
	IRef<Material> create_material() override;
	IRef<Shader> create_shader() override;
	IRef<Light> create_light() override;
	IRef<Skeleton> create_skeleton() override;
	IRef<Surface> create_surface() override;
	IRef<Mesh> create_mesh() override;

	// Accepted also while the list is replayed.
	void render_set_fog(int p_mode, float p_density, float p_start, float p_end, float p_index, const Color &p_color, int p_coord_src) override;
	void render_clear(Uint32 p_flags, const Color &p_color, float p_depth) override;
	void render_scene_begin() override;
	void render_set_matrix(int p_mode, const Matrix4 &p_matrix) override;
	// What was recorded in this frame; the identity while replaying.
	Matrix4 render_get_matrix(int p_mode) override;
	// A null mesh, or one of another class, is reported and not recorded.
	void render_mesh(const IRef<Mesh> &p_mesh, const IRef<Skeleton> &p_skeleton, const IRef<Material> &p_material) override;
	void render_set_lights(const IRef<Light> *p_lights, int p_count) override;
	void render_primitive_set_material(const IRef<Material> &p_material) override;
	void render_primitive_change_texture(const IRef<Texture> &p_texture) override;
	// The tangents are not used.
	void render_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Vector3 *p_tangents, const Color *p_colors, const float *p_uvs) override;
	void render_scene_end() override;
	void render_to_texture(const IRef<Texture> &p_texture) override;

	// Empties the list (releasing what the last frame held), resets the
	// current colour to white and turns fog off.
	void frame_begin() override;
	// Replays the list; an empty list makes no GL call. The list stays
	// until the next frame_begin.
	void frame_end() override;
	// Reads the back buffer, where the frame is drawn before the swap.
	Color read_pixel(int p_x, int p_y) override;

	// Always true: the window's context is there as long as the renderer.
	bool can_render() override { return true; }
	bool is_idle() override { return false; }
	// No lock: everything runs on the thread that owns the context.
	void render_lock() override {}
	void render_unlock() override {}
	void get_viewport(int &r_x, int &r_y, int &r_width, int &r_height) override;
	void set_viewport(int p_x, int p_y, int p_width, int p_height) override;
	String get_name() override { return "OpenGL"; }
	SpatialIndexer *get_spatial_indexer() override { return spatial_indexer; }

	Renderer_GL14();
	~Renderer_GL14();
};

#endif
