#ifndef SPHERE_VOLUME_H
#define SPHERE_VOLUME_H

#include "collision/volume.h"

// A ball of the given radius around the transform's origin. Its box and
// support ignore the transform's rotation.
class SphereVolume : public Volume {
	float radius;

public:
	IOBJ_TYPE(SphereVolume, Volume)

	// The persistence registry's creator: a sphere from "radius" (REAL,
	// positive and finite), null with a report otherwise.
	static IAPIRef create(const String &p_type, const Table<String, Variant> &p_params);

	// The segment test shared with the ellipsoid, against a ball at p_center.
	// A segment that starts inside gives its exit point and an inward normal;
	// a segment of zero length hits nothing.
	static bool intersect_ball_segment(const Vector3 &p_center, float p_radius, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal);

	float get_radius() const { return radius; }
	// project_range and get_support for a ball centred at p_center, for
	// callers that know the exact type and so skip the virtual calls.
	void ball_range(const Vector3 &p_axis, const Vector3 &p_center, float &r_min, float &r_max) const {
		float d = p_axis.dot(p_center);
		r_min = d - radius;
		r_max = d + radius;
	}
	Vector3 ball_support(const Vector3 &p_axis, const Vector3 &p_center) const { return p_center + p_axis * radius; }
	// compute_AABB of a ball centred at p_center.
	Rect3 ball_box(const Vector3 &p_center) const { return Rect3(p_center - Vector3(radius, radius, radius), Vector3(radius, radius, radius) * 2); }
	// Refuses a radius that is not positive or not finite.
	void set_radius(float p_radius);

	VolumeType get_volume_type() const override { return SPHERE; }
	void project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const override;
	void get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const override;
	bool intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const override;
	Vector3 get_local_inertia(float p_mass) const override;
	Rect3 compute_AABB(const Matrix4 &p_transform) const override;
	Vector3 get_center(const Matrix4 &p_transform) const override { return p_transform.get_translation(); }

	// Properties are creation parameters only: set changes nothing.
	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;

	explicit SphereVolume(float p_radius = 1);
};

#endif
