#ifndef FACE_SET_H
#define FACE_SET_H

#include "types/dvector.h"
#include "types/math/face3.h"

#include <vector>

// A triangle set as the volume builders take it.
inline DVector<Face3> faces_of(const std::vector<Face3> &p_faces) {
	DVector<Face3> faces;
	for (const Face3 &f : p_faces)
		faces.push_back(f);
	return faces;
}

// A triangle in the plane y = p_y around (p_x, p_z), wound so its normal
// is +y.
inline Face3 flat_triangle(float p_x, float p_y, float p_z, float p_size = 1) {
	return Face3(Vector3(p_x - p_size, p_y, p_z - p_size), Vector3(p_x + p_size, p_y, p_z - p_size), Vector3(p_x, p_y, p_z + p_size));
}

#endif
