#ifndef TRIANGLE_VOLUME_H
#define TRIANGLE_VOLUME_H

#include "collision/volume.h"

// One triangle treated as a convex volume, so the general separator can
// test a single triangle of a mesh. Its corners are already in world space
// and queries use it at the identity; it has no properties and is never
// stored.
class TriangleVolume : public Volume {
	Face3 triangle; // all corners at the origin until set

public:
	IOBJ_TYPE(TriangleVolume, Volume)

	static IAPIRef create(const String &p_type, const Table<String, Variant> &p_params);

	void set_triangle(const Face3 &p_triangle) { triangle = p_triangle; }
	Face3 get_triangle() const { return triangle; }

	VolumeType get_volume_type() const override { return TRIANGLE; }
	void project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const override { triangle.project_range(p_axis, p_transform, r_min, r_max); }
	// The face on its front side, else an edge almost across the axis, else
	// the furthest corner.
	void get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const override { triangle.get_support(p_axis, p_transform, r_supports, &r_amount, p_max); }
	bool intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const override { return false; }
	Vector3 get_local_inertia(float p_mass) const override { return Vector3(1, 1, 1); }
	// The corners' box; the transform is not applied.
	Rect3 compute_AABB(const Matrix4 &p_transform) const override { return triangle.get_aabb(); }
	Vector3 get_center(const Matrix4 &p_transform) const override;

	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}
};

#endif
