#ifndef SPATIAL_INDEXER_H
#define SPATIAL_INDEXER_H

#include "render/light.h"
#include "types/dvector.h"
#include "types/list.h"
#include "types/math/color.h"
#include "types/math/convex_group.h"
#include "types/math/matrix4.h"
#include "types/math/plane.h"
#include "types/math/rect3.h"
#include "types/signals/method.h"
#include "types/signals/signal_target.h"
#include "types/signals/signals.h"
#include "types/script_detach.h"

// What every callback of one render gets: the culling planes of the
// current camera and the inverse of the renderer's camera matrix.
struct SpatialRenderData {
	ConvexGroup frustum_planes;
	Matrix4 inv_camera_matrix;
};

// A drawable object's entry in the spatial index: its world box and the
// callbacks the indexer calls when a camera sees it. Its owner (a scene
// node) keeps the box current and hands the object back to
// remove_spatial_object before the indexer goes.
class SpatialObject {
public:
	// Called once per render in which the object passes culling, before
	// any drawing; the place to add lights.
	virtual void set_visible_callback(const Method1<const SpatialRenderData &> &p_method) = 0;
	// Called once per render to draw the object, after its lights are set.
	virtual void set_draw_callback(const Method1<const SpatialRenderData &> &p_method) = 0;
	// An empty box (any size <= 0) takes the object out of culling.
	virtual void set_AABB(const Rect3 &p_aabb) = 0;
	// Remembered weakly; reported by get_objects_in_segment.
	virtual void set_owner(IAPI *p_owner) = 0;
	// A script still holding the object gets "invalid 'self'" from then on.
	virtual ~SpatialObject() { script_detach(this); }
};

// Decides, each time a camera renders, which objects are in view, which
// lights affect each, and drives the renderer for them.
class SpatialIndexer : public SignalTarget {
public:
	// Emitted once per render between scene begin and the first draw
	// callback, for things drawn outside the index.
	Signal<Method> render_scene_signal;

	// The new object belongs to the caller until passed back to
	// remove_spatial_object, which destroys it.
	virtual SpatialObject *create_spatial_object() = 0;
	virtual void remove_spatial_object(SpatialObject *p_object) = 0;
	// Draws the objects inside the view of the renderer's current camera
	// and projection matrices.
	virtual void render() = 0;
	// A light for the objects its range reaches, in the render under way.
	virtual void add_light(const IRef<Light> &p_light) = 0;
	virtual void add_global_light(const IRef<Light> &p_light) = 0;
	virtual void remove_global_light(const IRef<Light> &p_light) = 0;
	virtual void set_fog(int p_mode, float p_density, float p_start, float p_end, float p_index, const Color &p_color, int p_coord_src) = 0;
	// Appends the owners of the objects whose box the segment crosses.
	virtual void get_objects_in_segment(const Vector3 &p_from, const Vector3 &p_to, List<IAPIRef> *p_objects) = 0;
	virtual ~SpatialIndexer() {}
};

#endif
