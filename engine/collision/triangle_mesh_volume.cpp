/*
 * Keeps a triangle mesh as shared vertices, triangles and a binary tree of boxes, and answers
 * collision queries from them. Faces arrive through the constructor or set, are arranged by
 * TreeBuilder in working arrays, and are then copied into the volume's own arrays. A query opens
 * an Arrays view, which holds read locks while it lives. Segment and box queries move into the
 * mesh's local space and walk down from root_idx, while projection and support scan the vertices.
 * A root_idx of -1 means there is no tree to query.
 */
#include "collision/triangle_mesh_volume.h"

#include "collision/face_key_sort.h"
#include "types/dvector_lock.h"
#include "types/vector.h"

#include <cstring>

typedef Rect3 AABB; // the name the reports have always given the box

namespace {

float coordinate(const Vector3 &p_v, int p_axis) {
	return p_axis == 0 ? p_v.x : (p_axis == 1 ? p_v.y : p_v.z);
}

// Builds one tree from a face set into exactly sized arrays. Corners are
// shared through a hash on their exact coordinates, which finds the same
// vertex the linear search of the stored format's builder found.
class TreeBuilder {
	// Borrowed: the caller's read lock on the faces must outlast build.
	const Face3 *faces;
	Vector<FaceKey> keys;
	Vector<int> slots; // open addressing over vertex indices; -1 free
	// The slot count less one. The count is a power of two, so masking wraps a probe round the
	// table.
	Uint32 slot_mask = 0;

public:
	// This array and the two below are sized for the worst case; only the first vertex_count,
	// triangle_count and node_count entries are filled.
	Vector<Vector3> vertices;
	int vertex_count = 0;
	Vector<TriangleMeshVolume::Triangle> triangles;
	int triangle_count = 0;
	Vector<TriangleMeshVolume::TreeNode> nodes;
	int node_count = 0;
	bool ready = false; // every array could be sized

private:
	static Uint32 hash(const Vector3 &p_v) {
		float c[3] = { p_v.x + 0.0f, p_v.y + 0.0f, p_v.z + 0.0f }; // -0 hashes as 0, as it compares
		Uint32 bits[3];
		memcpy(bits, c, sizeof(bits));
		return bits[0] * 73856093u ^ bits[1] * 19349663u ^ bits[2] * 83492791u;
	}

	int find_or_add(const Vector3 &p_v) {
		Uint32 slot = hash(p_v) & slot_mask;
		for (; slots[slot] != -1; slot = (slot + 1) & slot_mask)
			if (vertices[slots[slot]] == p_v)
				return slots[slot];
		vertices[vertex_count] = p_v;
		slots[slot] = vertex_count;
		return vertex_count++;
	}

	int make_leaf(int p_face) {
		const Face3 &face = faces[p_face];
		TriangleMeshVolume::Triangle &tr = triangles[triangle_count];
		for (int c = 0; c < 3; c++)
			tr.indices[c] = find_or_add(face.vertex[c]);
		// The normal points to the side from which the corners run clockwise: (0,0,0), (1,0,0),
		// (0,1,0) give (0,0,-1).
		tr.normal = (face.vertex[2] - face.vertex[0]).cross(face.vertex[1] - face.vertex[0]).normalize();
		TriangleMeshVolume::TreeNode &node = nodes[node_count];
		node.triangle = triangle_count++;
		node.aabb = face.get_aabb();
		return node_count++;
	}

	Rect3 box_of(int p_first, int p_count) const {
		// Starts as a box of no size on a real corner, so the origin is not drawn in.
		Rect3 box(faces[keys[p_first].face].vertex[0], Vector3());
		for (int i = p_first; i < p_first + p_count; i++)
			for (int c = 0; c < 3; c++)
				box.expand_to(faces[keys[i].face].vertex[c]);
		return box;
	}

