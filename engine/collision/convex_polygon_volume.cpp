/*
 * Keeps the vertex, edge and face arrays of a convex volume and answers collision queries from
 * them: projections, support points, segment hits, boxes. Stored volumes come in through create,
 * which sizes the arrays, and are then filled by path through set and the index and vertex
 * setters. Those setters mark the derived planes and edge directions stale, and queries that need
 * them refresh them first. The support helpers read the caches directly, so get_support has to
 * refresh before it calls them.
 */
#include "collision/convex_polygon_volume.h"

#include "collision/convex_lanes.h"
#include "types/dvector_lock.h"

// Despite its name, "face_indices" holds the number of corners of each face, not vertex indices: a
// box stores 6, 6 times the number 4. The vertex indices themselves arrive later as
// "faces/N/indices".
IAPIRef ConvexPolygonVolume::create(const String &p_type, const Table<String, Variant> &p_params) {
	ERR_FAIL_COND_V(!p_params.has("face_count"), IRef<IAPI>());
	ERR_FAIL_COND_V(!p_params.has("face_indices"), IRef<IAPI>());
	ERR_FAIL_COND_V(!p_params.has("vertex_count"), IRef<IAPI>());
	ERR_FAIL_COND_V(!p_params.has("edge_count"), IRef<IAPI>());
	ERR_FAIL_COND_V(p_params.get("face_indices").get_type()!=Variant::INT_ARRAY, IRef<IAPI>());
	DVector<int> indices = p_params.get("face_indices").get_int_array();
	ERR_FAIL_COND_V(indices.size()==0, IRef<IAPI>());
	int face_count = p_params.get("face_count").get_int();
	// A longer list is accepted, and the entries past face_count are not read.
	ERR_FAIL_COND_V(indices.size()<face_count, IRef<IAPI>());
	IRef<ConvexPolygonVolume> volume = memnew(ConvexPolygonVolume(face_count, indices, p_params.get("edge_count").get_int(), p_params.get("vertex_count").get_int()));
	// The constructor cannot return a failure. When it refuses a count below 3 or an array is not
	// allocated, a null pointer remains, and is_valid finds it.
	if (!volume->is_valid()) {
		ERR_PRINT("Invalid Convex volume");
		return IRef<IAPI>();
	}
	return volume;
}

// Each early return happens before allocate, so a refused volume keeps its null arrays and zero
// counts.
ConvexPolygonVolume::ConvexPolygonVolume(int p_face_count, const DVector<int> &p_face_index_counts, int p_edge_count, int p_vertex_count) {
	ERR_FAIL_COND(p_face_count<3);
	ERR_FAIL_COND(p_edge_count<3);
	ERR_FAIL_COND(p_vertex_count<3);
	ERR_FAIL_COND(p_face_index_counts.size()<p_face_count);
	allocate(p_face_count, p_edge_count, p_vertex_count);
	// Bounded by the member face_count, not the parameter: it is 0 when the face array could not
	// be allocated.
	for (int i = 0; i < face_count; i++) {
		int count = p_face_index_counts[i];
		ERR_CONTINUE(count<0);
		faces[i].indices = memnew_arr(int, count);
		if (!faces[i].indices)
			continue; // none asked for, or the pool has reported
		// Set only once the array exists, so the readers that loop to index_count never follow a
		// null pointer.
		faces[i].index_count = count;
		for (int j = 0; j < count; j++)
			faces[i].indices[j] = 0;
	}
}

ConvexPolygonVolume::~ConvexPolygonVolume() {
	clear();
}

// The index arrays belong to the faces, so they go before the array that holds their pointers.
// Nulling the pointers and zeroing the counts makes a second call harmless, which matters because
// both allocate and the destructor call this.
void ConvexPolygonVolume::clear() {
	for (int i = 0; i < face_count; i++)
		if (faces[i].indices)
			memdelete_arr(faces[i].indices);
	if (faces)
		memdelete_arr(faces);
	if (edges)
		memdelete_arr(edges);
	if (vertices)
		memdelete_arr(vertices);
	faces = nullptr;
	edges = nullptr;
	vertices = nullptr;
	face_count = edge_count = vertex_count = 0;
	face_planes_dirty = edge_normals_dirty = true;
}

