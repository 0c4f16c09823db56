// one vertex of a surface tool
#include "render/surface_tool_vertex.h"

#include <cstring>

namespace {

// Assigns one vertex to another, for the copy constructor too: each layer vector first takes the
// source's length, so a shorter or empty source drops the target's surplus entries.
template <class T>
void copy_vector(Vector<T> &r_to, const Vector<T> &p_from) {
	r_to.resize(p_from.size());
	for (int i = 0; i < p_from.size(); i++)
		r_to[i] = p_from[i];
}

} // namespace

SurfaceToolVertex &SurfaceToolVertex::operator=(const SurfaceToolVertex &p_from) {
	vertex = p_from.vertex;
	color = p_from.color;
	copy_vector(normals, p_from.normals);
	copy_vector(uvs, p_from.uvs);
	copy_vector(custom, p_from.custom);
	memcpy(weights, p_from.weights, sizeof(weights));
	return *this;
}
