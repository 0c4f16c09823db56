#ifndef RENDERER_H
#define RENDERER_H

#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/shader.h"
#include "render/skeleton.h"
#include "render/surface.h"
#include "render/texture.h"
#include "types/math/color.h"
#include "types/math/matrix4.h"
#include "types/math/vector3.h"
#include "types/signals/signal_target.h"
#include "types/string/ustring.h"

class SpatialIndexer;

// The engine's drawing service; one renderer per process, reached through
// its singleton. The platform set-up registers the implementation that
// create() makes. It hands out every render resource (so callers never
// name a driver class), takes the drawing commands of one frame and keeps
// a few default resources, each built on its first request and shared
// until the renderer goes.
class Renderer : public SignalTarget {
public:
	typedef Renderer *(*CreateFunc)();

	enum {
		MATRIX_PROJECTION,
		MATRIX_CAMERA, // camera to world; the renderer inverts it
		MATRIX_WORLD
	};

	// Material "flags/test_z" values.
	enum {
		DEPTH_TEST_NONE,
		DEPTH_TEST_NEVER,
		DEPTH_TEST_LESS,
		DEPTH_TEST_EQUAL,
		DEPTH_TEST_LEQUAL,
		DEPTH_TEST_GREATER,
		DEPTH_TEST_NOTEQUAL,
		DEPTH_TEST_GEQUAL,
		DEPTH_TEST_ALWAYS
	};

	enum {
		CLEAR_COLOR = 1,
		CLEAR_DEPTH = 2,
		CLEAR_COLOR_DEPTH = 3,
		CLEAR_STENCIL = 4
	};

	enum {
		FOG_DISABLED,
		FOG_LINEAR,
		FOG_EXP,
		FOG_EXP2,
		FOG_DEFAULT = FOG_LINEAR
	};

	enum {
		SRC_FOG_COORD,
		SRC_FRAGMENT_DEPTH,
		SRC_FOG_DEFAULT = SRC_FOG_COORD
	};

private:
	static Renderer *singleton;

	// Null until first asked for; released with the renderer.
	IRef<Material> default_material;
	IRef<Material> gui_material;
	IRef<Material> indicator_material;
	IRef<Texture> error_texture;
	IRef<Mesh> test_cube;

protected:
	static CreateFunc create_func;

	// For an implementation that cannot start: it stops being the
	// singleton, and create() deletes it.
	void abandon_start();

public:
	// Null before a renderer is made.
	static Renderer *get_singleton();

	// The new renderer, which becomes the singleton; null, with a report,
	// when one exists already, none is registered or the one made could
	// not start (it is then deleted).
	static Renderer *create();

	virtual IRef<Texture> create_texture() = 0;
	virtual IRef<Material> create_material() = 0;
	virtual IRef<Shader> create_shader() = 0;
	virtual IRef<Light> create_light() = 0;
	virtual IRef<Skeleton> create_skeleton() = 0;
	virtual IRef<Surface> create_surface() = 0;
	virtual IRef<Mesh> create_mesh() = 0;

	virtual void render_set_fog(int p_mode, float p_density, float p_start, float p_end, float p_index, const Color &p_color, int p_coord_src) = 0;
	// Clears the buffers that p_flags (CLEAR_ bits) select.
	virtual void render_clear(Uint32 p_flags, const Color &p_color = Color(0, 0, 0, 255), float p_depth = 1.0) = 0;
	virtual void render_scene_begin() = 0;
	virtual void render_set_matrix(int p_mode, const Matrix4 &p_matrix) = 0;
	virtual Matrix4 render_get_matrix(int p_mode) = 0;
	// The skeleton and the material may be null.
	virtual void render_mesh(const IRef<Mesh> &p_mesh, const IRef<Skeleton> &p_skeleton = IRef<Skeleton>(), const IRef<Material> &p_material = IRef<Material>()) = 0;
	virtual void render_set_lights(const IRef<Light> *p_lights, int p_count) = 0;
	virtual void render_primitive_set_material(const IRef<Material> &p_material) = 0;
	virtual void render_primitive_change_texture(const IRef<Texture> &p_texture) = 0;
	// One point, line, triangle or quad (p_points 1 to 4); every array but
	// p_vertices may be null; p_uvs holds two floats per point.
	virtual void render_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Vector3 *p_tangents, const Color *p_colors, const float *p_uvs) = 0;
	virtual void render_scene_end() = 0;
	// Copies the viewport's pixels into the texture.
	virtual void render_to_texture(const IRef<Texture> &p_texture) = 0;

	// A frame's drawing commands go between these two.
	virtual void frame_begin() = 0;
	virtual void frame_end() = 0;
	// The colour of the pixel at p_x, p_y (from the bottom left) of the
	// frame being drawn, so that what a frame drew can be checked.
	virtual Color read_pixel(int p_x, int p_y) = 0;

	// Whether a frame can be drawn now.
	virtual bool can_render() = 0;
	virtual bool is_idle() = 0;
	virtual void render_lock() = 0;
	virtual void render_unlock() = 0;
	// The window area drawn into, in pixels from the bottom left.
	virtual void get_viewport(int &r_x, int &r_y, int &r_width, int &r_height) = 0;
	virtual void set_viewport(int p_x, int p_y, int p_width, int p_height) = 0;
	virtual String get_name() = 0;

	virtual IRef<Material> get_default_material();
	virtual IRef<Material> get_gui_material();
	virtual IRef<Material> get_indicator_material();
	virtual IRef<Texture> get_error_texture();
	virtual IRef<Mesh> get_test_cube();
	// A new UV sphere of p_lats bands by p_lons segments; null, with a
	// report, for a count below 1.
	virtual IRef<Mesh> make_sphere(int p_lats, int p_lons, float p_radius = 1.0, const Vector3 &p_scale = Vector3(1, 1, 1));

	virtual SpatialIndexer *get_spatial_indexer() = 0;

	Renderer();
	// Clears the singleton.
	virtual ~Renderer();
};

#endif