// A count whose array the pool refused stays 0, so counts never exceed
// what exists.
void ConvexPolygonVolume::allocate(int p_face_count, int p_edge_count, int p_vertex_count) {
	clear();
	faces = memnew_arr(Face, p_face_count);
	face_count = faces ? p_face_count : 0;
	edges = memnew_arr(Edge, p_edge_count);
	edge_count = edges ? p_edge_count : 0;
	vertices = memnew_arr(Vector3, p_vertex_count);
	vertex_count = vertices ? p_vertex_count : 0;
}

namespace {

// Exact comparison: only a bit-for-bit repeat (up to the sign of the whole
// vector) projects exactly as the earlier axis, mirrored or not.
template <class T, class AxisOf>
bool repeats_earlier_axis(const T *p_items, int p_index, AxisOf p_axis_of) {
	// Compares with all earlier items, so the first of a group of parallel axes stays unmarked and
	// is the one to test. For normals +X, −X, +Y the answers are false, true, false.
	Vector3 axis = p_axis_of(p_items[p_index]);
	for (int i = 0; i < p_index; i++) {
		Vector3 earlier = p_axis_of(p_items[i]);
		if (earlier == axis || earlier == -axis)
			return true;
	}
	return false;
}

} // namespace

// Each face's plane is the mean of its fan triangles' planes; the mean
// normal is deliberately not normalised again.
void ConvexPolygonVolume::update_face_planes() const {
	for (int i = 0; i < face_count; i++)
		faces[i].repeats_axis = false; // a refresh that stops at a bad index leaves every axis tested
	for (int i = 0; i < face_count; i++) {
		// A face with too few corners for a triangle keeps the plane it had; the other faces are
		// still refreshed.
		ERR_CONTINUE(faces[i].index_count<3);
		ERR_FAIL_INDEX(faces[i].indices[0], vertex_count);
		ERR_FAIL_INDEX(faces[i].indices[1], vertex_count);
		const Vector3 &first = vertices[faces[i].indices[0]];
		Vector3 normal_sum;
		float d_sum = 0;
		for (int j = 2; j < faces[i].index_count; j++) {
			ERR_FAIL_INDEX(faces[i].indices[j], vertex_count);
			const Vector3 &prev = vertices[faces[i].indices[j - 1]];
			const Vector3 &cur = vertices[faces[i].indices[j]];
			// With the corners (0, 0, 0), (0, 0, 1), (1, 0, 0) this is (1, 0, 0) × (0, 0, 1) = (0,
			// −1, 0). Swapping the operands would turn the normals inwards and reverse the sides
			// in intersect_segment.
			Vector3 n = (cur - first).cross(prev - first).normalize();
			normal_sum += n;
			d_sum += n.dot(first);
		}
		// A fan about the first corner has two triangles fewer than the face has corners: 2 for a
		// quad, 3 for a pentagon.
		float fans = faces[i].index_count - 2;
		faces[i].plane = Plane(normal_sum / fans, d_sum / fans);
	}
	// Needs a pass of its own, after the planes are final, since it compares normals between
	// faces.
	for (int i = 0; i < face_count; i++)
		faces[i].repeats_axis = repeats_earlier_axis(faces, i, [](const Face &p_face) { return p_face.plane.normal; });
	// Reached only when no index was bad. An early return leaves the flag set, so the next reader
	// tries again. The faces can be written in a const method because constness covers the pointer
	// and not its elements; the flag has to be mutable.
	face_planes_dirty = false;
}

void ConvexPolygonVolume::update_edge_normals() const {
	for (int i = 0; i < edge_count; i++)
		edges[i].repeats_axis = false; // a refresh that stops at a bad index leaves every axis tested
	for (int i = 0; i < edge_count; i++) {
		ERR_FAIL_INDEX(edges[i].indices[0], vertex_count);
		ERR_FAIL_INDEX(edges[i].indices[1], vertex_count);
		edges[i].normal = (vertices[edges[i].indices[0]] - vertices[edges[i].indices[1]]).normalize();
	}
	// Runs after the loop above has renewed the directions it compares.
	for (int i = 0; i < edge_count; i++)
		edges[i].repeats_axis = repeats_earlier_axis(edges, i, [](const Edge &p_edge) { return p_edge.normal; });
	edge_normals_dirty = false;
}

// The two caches go stale separately: a new face index affects planes only, a new edge index
// affects directions only, and a moved vertex affects both.
void ConvexPolygonVolume::update_caches() const {
	if (face_planes_dirty)
		update_face_planes();
	if (edge_normals_dirty)
		update_edge_normals();
}

