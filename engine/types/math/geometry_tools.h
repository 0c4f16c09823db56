#ifndef GEOMETRY_TOOLS_H
#define GEOMETRY_TOOLS_H

#include "types/dvector.h"
#include "types/math/face3.h"

// Triangle-soup utilities for mesh and room nodes.
class Geometry {
public:
	// Splits the triangles into groups joined through shared, consistently
	// wound edges. Only triangles linked on all three edges are kept. An
	// edge shared by more than two triangles fails the whole call (empty
	// result).
	static DVector<DVector<Face3> > group_faces(const DVector<Face3> &p_faces);
	// A closed shell around the triangles: they are voxelised on a coarse
	// grid (at most 50 cells per axis), the outside is flooded from the
	// grid's border, and the boundary between outside and the rest is
	// returned as squares of two triangles each.
	static DVector<Face3> wrap_faces(const DVector<Face3> &p_faces);
};

#endif
