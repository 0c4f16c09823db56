// Theme volumes under the cell placements, kept between level queries.
#include "game3/turned_themes.h"

#include "collision/convex_polygon_volume.h"

#include <typeinfo>

namespace Zennavold {

namespace {

// Calls p_visit(vertex) for each vertex, then p_visit_end(end) for both
// ends of each edge, in order.
template <class VisitVertex, class VisitEnd>
void visit_shape(const ConvexPolygonVolume &p_volume, VisitVertex p_visit_vertex, VisitEnd p_visit_end) {
	for (int i = 0; i < p_volume.get_vertex_count(); i++)
		p_visit_vertex(p_volume.get_vertex(i));
	for (int i = 0; i < p_volume.get_edge_count(); i++) {
		p_visit_end(p_volume.get_edge_v1(i));
		p_visit_end(p_volume.get_edge_v2(i));
	}
}

} // namespace

bool TurnedThemes::Entry::still_matches() const {
	if (!kept)
		return false;
	const ConvexPolygonVolume &convex = static_cast<const ConvexPolygonVolume &>(*volume.ptr());
	if (size_t(convex.get_vertex_count()) != vertices.size() || size_t(convex.get_edge_count()) * 2 != edge_ends.size())
		return false;
	size_t vertex = 0, end = 0;
	bool same = true;
	visit_shape(
			convex, [&](const Vector3 &p_vertex) { same = same && p_vertex == vertices[vertex++]; },
			[&](int p_end) { same = same && p_end == edge_ends[end++]; });
	return same;
}

void TurnedThemes::Entry::reset(const IRef<Volume> &p_volume) {
	volume = p_volume;
	kept = typeid(*volume.ptr()) == typeid(ConvexPolygonVolume);
	vertices.clear();
	edge_ends.clear();
	if (kept)
		visit_shape(
				static_cast<const ConvexPolygonVolume &>(*volume.ptr()), [this](const Vector3 &p_vertex) { vertices.push_back(p_vertex); },
				[this](int p_end) { edge_ends.push_back(p_end); });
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