// If the refresh stops at a bad index, the answer is whatever plane the face last held.
Plane ConvexPolygonVolume::get_face_plane(int p_which) const {
	ERR_FAIL_INDEX_V(p_which, face_count, Plane());
	if (face_planes_dirty)
		update_face_planes();
	return faces[p_which].plane;
}

bool ConvexPolygonVolume::face_repeats_axis(int p_which) const {
	ERR_FAIL_INDEX_V(p_which, face_count, false);
	if (face_planes_dirty)
		update_face_planes();
	return faces[p_which].repeats_axis;
}

bool ConvexPolygonVolume::edge_repeats_axis(int p_which) const {
	ERR_FAIL_INDEX_V(p_which, edge_count, false);
	if (edge_normals_dirty)
		update_edge_normals();
	return edges[p_which].repeats_axis;
}

int ConvexPolygonVolume::get_face_index_count(int p_which) const {
	ERR_FAIL_INDEX_V(p_which, face_count, -1);
	return faces[p_which].index_count;
}

int ConvexPolygonVolume::get_face_index(int p_which, int p_index) const {
	ERR_FAIL_INDEX_V(p_which, face_count, -1);
	ERR_FAIL_INDEX_V(p_index, faces[p_which].index_count, -1);
	return faces[p_which].indices[p_index];
}

void ConvexPolygonVolume::set_face_index(int p_which, int p_index, int p_vertex) {
	ERR_FAIL_INDEX(p_which, face_count);
	ERR_FAIL_INDEX(p_index, faces[p_which].index_count);
	ERR_FAIL_INDEX(p_vertex, vertex_count);
	faces[p_which].indices[p_index] = p_vertex;
	// Edges keep their own vertex indices, so their directions remain valid here.
	face_planes_dirty = true;
	change_count++;
}

int ConvexPolygonVolume::get_edge_v1(int p_which) const {
	ERR_FAIL_INDEX_V(p_which, edge_count, -1);
	return edges[p_which].indices[0];
}

int ConvexPolygonVolume::get_edge_v2(int p_which) const {
	ERR_FAIL_INDEX_V(p_which, edge_count, -1);
	return edges[p_which].indices[1];
}

Vector3 ConvexPolygonVolume::get_edge_normal(int p_which) const {
	ERR_FAIL_INDEX_V(p_which, edge_count, Vector3());
	if (edge_normals_dirty)
		update_edge_normals();
	return edges[p_which].normal;
}

void ConvexPolygonVolume::set_edge_v1(int p_which, int p_vertex) {
	ERR_FAIL_INDEX(p_which, edge_count);
	ERR_FAIL_INDEX(p_vertex, vertex_count);
	edges[p_which].indices[0] = p_vertex;
	// The direction is recomputed below at once, but the flag must still be set: the repeats_axis
	// marks of this edge and of later ones depend on the new direction.
	edge_normals_dirty = true;
	change_count++;
	int other = edges[p_which].indices[1];
	if (other >= 0 && other < vertex_count) // the other end may not be filled in yet
		edges[p_which].normal = (vertices[p_vertex] - vertices[other]).normalize();
}

void ConvexPolygonVolume::set_edge_v2(int p_which, int p_vertex) {
	ERR_FAIL_INDEX(p_which, edge_count);
	ERR_FAIL_INDEX(p_vertex, vertex_count);
	edges[p_which].indices[1] = p_vertex;
	edge_normals_dirty = true;
	change_count++;
	int other = edges[p_which].indices[0];
	// Subtracts the second end from the first, as set_edge_v1 and update_edge_normals do, so the
	// direction does not depend on which end was set last.
	if (other >= 0 && other < vertex_count)
		edges[p_which].normal = (vertices[other] - vertices[p_vertex]).normalize();
}

Vector3 ConvexPolygonVolume::get_vertex(int p_which) const {
	ERR_FAIL_INDEX_V(p_which, vertex_count, Vector3());
	return vertices[p_which];
}

void ConvexPolygonVolume::set_vertex(int p_which, const Vector3 &p_point) {
	ERR_FAIL_INDEX(p_which, vertex_count);
	vertices[p_which] = p_point;
	face_planes_dirty = true;
	edge_normals_dirty = true;
	change_count++;
}

