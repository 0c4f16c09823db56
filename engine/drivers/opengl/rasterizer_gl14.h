#ifndef RASTERIZER_GL14_H
#define RASTERIZER_GL14_H

#include "drivers/opengl/gl_state_cache.h"
#include "drivers/opengl/light_gl.h"
#include "drivers/opengl/material_gl.h"
#include "drivers/opengl/skeleton_gl.h"
#include "drivers/opengl/surface_gl14.h"
#include "drivers/opengl/texture_gl.h"
#include "render/templates/render_list.h"

typedef RenderList<Light_GL, Texture_GL, Surface_GL14, Skeleton_GL, Material_GL, 8, 1> RenderListGL14;

// Replays a recorded render list into OpenGL 1.4 fixed function, through
// the GL seam. It keeps its own projection, world and view (the inverse
// camera) so every draw can rebuild the model-view matrix, and assigns the
// engine's lights to the eight GL light units, keeping a unit for a light
// that stays on from one light list to the next.
//
// Primitives of one state that follow each other in the list are drawn
// inside one glBegin/glEnd, and a material already in place is not set
// again for them. A long run is handed to GL PRIMITIVES_PER_FLUSH at a
// time with a glFlush between the pieces: a binning rasterizer (Mesa's
// software one) keeps the triangles of a whole frame and reads them back
// tile by tile, and a depth-sorted run scatters consecutive triangles over
// the screen, so each one read is a cache miss unless its piece is
// rasterised while it is still fresh.
//
// State that changes between most draws (capabilities, depth mask, matrix
// mode, client arrays, buffer bindings) goes through a GLStateCache, so a
// batch sends only what differs from the one before; the replay starts
// from nothing known and leaves client arrays off and no buffer bound.
//
// Invariants: gl_lights[j] is the light GL unit j is programmed with, null
// when the unit is off; batch[0 .. batch_size-1] are the surface elements
// drawn together, valid only while one batch is drawn; skin_buffer holds
// SKIN_BUFFER_SIZE positions for the whole life of the rasterizer.
class Rasterizer_GL14 {
public:
	enum {
		MAX_GL_LIGHTS = 8,
		MAX_BATCH = 64,
		SKIN_BUFFER_SIZE = 4096,
		MAX_MATERIAL_PASSES = 16, // caps a next_pass chain that loops
		PRIMITIVES_PER_FLUSH = 512
	};

private:
	typedef RenderListGL14::SurfaceElement SurfaceElement;
	typedef RenderListGL14::PrimitiveElement PrimitiveElement;
	typedef RenderListGL14::Visual Visual;

	// Stamps light lists; a light whose light_stamp equals it is in the
	// list being set up.
	static int light_binding_counter;

	const SurfaceElement *batch[MAX_BATCH];
	int batch_size = 0;
	Vector3 *skin_buffer = nullptr;
	Matrix4 projection;
	Matrix4 world;
	Matrix4 view;
	IRef<Light_GL> gl_lights[MAX_GL_LIGHTS];
	// The material set_material last put in place in this replay; null
	// before the first.
	const Material_GL *applied_material = nullptr;
	// Something has set the current colour since set_material last did.
	bool current_color_changed = false;
	// Every change of the state it tracks goes through it.
	GLStateCache state;
	// The renderer's default material, fetched by the first surface of a
	// replay that has none and held until the replay ends, so that a
	// replacement made meanwhile cannot free it under the draw; null outside
	// a replay.
	IRef<Material_GL> default_material;

	void clear(const RenderListGL14::Clear *p_clear);
	void set_matrix(const RenderListGL14::SetMatrix *p_set_matrix);
	void load_modelview(const float *p_world);
	void set_fog(const RenderListGL14::SetFog *p_fog);
	void set_texture(const Texture_GL *p_texture);
	void set_blending(bool p_alpha);
	void set_material_colors(const Material_GL *p_material);
	void set_material_flags(const Material_GL *p_material);
	void set_material(const Material_GL *p_material);
	void use_material(const Material_GL *p_material);
	void use_surface_material(const Material_GL *p_material);
	void setup_lights(Light_GL *const *p_lights, int p_count);
	void program_light(int p_idx);
	static bool same_lights(const Visual *p_a, const Visual *p_b);

	// Primitives: the run at p_index of the same state, drawn inside one
	// glBegin/glEnd; returns the index of the run's last element.
	int replay_primitives(const RenderListGL14 &p_list, int p_index);
	static bool joins_primitives(const PrimitiveElement *p_first, const RenderListGL14::Element *p_next);
	void set_primitive_state(const PrimitiveElement *p_element);
	void copy_screen_to_texture(Texture_GL *t);

	// Surfaces: form a batch at p_index and draw it; returns the index of
	// the batch's last element.
	int replay_surfaces(const RenderListGL14 &p_list, int p_index);
	static bool joins_batch(const SurfaceElement *p_first, const RenderListGL14::Element *p_next);
	Material_GL *get_default_material();
	void draw_batch();
	bool point_arrays(Surface_GL14 *surf, const Uint8 *p_base, const Uint8 *&r_weights, bool &r_indexed);
	void skin(Surface_GL14 *surf, const Skeleton_GL *p_skeleton, const Uint8 *p_base, const Uint8 *p_weights);
	void draw_passes(Surface_GL14 *surf, Material_GL *material, bool p_indexed, const Uint8 *p_indices);
	void draw_pass(Surface_GL14 *surf, const Material_GL *p_material, bool p_indexed, const Uint8 *p_indices);

public:
	// Executes every element of p_list in order.
	virtual void replay(const RenderListGL14 &p_list);

	Rasterizer_GL14();
	virtual ~Rasterizer_GL14();
	Rasterizer_GL14(const Rasterizer_GL14 &) = delete;
	Rasterizer_GL14 &operator=(const Rasterizer_GL14 &) = delete;
};

#endif