	// X, then Y when longer, then Z when longer than the axis so far.
	static int split_axis(const Rect3 &p_box) {
		// Ties keep the earlier axis: sizes (2,2,2) split on X, (2,2,3) on Z.
		int axis = p_box.size.y > p_box.size.x ? 1 : 0;
		return p_box.size.z > coordinate(p_box.size, axis) ? 2 : axis;
	}

public:
	// The node over keys [p_first, p_first + p_count), children first.
	int build(int p_first, int p_count) {
		// p_count must be at least 1. A range of two or more splits into two halves that are not
		// empty, so the recursion ends in leaves.
		if (p_count == 1)
			return make_leaf(keys[p_first].face);
		Rect3 box = box_of(p_first, p_count);
		int axis = split_axis(box);
		for (int i = p_first; i < p_first + p_count; i++) {
			// The keys are worked out anew at each level, because the children may split on
			// another axis than their parent.
			float key = coordinate(faces[keys[i].face].get_median_point(), axis);
			keys[i].key = key == key ? key : INFINITY; // NaN would break the sort's scans
		}
		// Only the keys move, and only within this node's range; the faces stay put and are
		// reached through keys[i].face.
		sort_face_keys(&keys[p_first], p_count);
		int half = p_count / 2;
		int left = build(p_first, half);
		int right = build(p_first + half, p_count - half);
		// Taken after both children, so the root comes last: 3 faces give leaf 0, leaves 1 and 2
		// under branch 3, and root 4. triangle is not set here; the walks know a branch by its
		// being -1, so TreeNode has to start with that value.
		TriangleMeshVolume::TreeNode &node = nodes[node_count];
		node.left = left;
		node.right = right;
		node.aabb = box;
		return node_count++;
	}

	TreeBuilder(const Face3 *p_faces, int p_count) :
			faces(p_faces) {
		int slot_count = 1;
		// Six slots a face against at most three vertices leave free slots for find_or_add's probe
		// to stop at: 3 faces get 32 slots for at most 9 vertices.
		while (slot_count < p_count * 6 && slot_count < (1 << 30))
			slot_count <<= 1;
		slot_mask = slot_count - 1;
		// A binary tree with n leaves has n - 1 branches, hence 2n - 1 nodes. The first resize
		// that fails leaves ready false, and build must not be called then.
		if (keys.resize(p_count) || slots.resize(slot_count) || vertices.resize(p_count * 3) || triangles.resize(p_count) || nodes.resize(p_count * 2 - 1))
			return; // the pool has reported
		for (int i = 0; i < p_count; i++)
			keys[i].face = i;
		for (int i = 0; i < slot_count; i++)
			slots[i] = -1;
		ready = true;
	}
};

// Copies only the filled part of a working array, so the stored one has no spare entries.
template <class T>
void store(DVector<T> &r_array, const Vector<T> &p_from, int p_count) {
	if (r_array.resize(p_count))
		return;
	DVectorWriteLock<T> lock(r_array);
	for (int i = 0; lock.ptr() && i < p_count; i++)
		lock.ptr()[i] = p_from[i];
}

// Two-sided segment-triangle test; t must exceed 0.00001, so a segment
// starting on the triangle does not hit it.
bool segment_intersects_triangle(const Vector3 *p_corners, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point) {
	Vector3 d = p_to - p_from;
	Vector3 e1 = p_corners[1] - p_corners[0];
	Vector3 e2 = p_corners[2] - p_corners[0];
	// Here u is the weight of e2 and v that of e1. For corners (0,0,0), (1,0,0), (0,1,0) and a
	// segment from (0.25,0.5,1) to (0.25,0.5,-1), det = -2, u = 0.5, v = 0.25 and t = 0.5, so the
	// hit is (0.25,0.5,0).
	Vector3 p = d.cross(e1);
	float det = p.dot(e2);
	// det shrinks with the segment's length, the triangle's area and the angle between them, so a
	// parallel or zero-length segment and a flat triangle end here, before the division.
	if (fabsf(det) < 0.00001)
		return false;
	float inv = 1 / det;
	Vector3 s = p_from - p_corners[0];
	float u = s.dot(p) * inv;
	if (u < 0 || u > 1)
		return false;
	Vector3 q = s.cross(e2);
	float v = d.dot(q) * inv;
	if (v < 0 || u + v > 1)
		return false;
	float t = e1.dot(q) * inv;
	// Written as a negated condition so that a NaN t counts as a miss.
	if (!(t > 0.00001 && t <= 1))
		return false;
	r_point = p_from + d * t;
	return true;
}

} // namespace