// The first vertex sets both ends of the range, so the caller need not initialise them. Without
// vertices both are left as they were.
void ConvexPolygonVolume::project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const {
	for (int i = 0; i < vertex_count; i++) {
		Vector3 v = vertices[i];
		float d = p_axis.dot(p_transform.transform(v));
		if (i == 0 || d < r_min)
			r_min = d;
		if (i == 0 || d > r_max)
			r_max = d;
	}
}

// The lowest index wins a tie.
int ConvexPolygonVolume::find_support_vertex(const Vector3 &p_local_axis) const {
	// Answers −1 for a volume without vertices. The strict comparison keeps the first of equals:
	// with an axis straight up through a box, the four top corners tie and the lowest index is
	// returned.
	int best = -1;
	float best_d = 0;
	for (int i = 0; i < vertex_count; i++) {
		float d = p_local_axis.dot(vertices[i]);
		if (best == -1 || d > best_d) {
			best = i;
			best_d = d;
		}
	}
	return best;
}

// Checks the vertex indices the edge holds; p_edge itself must already be in range.
bool ConvexPolygonVolume::is_edge_in_range(int p_edge) const {
	const int *ends = edges[p_edge].indices;
	return ends[0] >= 0 && ends[0] < vertex_count && ends[1] >= 0 && ends[1] < vertex_count;
}

bool ConvexPolygonVolume::face_has_vertex(int p_face, int p_vertex) const {
	for (int j = 0; j < faces[p_face].index_count; j++)
		if (faces[p_face].indices[j] == p_vertex)
			return true;
	return false;
}

// The face at the vertex that the axis meets most squarely, within about
// 11°; the later face wins a tie.
int ConvexPolygonVolume::find_support_face(int p_vertex, const Vector3 &p_local_axis) const {
	// The 0.98 limit is a cosine only for an axis of unit length. An axis of length 2 would accept
	// faces up to about 60° away.
	int best = -1;
	float best_d = 0;
	for (int i = 0; i < face_count; i++) {
		float d = p_local_axis.dot(faces[i].plane.normal);
		if (d < 0.98 || !face_has_vertex(i, p_vertex))
			continue;
		if (best == -1 || d >= best_d) {
			best = i;
			best_d = d;
		}
	}
	return best;
}

// The edge at the vertex lying flattest across the axis, within about 1°;
// the later edge wins a tie.
int ConvexPolygonVolume::find_support_edge(int p_vertex, const Vector3 &p_local_axis) const {
	int best = -1;
	float best_d = 0;
	for (int i = 0; i < edge_count; i++) {
		if (edges[i].indices[0] != p_vertex && edges[i].indices[1] != p_vertex)
			continue;
		if (!is_edge_in_range(i))
			continue; // a stored volume may hold any index

		// The absolute value makes the order of the edge's ends irrelevant; an edge exactly across
		// the axis gives 0.
		float d = fabsf(p_local_axis.dot(edges[i].normal));
		if (d > 0.02)
			continue;
		if (best == -1 || d <= best_d) {
			best = i;
			best_d = d;
		}
	}
	return best;
}

void ConvexPolygonVolume::get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const {
	if (p_max < 1)
		return;
	update_caches();
	// Turning the axis into local space once avoids transforming each vertex for the search. Only
	// the chosen points are brought back to world space at the end.
	Vector3 n = p_axis;
	p_transform.inverse_transform_no_translation(n);
	int vert_support_idx = find_support_vertex(n);
	ERR_FAIL_COND(vert_support_idx==-1);
	r_amount = 0;
	// A face is preferred to an edge and an edge to a single vertex. With room for one point both
	// searches are skipped, since an edge writes two entries.
	int face = p_max > 1 ? find_support_face(vert_support_idx, n) : -1;
	int edge = p_max > 1 && face == -1 ? find_support_edge(vert_support_idx, n) : -1;
	if (face != -1) {
		// A face with more corners than p_max gives its first ones in winding order, so an octagon
		// with p_max 4 gives four neighbouring corners.
		int count = MIN(faces[face].index_count, p_max);
		for (int i = 0; i < count; i++) {
			int v = faces[face].indices[i];
			ERR_CONTINUE(v<0 || v>=vertex_count); // a stored volume may hold any index
			r_supports[r_amount++] = vertices[v];
		}
	} else if (edge != -1) {
		r_supports[0] = vertices[edges[edge].indices[0]];
		r_supports[1] = vertices[edges[edge].indices[1]];
		r_amount = 2;
	} else {
		r_supports[0] = vertices[vert_support_idx];
		r_amount = 1;
	}
	for (int i = 0; i < r_amount; i++)
		p_transform.transform(r_supports[i]);
}

