#ifndef CONVEX_POLYGON_VOLUME_H
#define CONVEX_POLYGON_VOLUME_H

#include "collision/volume.h"
#include "types/dvector.h"
#include "types/math/plane.h"
#include "types/vector.h"

// A convex polyhedron held as vertices, edges and faces; boxes, prisms,
// hulls and imported convex meshes are all of this kind. Faces wind
// clockwise seen from outside, so the plane normal of corners a, b, c has
// the direction of (c − a) × (b − a) and points out of the volume.
// The three arrays come from the static pool and are either absent (null,
// count 0) or hold exactly their count of elements. Indices are not checked
// when they are stored in bulk; every reader checks them. Face planes and
// edge normals are caches that the vertex and index setters mark stale and
// the readers that need them refresh. The change count moves with every
// change of the arrays, so a user that worked something out from them
// knows by one comparison whether it still holds.
class ConvexPolygonVolume : public Volume {
public:
	struct Face {
		int *indices = nullptr; // owned; null when index_count is 0
		int index_count = 0;
		Plane plane; // cache: derived from the vertices
		bool repeats_axis = false; // cache: the normal is an earlier face's, or its negation
	};

	struct Edge {
		int indices[2] = { 0, 0 }; // first end, second end
		Vector3 normal; // cache: unit direction from the second end to the first
		bool repeats_axis = false; // cache: the normal is an earlier edge's, or its negation
	};

	// The most planes build_from_planes takes and the most distinct points
	// the hull takes: their loops grow with the cube and the fourth power of
	// these, and the caps keep one build near a second.
	enum {
		MAX_BUILD_PLANES = 256,
		MAX_HULL_POINTS = 128,
	};

private:
	Face *faces = nullptr;
	int face_count = 0;
	Edge *edges = nullptr;
	int edge_count = 0;
	Vector3 *vertices = nullptr;
	int vertex_count = 0;
	mutable bool face_planes_dirty = true;
	mutable bool edge_normals_dirty = true;
	Uint64 change_count = 0; // moved by every setter (the builders run only while constructing)

	void clear();
	// Arrays of these sizes; the face index arrays are sized by the caller.
	void allocate(int p_face_count, int p_edge_count, int p_vertex_count);
	void update_face_planes() const;
	void update_edge_normals() const;
	void update_caches() const;
	int find_support_vertex(const Vector3 &p_local_axis) const;
	int find_support_face(int p_vertex, const Vector3 &p_local_axis) const;
	int find_support_edge(int p_vertex, const Vector3 &p_local_axis) const;
	bool face_has_vertex(int p_face, int p_vertex) const;
	bool is_edge_in_range(int p_edge) const;

	// The builders; each starts from an empty volume and leaves it empty
	// (with a report) when the input bounds no polyhedron.
	void build_from_planes(const Plane *p_planes, int p_count);
	void build_hull_from_faces(const DVector<Face3> &p_faces);
	void build_from_closed_faces(const DVector<Face3> &p_faces);
	void build_edges(const Plane *p_face_planes, int p_face_plane_count);
	void collect_face_vertices(const Plane &p_plane, Vector<int> &r_indices) const;
	void sort_clockwise(const Vector3 &p_normal, Vector<int> &r_indices) const;
	void store_face_indices(int p_face, const Vector<int> &p_indices);

	static DVector<Face3> snapped(const DVector<Face3> &p_faces);

public:
	IOBJ_TYPE(ConvexPolygonVolume, Volume)

	// The persistence registry's creator: empty arrays of the stored counts
	// ("face_count", "face_indices", "vertex_count", "edge_count") for the
	// stored properties to fill; null with a report on a missing or
	// mistyped count.
	static IAPIRef create(const String &p_type, const Table<String, Variant> &p_params);

	// Triangle-set tests run before building from faces.
	static bool is_geometry_convex(const DVector<Face3> &p_faces);
	static bool is_geometry_closed(const DVector<Face3> &p_faces);

	int get_face_count() const { return face_count; }
	Plane get_face_plane(int p_which) const;
	int get_face_index_count(int p_which) const;
	int get_face_index(int p_which, int p_index) const;
	void set_face_index(int p_which, int p_index, int p_vertex);

	// Whether the face's normal (the edge's direction) equals an earlier
	// face's (edge's), or exactly its negation. Along a repeated axis every
	// projection mirrors one already made, so an axis search skips it: a
	// box has three face axes and three edge directions, not six and twelve.
	bool face_repeats_axis(int p_which) const;
	bool edge_repeats_axis(int p_which) const;

	int get_edge_count() const { return edge_count; }
	int get_edge_v1(int p_which) const;
	int get_edge_v2(int p_which) const;
	Vector3 get_edge_normal(int p_which) const;
	void set_edge_v1(int p_which, int p_vertex);
	void set_edge_v2(int p_which, int p_vertex);

	int get_vertex_count() const { return vertex_count; }
	Vector3 get_vertex(int p_which) const;
	// All get_vertex_count() of them; null when there are none.
	const Vector3 *get_vertices() const { return vertices; }
	void set_vertex(int p_which, const Vector3 &p_point);

	bool is_valid() const { return faces && edges && vertices; }
	// Differs from an earlier answer once the vertices, edges or faces have
	// been set since, whichever way (also through set() and from scripts).
	Uint64 get_change_count() const { return change_count; }

	VolumeType get_volume_type() const override { return CONVEX_POLYGON; }
	void project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const override;
	// One vertex, the two ends of an edge, or a face's corners, chosen by
	// how squarely the axis meets the face or edge at the furthest vertex.
	void get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const override;
	// Clips the segment by every face plane; a segment starting inside
	// answers its start and a zero normal.
	bool intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const override;
	Vector3 get_local_inertia(float p_mass) const override { return get_box_inertia(p_mass); }
	Rect3 compute_AABB(const Matrix4 &p_transform) const override;
	Vector3 get_center(const Matrix4 &p_transform) const override;

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	Variant call(String p_method, const List<Variant> &p_params) override;

	ConvexPolygonVolume() {}
	// Zeroed arrays of these sizes; each count must be at least 3.
	ConvexPolygonVolume(int p_face_count, const DVector<int> &p_face_index_counts, int p_edge_count, int p_vertex_count);
	// The polyhedron of a closed convex set, else the hull of the points;
	// corners are first snapped to a 0.0001 grid.
	explicit ConvexPolygonVolume(const DVector<Face3> &p_faces);
	ConvexPolygonVolume(const Plane *p_planes, int p_plane_count);
	// A box; extents.x is the half size along local Y and extents.y along
	// local X (the order stored volumes were made with), extents.z along Z.
	explicit ConvexPolygonVolume(const Vector3 &p_extents);
	// A prism of p_sides faces around local Y, circumscribed about the
	// circle of p_radius, its caps at ±p_cap_distance.
	ConvexPolygonVolume(int p_sides, float p_radius, float p_cap_distance);
	~ConvexPolygonVolume();
	ConvexPolygonVolume(const ConvexPolygonVolume &) = delete;
	ConvexPolygonVolume &operator=(const ConvexPolygonVolume &) = delete;
};

#endif
