// Theme volumes under the cell placements, kept between level queries.
#include "game3/turned_themes.h"

#include "collision/convex_polygon_volume.h"

#include <typeinfo>

namespace Zennavold {

// The copy holds the vertices, then in indices each edge's two ends, then
// each face's index count followed by its indices. Checking reads each part
// in that order and stops at the first difference: it runs once per query.
bool TurnedThemes::Entry::still_matches() const {
	if (!kept)
		return false;
	const ConvexPolygonVolume &convex = static_cast<const ConvexPolygonVolume &>(*volume.ptr());
	if (size_t(convex.get_vertex_count()) != vertices.size() || convex.get_edge_count() != edge_count || convex.get_face_count() != face_count)
		return false;
	for (int i = 0; i < int(vertices.size()); i++)
		if (!(convex.get_vertex(i) == vertices[i]))
			return false;
	const int *index = indices.data();
	for (int i = 0; i < edge_count; i++, index += 2)
		if (convex.get_edge_v1(i) != index[0] || convex.get_edge_v2(i) != index[1])
			return false;
	for (int f = 0; f < face_count; f++) {
		int count = *index++;
		if (convex.get_face_index_count(f) != count)
			return false;
		for (int k = 0; k < count; k++)
			if (convex.get_face_index(f, k) != *index++)
				return false;
	}
	return true;
}

void TurnedThemes::Entry::reset(const IRef<Volume> &p_volume) {
	volume = p_volume;
	kept = typeid(*volume.ptr()) == typeid(ConvexPolygonVolume);
	vertices.clear();
	indices.clear();
	edge_count = face_count = 0;
	if (kept)
		copy_shape(static_cast<const ConvexPolygonVolume &>(*volume.ptr()));
	for (int i = 0; i < 4; i++)
		box_known[i] = block_known[i] = false;
}

void TurnedThemes::Entry::copy_shape(const ConvexPolygonVolume &p_convex) {
	for (int i = 0; i < p_convex.get_vertex_count(); i++)
		vertices.push_back(p_convex.get_vertex(i));
	edge_count = p_convex.get_edge_count();
	for (int i = 0; i < edge_count; i++) {
		indices.push_back(p_convex.get_edge_v1(i));
		indices.push_back(p_convex.get_edge_v2(i));
	}
	face_count = p_convex.get_face_count();
	for (int f = 0; f < face_count; f++) {
		int count = p_convex.get_face_index_count(f);
		indices.push_back(count);
		for (int k = 0; k < count; k++)
			indices.push_back(p_convex.get_face_index(f, k));
	}
}

TurnedThemes::Entry &TurnedThemes::check_entry(int p_theme, const IRef<Volume> &p_volume) {
	if (size_t(p_theme) >= entries.size())
		entries.resize(p_theme + 1);
	Entry &entry = entries[p_theme];
	recent = &entry;
	recent_theme = p_theme;
	if (entry.checked_in == query && entry.volume.ptr() == p_volume.ptr())
		return entry;
	if (entry.volume.ptr() != p_volume.ptr() || !entry.still_matches())
		entry.reset(p_volume);
	entry.checked_in = query;
	return entry;
}

void TurnedThemes::work_out_box(Entry &r_entry, int p_orientation, const Matrix4 &p_placement) {
	r_entry.turned[p_orientation].box = r_entry.volume->compute_AABB(p_placement);
	r_entry.box_known[p_orientation] = true;
}

void TurnedThemes::work_out_block(Entry &r_entry, int p_orientation, const Matrix4 &p_placement) {
	Turned &turned = r_entry.turned[p_orientation];
	turned.is_block = turned.block.describe(*r_entry.volume.ptr(), p_placement);
	r_entry.block_known[p_orientation] = true;
}

} // namespace Zennavold