// For a box from −1 to 1 and a segment from x = 3 to x = −3, the +X face moves a to x = 1 and
// records its normal, and the −X face moves b to x = −1. The other faces have both ends under
// them, so the hit is at x = 1 with normal +X.
bool ConvexPolygonVolume::intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const {
	update_caches();
	Vector3 a = p_from;
	Vector3 b = p_to;
	r_point = p_from;
	r_normal = Vector3();
	enum Side { ON, OVER, UNDER };
	auto side_of = [](const Plane &p_plane, const Vector3 &p_point) {
		float s = p_plane.distance_to_point(p_point);
		return fabsf(s) <= 0.00001 ? ON : (s > 0 ? OVER : UNDER);
	};
	for (int i = 0; i < face_count; i++) {
		Plane plane = faces[i].plane;
		p_transform.transform(plane);
		Side side_a = side_of(plane, a);
		Side side_b = side_of(plane, b);
		if (side_a == side_b) {
			// Both ends over one plane means the segment misses the volume. Both ends on it also
			// counts as a miss, so a segment running within a face plane reports no hit.
			if (side_a != UNDER)
				return false;
			continue;
		}
		Vector3 point;
		if (plane.get_intersection_with_segment(a, b, &point, 0.00001) == Plane::INTERSECT_NONE)
			continue;
		// The start has been clipped by the earlier planes already, so it moves again only if it
		// is still outside this one. The last plane to move it therefore supplies the hit point
		// and normal.
		if (side_a == OVER) {
			a = point;
			r_point = point;
			r_normal = plane.normal;
		}
		if (side_b == OVER)
			b = point;
	}
	return true;
}

// A moving body's box is asked for twice a step. Rect3::expand_to in
// lanes, rounding for rounding: the first vertex gives a box of no size,
// each next one widens it from pos + size.
Rect3 ConvexPolygonVolume::compute_AABB(const Matrix4 &p_transform) const {
	if (vertex_count == 0)
		return Rect3();
	LanesTransform lanes(p_transform);
	Lanes4 pos = lanes.transform(vertices[0]), size = lanes_splat(0);
	for (int i = 1; i < vertex_count; i++) {
		Lanes4 point = lanes.transform(vertices[i]);
		// The far end has to be taken before pos changes. For x values 1, −2, 3 the box goes from
		// pos 1, size 0 to pos −2, size 3, and then to pos −2, size 5.
		Lanes4 end = pos + size;
		end = end > point ? end : point;
		pos = pos < point ? pos : point;
		size = end - pos;
	}
	return Rect3(Vector3(pos[0], pos[1], pos[2]), Vector3(size[0], size[1], size[2]));
}

Vector3 ConvexPolygonVolume::get_center(const Matrix4 &p_transform) const {
	if (vertex_count == 0)
		return p_transform.get_translation();
	// This is the middle of the local box, not the mean of the vertices: x values 0, 0, 0, 4 give
	// 2, not 1. Working in local space keeps the centre fixed to the body as it turns.
	Rect3 local = compute_AABB(Matrix4());
	Vector3 center = local.pos + local.size / 2;
	return p_transform.transform(center);
}

Variant ConvexPolygonVolume::call(String p_method, const List<Variant> &p_params) {
	if (p_method == "needs_presave")
		return true;
	return Variant();
}

namespace {

Variant int_pair(int p_first, int p_second) {
	Variant v(Variant::INT_ARRAY, 2);
	v.array_set_int(0, p_first);
	v.array_set_int(1, p_second);
	return v;
}

bool starts_with(const String &p_path, const char *p_prefix) {
	// A match further along the path does not count; it has to be at position 0.
	return p_path.find(p_prefix) == 0;
}

} // namespace

