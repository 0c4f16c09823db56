// Theme volumes under the cell placements, kept between level queries.
#include "game3/turned_themes.h"

#include "collision/convex_polygon_volume.h"

#include <typeinfo>

namespace Zennavold {

namespace {

// Calls p_visit_vertex(vertex) for each vertex, then p_visit_index(index)
// for both ends of each edge, then for each face its index count and its
// indices, in order, while each call answers true; whether all did.
template <class VisitVertex, class VisitIndex>
bool visit_shape(const ConvexPolygonVolume &p_volume, VisitVertex p_visit_vertex, VisitIndex p_visit_index) {
	for (int i = 0; i < p_volume.get_vertex_count(); i++)
		if (!p_visit_vertex(p_volume.get_vertex(i)))
			return false;
	for (int i = 0; i < p_volume.get_edge_count(); i++)
		if (!p_visit_index(p_volume.get_edge_v1(i)) || !p_visit_index(p_volume.get_edge_v2(i)))
			return false;
	for (int i = 0; i < p_volume.get_face_count(); i++) {
		int count = p_volume.get_face_index_count(i);
		if (!p_visit_index(count))
			return false;
		for (int k = 0; k < count; k++)
			if (!p_visit_index(p_volume.get_face_index(i, k)))
				return false;
	}
	return true;
}

} // namespace

bool TurnedThemes::Entry::still_matches() const {
	if (!kept)
		return false;
	const ConvexPolygonVolume &convex = static_cast<const ConvexPolygonVolume &>(*volume.ptr());
	if (size_t(convex.get_vertex_count()) != vertices.size())
		return false;
	size_t vertex = 0, index = 0;
	bool same = visit_shape(
			convex, [&](const Vector3 &p_vertex) { return p_vertex == vertices[vertex++]; },
			[&](int p_index) { return index < indices.size() && p_index == indices[index++]; });
	return same && index == indices.size();
}

void TurnedThemes::Entry::reset(const IRef<Volume> &p_volume) {
	volume = p_volume;
	kept = typeid(*volume.ptr()) == typeid(ConvexPolygonVolume);
	vertices.clear();
	indices.clear();
	if (kept)
		visit_shape(
				static_cast<const ConvexPolygonVolume &>(*volume.ptr()), [this](const Vector3 &p_vertex) { vertices.push_back(p_vertex); return true; },
				[this](int p_index) { indices.push_back(p_index); return true; });
	for (int i = 0; i < 4; i++)
		box_known[i] = block_known[i] = false;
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
