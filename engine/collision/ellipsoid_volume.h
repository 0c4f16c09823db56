#ifndef ELLIPSOID_VOLUME_H
#define ELLIPSOID_VOLUME_H

#include "collision/volume.h"

// An ellipsoid whose semi-axes lie along the local X, Y and Z axes. Its
// support point is the surface point in the query direction, not the exact
// extreme point.
class EllipsoidVolume : public Volume {
	Vector3 radius; // the three semi-axes

public:
	IOBJ_TYPE(EllipsoidVolume, Volume)

	// An ellipsoid from "radius" (VECTOR3 of positive, finite semi-axes).
	static IAPIRef create(const String &p_type, const Table<String, Variant> &p_params);

	const Vector3 &get_radius() const { return radius; }

	VolumeType get_volume_type() const override { return ELLIPSOID; }
	void project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const override;
	void get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const override;
	bool intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const override;
	Vector3 get_local_inertia(float p_mass) const override;
	Rect3 compute_AABB(const Matrix4 &p_transform) const override;
	Vector3 get_center(const Matrix4 &p_transform) const override { return p_transform.get_translation(); }

	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;

	EllipsoidVolume() :
			radius(1, 1, 1) {}
	explicit EllipsoidVolume(const Vector3 &p_radius) :
			radius(p_radius) {}
};

#endif
