#ifndef PILL_VOLUME_H
#define PILL_VOLUME_H

#include "collision/volume.h"

// A capsule standing on its local Y axis: a cylinder of the given height
// capped by two half balls, whose centres lie at ±height/2.
class PillVolume : public Volume {
	float height; // the cylindrical part only; total length height + 2·radius
	float radius;

	// The segment as a ray: origin, unit direction and length.
	struct Ray {
		Vector3 origin;
		Vector3 dir;
		float length;
	};

	bool intersect_cap(const Matrix4 &p_transform, float p_end, bool p_inside, const Ray &p_ray, Vector3 &r_point, Vector3 &r_normal) const;

public:
	IOBJ_TYPE(PillVolume, Volume)

	// A pill from "radius" and "height" (REAL); refuses a radius that is not
	// positive and a height that is negative, and non-finite values.
	static IAPIRef create(const String &p_type, const Table<String, Variant> &p_params);

	float get_height() const { return height; }
	float get_radius() const { return radius; }

	VolumeType get_volume_type() const override { return PILL; }
	void project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const override;
	// Two points, one per end ball, when p_max allows and the axis is
	// almost perpendicular to the pill's own; one point otherwise.
	void get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const override;
	// A segment parallel to the axis leaves through the cap ahead of it; a
	// segment of zero length hits nothing.
	bool intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const override;
	Vector3 get_local_inertia(float p_mass) const override { return get_box_inertia(p_mass); }
	// The local box grown by a 0.2 margin on every side.
	Rect3 compute_AABB(const Matrix4 &p_transform) const override;
	Vector3 get_center(const Matrix4 &p_transform) const override { return p_transform.get_translation(); }

	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;

	explicit PillVolume(float p_height = 1, float p_radius = 1);
};

#endif