// A read-locked view of the mesh for one query; its pointers hold only while it lives. The locks
// must stay declared before the caches, since members are initialised in that order and the caches
// read the locks. A lock without a pointer gives size 0, so the index checks refuse each access.
struct TriangleMeshVolume::Arrays {
	DVectorReadLock<Vector3> vertex_lock;
	DVectorReadLock<Triangle> triangle_lock;
	DVectorReadLock<TreeNode> tree_lock;
	const Vector3 *vertices_cache;
	int vertices_cache_size;
	const Triangle *triangles_cache;
	int triangles_cache_size;
	const TreeNode *aabb_tree_cache;
	int aabb_tree_cache_size;
	bool configured;

	struct SegmentHit {
		float best_distance = 1e20; // squared, from the segment's start
		Vector3 point, normal;
	};

	// The leaf's corners, every index checked.
	bool leaf_face(const TreeNode &node, Face3 &r_face, Vector3 &r_normal) const {
		ERR_FAIL_INDEX_V(node.triangle, triangles_cache_size, false);
		const Triangle &tr = triangles_cache[node.triangle];
		ERR_FAIL_INDEX_V(tr.indices[0], vertices_cache_size, false);
		ERR_FAIL_INDEX_V(tr.indices[1], vertices_cache_size, false);
		ERR_FAIL_INDEX_V(tr.indices[2], vertices_cache_size, false);
		r_face = Face3(vertices_cache[tr.indices[0]], vertices_cache[tr.indices[1]], vertices_cache[tr.indices[2]]);
		r_normal = tr.normal;
		return true;
	}

	// Both children are always visited: the nearer hit may lie in either.
	bool intersect_segment_node(const Vector3 &p_from, const Vector3 &p_to, int p_node, SegmentHit &r_hit) const {
		ERR_FAIL_COND_V(!configured, false);
		ERR_FAIL_INDEX_V(p_node, aabb_tree_cache_size, false);
		const TreeNode &node = aabb_tree_cache[p_node];
		Vector3 clip, clip_normal;
		// The clip point is not used: the box only decides whether this subtree can be skipped.
		if (!node.aabb.intersect_segment(p_from, p_to, clip, clip_normal))
			return false;
		if (node.triangle == -1) {
			// Two separate results, as a single || over both calls would skip the right child
			// after a hit in the left.
			bool left = node.left != -1 && intersect_segment_node(p_from, p_to, node.left, r_hit);
			bool right = node.right != -1 && intersect_segment_node(p_from, p_to, node.right, r_hit);
			return left || right;
		}
		Face3 face;
		Vector3 normal, point;
		if (!leaf_face(node, face, normal) || !segment_intersects_triangle(face.vertex, p_from, p_to, point))
			return false;
		float distance = p_from.squared_distance_to(point);
		// On equal distances the first hit found stays. The return value below says that this
		// triangle was hit, not that it became the nearest.
		if (distance < r_hit.best_distance) {
			r_hit.best_distance = distance;
			r_hit.point = point;
			r_hit.normal = normal;
		}
		return true;
	}

	// p_box is in the mesh's local space, while p_method receives the face and normal placed by
	// p_transform. A leaf is reported when its box meets p_box, so its triangle may still lie
	// clear of it.
	void intersect_aabb_node(const Rect3 &p_box, int p_node, const Matrix4 &p_transform, const Method2<const Face3 &, const Vector3 &> &p_method) const {
		ERR_FAIL_COND(!configured);
		ERR_FAIL_INDEX(p_node, aabb_tree_cache_size);
		const TreeNode &node = aabb_tree_cache[p_node];
		if (!node.aabb.intersects(p_box))
			return;
		if (node.triangle == -1) {
			if (node.left != -1)
				intersect_aabb_node(p_box, node.left, p_transform, p_method);
			if (node.right != -1)
				intersect_aabb_node(p_box, node.right, p_transform, p_method);
			return;
		}
		Face3 face;
		Vector3 normal;
		if (!leaf_face(node, face, normal))
			return;
		for (int c = 0; c < 3; c++)
			p_transform.transform(face.vertex[c]);
		p_transform.transform_no_translation(normal);
		p_method.call(face, normal);
	}

