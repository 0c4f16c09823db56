#ifndef MESH_H
#define MESH_H

#include "render/surface.h"
#include "types/dvector.h"
#include "types/math/face3.h"
#include "types/math/rect3.h"

// An ordered list of surfaces drawn together. The interface adds the box
// and the triangle soup of all its surfaces; slots left empty by
// set_surface_count() are skipped by both. Meshes are made by the renderer.
class Mesh : public IAPI {
public:
	IOBJ_TYPE(Mesh, IAPI)

	virtual void set_surface_count(int p_count) = 0;
	virtual int get_surface_count() const = 0;
	virtual void add_surface(const IRef<Surface> &p_surface) = 0;
	virtual void set_surface(int p_index, const IRef<Surface> &p_surface) = 0;
	virtual IRef<Surface> get_surface(int p_index) const = 0;
	// The smallest box holding every surface's box; all zero without one.
	virtual Rect3 get_AABB() const;

	// Every triangle of the PRIMITIVE_TRIANGLES surfaces, in slot order.
	DVector<Face3> get_faces() const;
};

#endif
