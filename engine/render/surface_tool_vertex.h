#ifndef SURFACE_TOOL_VERTEX_H
#define SURFACE_TOOL_VERTEX_H

#include "render/surface.h"
#include "types/math/color.h"
#include "types/math/vector3.h"
#include "types/vector.h"

// One vertex of a SurfaceTool: its position and a copy of every attribute
// current when it was added. Copying copies the three layer vectors
// element by element.
struct SurfaceToolVertex {
	Vector3 vertex; // snapped to 0.0001
	Color color;
	Vector<Vector3> normals;
	Vector<Vector3> uvs;
	Vector<Variant> custom;
	Uint8 weights[Surface::MAX_WEIGHT_BYTES] = {};

	SurfaceToolVertex() {}
	SurfaceToolVertex(const SurfaceToolVertex &p_from) { *this = p_from; }
	SurfaceToolVertex &operator=(const SurfaceToolVertex &p_from);
};

#endif