	explicit Arrays(const TriangleMeshVolume &p_mesh) :
			vertex_lock(p_mesh.vertices),
			triangle_lock(p_mesh.triangles),
			tree_lock(p_mesh.aabb_tree),
			vertices_cache(vertex_lock.ptr()),
			vertices_cache_size(vertices_cache ? p_mesh.vertices.size() : 0),
			triangles_cache(triangle_lock.ptr()),
			triangles_cache_size(triangles_cache ? p_mesh.triangles.size() : 0),
			aabb_tree_cache(tree_lock.ptr()),
			aabb_tree_cache_size(aabb_tree_cache ? p_mesh.aabb_tree.size() : 0),
			configured(p_mesh.configured) {}
};

IAPIRef TriangleMeshVolume::create(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(TriangleMeshVolume));
}

TriangleMeshVolume::TriangleMeshVolume(const DVector<Face3> &p_faces) {
	// An empty list skips build_aabb_tree, which would report it as an error; the mesh still
	// counts as configured.
	if (p_faces.size())
		root_idx = build_aabb_tree(p_faces);
	configured = true;
}

// Leaves configured as it was.
void TriangleMeshVolume::clear() {
	vertices.clear();
	triangles.clear();
	aabb_tree.clear();
	root_idx = -1;
}

// Returns the root's index, or -1 when nothing was built. The volume's own arrays are written only
// after the whole tree stands in the builder.
int TriangleMeshVolume::build_aabb_tree(const DVector<Face3> &p_faces) {
	ERR_FAIL_COND_V(p_faces.size()==0, -1);
	DVectorReadLock<Face3> lock(p_faces);
	ERR_FAIL_COND_V(!lock.ptr(), -1);
	TreeBuilder builder(lock.ptr(), p_faces.size());
	if (!builder.ready)
		return -1; // the pool has reported
	int root = builder.build(0, p_faces.size());
	store(vertices, builder.vertices, builder.vertex_count);
	store(triangles, builder.triangles, builder.triangle_count);
	store(aabb_tree, builder.nodes, builder.node_count);
	return root;
}

void TriangleMeshVolume::project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const {
	ERR_FAIL_COND(root_idx==-1);
	ERR_FAIL_COND(!configured);
	Arrays arrays(*this);
	for (int i = 0; i < arrays.vertices_cache_size; i++) {
		// A copy, because transform changes the vector it is given.
		Vector3 v = arrays.vertices_cache[i];
		float d = p_axis.dot(p_transform.transform(v));
		// The first vertex sets both ends, so the caller's starting values don't matter. On an
		// early return they are left untouched.
		if (i == 0 || d < r_min)
			r_min = d;
		if (i == 0 || d > r_max)
			r_max = d;
	}
}

void TriangleMeshVolume::get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const {
	ERR_FAIL_COND(!configured);
	ERR_FAIL_COND(root_idx==-1);
	// r_amount is not written on this or the other early returns, so the caller must set it
	// beforehand.
	if (p_max < 1)
		return; // no room for the point
	Arrays arrays(*this);
	int best = -1;
	float best_d = 0;
	for (int i = 0; i < arrays.vertices_cache_size; i++) {
		Vector3 v = arrays.vertices_cache[i];
		float d = p_axis.dot(p_transform.transform(v));
		// The strict comparison keeps the lowest index among equally far vertices; one point is
		// given even where a whole face is furthest.
		if (best == -1 || d > best_d) {
			best = i;
			best_d = d;
		}
	}
	if (best == -1)
		return;
	r_supports[0] = arrays.vertices_cache[best];
	p_transform.transform(r_supports[0]);
	r_amount = 1;
}

