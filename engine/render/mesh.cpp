/*
 * Derives a mesh's box and triangle list from its surfaces on demand; nothing is cached, so each
 * call walks the slots again.
 */
#include "render/mesh.h"

#include "types/dvector_lock.h"

Rect3 Mesh::get_AABB() const {
	Rect3 box;
	bool first = true;
	for (int i = 0; i < get_surface_count(); i++) {
		IRef<Surface> surface = get_surface(i);
		if (surface.is_null())
			continue; // an empty slot adds nothing
		// The first box is copied, since merging it into the zeroed one would pull in the origin:
		// a span of 5 to 6 would become 0 to 6.
		if (first)
			box = surface->get_AABB();
		else
			box.merge_with(surface->get_AABB());
		first = false;
	}
	return box;
}

namespace {

// Appends the triangles of one triangle-list surface; a trailing group of
// fewer than three corners is dropped.
void append_faces(const IRef<Surface> &p_surface, DVector<Face3> &r_faces) {
	bool indexed = p_surface->get_format() & Surface::FORMAT_ARRAY_INDEX;
	int corners = indexed ? p_surface->get_index_array_len() : p_surface->get_array_len();
	Variant vertices = p_surface->get_array(Surface::ARRAY_VERTEX);
	Variant indices = indexed ? p_surface->get_array(Surface::ARRAY_INDEX) : Variant();
	Face3 face;
	for (int j = 0; j < corners; j++) {
		int v = indexed ? indices.array_get_int(j) : j;
		// Positions lie flat, three reals per vertex, so vertex 2 is read from entries 6, 7 and 8.
		face.vertex[j % 3] = Vector3(vertices.array_get_real(v * 3), vertices.array_get_real(v * 3 + 1), vertices.array_get_real(v * 3 + 2));
		if (j % 3 == 2)
			r_faces.push_back(face);
	}
}

} // namespace

DVector<Face3> Mesh::get_faces() const {
	DVector<Face3> faces;
	for (int i = 0; i < get_surface_count(); i++) {
		IRef<Surface> surface = get_surface(i);
		// Strips, fans and loops are left out because append_faces() takes corners in separate
		// threes.
		if (!surface.is_null() && surface->get_primitive_type() == Surface::PRIMITIVE_TRIANGLES)
			append_faces(surface, faces);
	}
	return faces;
}
