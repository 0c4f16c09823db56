#ifndef TRIANGLE_MESH_VOLUME_H
#define TRIANGLE_MESH_VOLUME_H

#include "collision/volume.h"
#include "types/dvector.h"

// The concave volume: a triangle soup (level geometry, imported meshes)
// with a box tree over its triangles. The tree is a flat array in which
// children precede their parent, so the root is the last node; the
// triangles are stored in the order of the tree's leaves, and the distinct
// corners once each. Queries read the arrays through locks held in their
// own frame, so a query may run inside another's callback.
class TriangleMeshVolume : public Volume {
public:
	struct Triangle {
		Vector3 normal; // unit normal of (c2 − c0) × (c1 − c0); unnormalised when 0
		int indices[3] = { 0, 0, 0 }; // into vertices, in the source face's corner order
	};

	struct TreeNode {
		int left = -1; // child nodes; -1 for none
		int right = -1;
		int triangle = -1; // the leaf's triangle; -1 for an inner node
		Rect3 aabb; // local box of every corner below the node
	};

	// A query's locked view of the three arrays.
	struct Arrays;

private:
	DVector<Vector3> vertices;
	DVector<Triangle> triangles;
	DVector<TreeNode> aabb_tree;
	int root_idx = -1; // -1 while there is no tree
	bool configured = false; // true once a triangle set was given

	// The root's index, -1 with a report for an empty set.
	int build_aabb_tree(const DVector<Face3> &p_faces);
	void clear();

public:
	IOBJ_TYPE(TriangleMeshVolume, Volume)

	// An empty volume; the stored "triangles" fill it.
	static IAPIRef create(const String &p_type, const Table<String, Variant> &p_params);

	bool is_concave() const override { return true; }
	VolumeType get_volume_type() const override { return TRIANGLE_MESH; }
	void project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const override;
	// The furthest vertex alone, whatever p_max.
	void get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const override;
	// The hit nearest to p_from; a segment starting on a triangle does not
	// hit it, and both windings hit.
	bool intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const override;
	Vector3 get_local_inertia(float p_mass) const override;
	Rect3 compute_AABB(const Matrix4 &p_transform) const override;
	Vector3 get_center(const Matrix4 &p_transform) const override { return p_transform.get_translation(); }
	// Calls p_method for each triangle whose leaf box overlaps p_aabb, in
	// tree order, with the corners and normal in world space.
	void intersect_AABB_with_faces(const Matrix4 &p_transform, const Rect3 &p_aabb, const Method2<const Face3 &, const Vector3 &> &p_method) const override;

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;

	int get_root_index() const { return root_idx; }
	int get_node_count() const { return aabb_tree.size(); }
	int get_triangle_count() const { return triangles.size(); }
	int get_vertex_count() const { return vertices.size(); }

	TriangleMeshVolume() {}
	explicit TriangleMeshVolume(const DVector<Face3> &p_faces);
};

#endif
