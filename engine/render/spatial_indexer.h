#ifndef SPATIAL_INDEXER_H
#define SPATIAL_INDEXER_H

#include "types/dvector.h"
#include "types/iapi/iref.h"
#include "types/math/matrix4.h"
#include "types/math/plane.h"
#include "types/math/rect3.h"
#include "types/signals/signal_target.h"
#include "types/signals/signals.h"

class IAPI;

// What every callback of one render is handed.
struct SpatialRenderData {
	DVector<Plane> frustum_planes; // the culling planes of the current camera
	Matrix4 inv_camera_matrix;
};

// One object filed in a spatial index: its world box and the callbacks the
// index calls when the box is in view. Made and destroyed by the index.
class SpatialObject {
public:
	// Called once per render in which the object passes culling, before any drawing.
	virtual void set_visible_callback(const Method1<const SpatialRenderData &> &p_callback) = 0;
	// Called once per render to draw the object, after its lights are set.
	virtual void set_draw_callback(const Method1<const SpatialRenderData &> &p_callback) = 0;
	// An empty box (any size <= 0) takes the object out of culling.
	virtual void set_AABB(const Rect3 &p_aabb) = 0;
	// Kept weakly.
	virtual void set_owner(IRef<IAPI> &p_owner) = 0;
	virtual ~SpatialObject() {}
};

// Stand-in: the renderer's spatial index of drawable objects, which replaces
// this class. So far what cameras and drawn nodes ask of it.
class SpatialIndexer : public SignalTarget {
public:
	// Emitted once per render between scene begin and the first draw
	// callback, for things drawn outside the index.
	Signal<Method> render_scene_signal;

	// A new object held by the index, owned by the caller until it is
	// handed back to remove_spatial_object; null when none can be made.
	virtual SpatialObject *create_spatial_object() = 0;
	// Takes the object out of the index and destroys it.
	virtual void remove_spatial_object(SpatialObject *p_object) = 0;
	// Draws the objects inside the view of the renderer's current camera
	// and projection matrices.
	virtual void render() = 0;

	virtual ~SpatialIndexer() {}
};

#endif