Variant ConvexPolygonVolume::get(String p_path) const {
	if (p_path == "face_count")
		return get_face_count();
	if (p_path == "edge_count")
		return get_edge_count();
	if (p_path == "vertex_count")
		return get_vertex_count();
	// Gives the corner counts in the form create expects under the same name.
	if (p_path == "face_indices") {
		Variant counts(Variant::INT_ARRAY, face_count);
		for (int i = 0; i < face_count; i++)
			counts.array_set_int(i, faces[i].index_count);
		return counts;
	}
	// Slice 1 is the element number and slice 2 the part: "faces/3/plane" gives 3 and "plane".
	int index = p_path.get_slice("/", 1).to_int();
	if (starts_with(p_path, "faces/")) {
		ERR_FAIL_INDEX_V(index, get_face_count(), Variant());
		String what = p_path.get_slice("/", 2);
		// The plane can be read but set has no branch for it, as it follows from the vertices and
		// indices.
		if (what == "plane")
			return get_face_plane(index);
		if (what != "indices")
			return Variant();
		Variant list(Variant::INT_ARRAY, faces[index].index_count);
		for (int i = 0; i < faces[index].index_count; i++)
			list.array_set_int(i, faces[index].indices[i]);
		return list;
	}
	if (starts_with(p_path, "edges/")) {
		ERR_FAIL_INDEX_V(index, get_edge_count(), Variant());
		return int_pair(edges[index].indices[0], edges[index].indices[1]);
	}
	if (starts_with(p_path, "verts/")) {
		ERR_FAIL_INDEX_V(index, get_vertex_count(), Variant());
		return vertices[index];
	}
	return Variant();
}

// Fills arrays whose sizes are already fixed; the counts cannot be changed here. As vertex_count
// is known from construction, faces and edges can be set before the vertices have their positions.
void ConvexPolygonVolume::set(String p_path, const Variant &p_value) {
	int index = p_path.get_slice("/", 1).to_int();
	if (starts_with(p_path, "faces/") && p_path.get_slice("/", 2) == "indices") {
		ERR_FAIL_INDEX(index, get_face_count());
		ERR_FAIL_COND(p_value.get_type()!=Variant::INT_ARRAY);
		// The list must match the size given at creation, because index arrays are not resized.
		ERR_FAIL_COND(p_value.size()!=get_face_index_count(index));
		for (int i = 0; i < p_value.size(); i++)
			set_face_index(index, i, p_value.array_get_int(i));
	} else if (starts_with(p_path, "edges/")) {
		ERR_FAIL_INDEX(index, get_edge_count());
		ERR_FAIL_COND(p_value.get_type()!=Variant::INT_ARRAY);
		ERR_FAIL_COND(p_value.size()!=2);
		// The first call may work out a direction from the old second end; the second call
		// replaces it with the right one.
		set_edge_v1(index, p_value.array_get_int(0));
		set_edge_v2(index, p_value.array_get_int(1));
	} else if (starts_with(p_path, "verts")) {
		ERR_FAIL_INDEX(index, get_vertex_count());
		set_vertex(index, p_value.get_vector3());
	}
}

// The paths must match those that get and set parse. The four counts are creation parameters since
// create needs them to size the arrays. For a box this lists 4 counts, 12 face entries, 12 edges
// and 8 vertices, 36 in all.
void ConvexPolygonVolume::get_property_list(List<PropertyInfo> *p_list) const {
	ERR_FAIL_COND(!p_list);
	p_list->push_back(PropertyInfo(Variant::INT, "face_count", PropertyInfo::USAGE_CREATION_PARAM));
	p_list->push_back(PropertyInfo(Variant::INT, "vertex_count", PropertyInfo::USAGE_CREATION_PARAM));
	p_list->push_back(PropertyInfo(Variant::INT, "edge_count", PropertyInfo::USAGE_CREATION_PARAM));
	p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "face_indices", PropertyInfo::USAGE_CREATION_PARAM));
	for (int i = 0; i < face_count; i++) {
		String face = String("faces/") + String::num(i) + "/";
		// Listed for editing only, unlike the indices, because it is derived.
		p_list->push_back(PropertyInfo(Variant::PLANE, face + "plane", PropertyInfo::USAGE_EDITING));
		p_list->push_back(PropertyInfo(Variant::INT_ARRAY, face + "indices", PropertyInfo::USAGE_DEFAULT));
	}
	for (int i = 0; i < edge_count; i++)
		p_list->push_back(PropertyInfo(Variant::INT_ARRAY, String("edges/") + String::num(i), PropertyInfo::USAGE_DEFAULT));
	for (int i = 0; i < vertex_count; i++)
		p_list->push_back(PropertyInfo(Variant::VECTOR3, String("verts/") + String::num(i), PropertyInfo::USAGE_DEFAULT));
}