bool TriangleMeshVolume::intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const {
	ERR_FAIL_COND_V(!configured, false);
	ERR_FAIL_COND_V(root_idx==-1, false);
	Vector3 from = p_from;
	Vector3 to = p_to;
	// The segment is brought to the tree rather than the tree to the segment, so stored boxes and
	// triangles are used as they are and only the one hit is transformed back.
	p_transform.inverse_transform(from);
	p_transform.inverse_transform(to);
	Arrays arrays(*this);
	Arrays::SegmentHit hit;
	if (!arrays.intersect_segment_node(from, to, root_idx, hit))
		return false;
	r_point = p_transform.transform(hit.point);
	r_normal = hit.normal;
	p_transform.transform_no_translation(r_normal);
	return true;
}

Vector3 TriangleMeshVolume::get_local_inertia(float p_mass) const {
	ERR_FAIL_COND_V(!configured, Vector3());
	return get_box_inertia(p_mass);
}

Rect3 TriangleMeshVolume::compute_AABB(const Matrix4 &p_transform) const {
	ERR_FAIL_COND_V(!configured, AABB());
	ERR_FAIL_COND_V(aabb_tree.size()==0, AABB());
	Arrays arrays(*this); // get() would refuse inside another query's callback
	ERR_FAIL_INDEX_V(root_idx, arrays.aabb_tree_cache_size, AABB());
	// Only the root's box is transformed, so the cost does not grow with the mesh; under a turn
	// the result can be looser than a box round the turned vertices.
	Rect3 box = arrays.aabb_tree_cache[root_idx].aabb;
	p_transform.transform_aabb(box);
	return box;
}

void TriangleMeshVolume::intersect_AABB_with_faces(const Matrix4 &p_transform, const Rect3 &p_aabb, const Method2<const Face3 &, const Vector3 &> &p_method) const {
	ERR_FAIL_COND(!configured);
	ERR_FAIL_COND(root_idx==-1);
	Rect3 local = p_aabb;
	p_transform.inverse_transform_aabb(local);
	// The temporary view lives to the end of this statement, so the read locks are held during
	// each call of p_method.
	Arrays(*this).intersect_aabb_node(local, root_idx, p_transform, p_method);
}

void TriangleMeshVolume::set(String p_path, const Variant &p_value) {
	if (p_path != "triangles")
		return;
	clear();
	// Nine reals make a face and a remainder is dropped: 20 values give 2 faces. The old mesh is
	// already gone by now, and a value with no whole face leaves the volume configured but without
	// a tree.
	int face_count = p_value.size() / 9;
	DVector<Face3> faces;
	faces.resize(face_count);
	{
		// The inner block releases this write lock before build_aabb_tree takes its read lock on
		// the same array.
		DVectorWriteLock<Face3> lock(faces);
		for (int i = 0; lock.ptr() && i < face_count; i++)
			for (int c = 0; c < 3; c++) {
				// Face 1, corner 2 starts at 9 + 6 = 15 and takes values 15 to 17.
				int at = i * 9 + c * 3;
				lock.ptr()[i].vertex[c] = Vector3(p_value.array_get_real(at), p_value.array_get_real(at + 1), p_value.array_get_real(at + 2));
			}
	}
	root_idx = build_aabb_tree(faces);
	configured = true;
}

Variant TriangleMeshVolume::get(String p_path) const {
	if (p_path != "triangles" || !configured)
		return Variant();
	// Triangles come out in the order the leaves were made, which can differ from the order given
	// to set.
	Arrays arrays(*this);
	Variant values(Variant::REAL_ARRAY, arrays.triangles_cache_size * 9);
	for (int i = 0; i < arrays.triangles_cache_size; i++)
		for (int c = 0; c < 3; c++) {
			int index = arrays.triangles_cache[i].indices[c];
			// A bad index yields a zero corner, so each triangle still fills its nine values and
			// later ones keep their places.
			Vector3 v = index >= 0 && index < arrays.vertices_cache_size ? arrays.vertices_cache[index] : Vector3();
			for (int k = 0; k < 3; k++)
				values.array_set_real(i * 9 + c * 3 + k, coordinate(v, k));
		}
	return values;
}

void TriangleMeshVolume::get_property_list(List<PropertyInfo> *p_list) const {
	ERR_FAIL_COND(!p_list);
	p_list->push_back(PropertyInfo(Variant::REAL_ARRAY, "triangles", PropertyInfo::USAGE_DEFAULT));
}
