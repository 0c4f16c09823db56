#ifndef PLANE_VOLUME_H
#define PLANE_VOLUME_H

#include "collision/volume.h"
#include "types/math/plane.h"

// An infinite plane, a ground or a wall. It answers the shape queries
// neutrally (no support, no projection, no segment hit): the plane
// separator reads the plane itself.
class PlaneVolume : public Volume {
	Plane plane; // in the volume's own frame

public:
	IOBJ_TYPE(PlaneVolume, Volume)

	// A plane volume from "plane" (PLANE).
	static IAPIRef create(const String &p_type, const Table<String, Variant> &p_params);

	const Plane &get_plane() const { return plane; }
	void set_plane(const Plane &p_plane) { plane = p_plane; }

	VolumeType get_volume_type() const override { return PLANE; }
	void project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const override;
	void get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const override { r_amount = 0; }
	bool intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const override { return false; }
	Vector3 get_local_inertia(float p_mass) const override { return Vector3(100000000, 100000000, 100000000); }
	// One fixed box around everything, whatever the transform.
	Rect3 compute_AABB(const Matrix4 &p_transform) const override;
	Vector3 get_center(const Matrix4 &p_transform) const override { return p_transform.get_translation(); }

	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;

	PlaneVolume() :
			plane(Vector3(0, 1, 0), 0) {}
	explicit PlaneVolume(const Plane &p_plane) :
			plane(p_plane) {}
};

#endif
