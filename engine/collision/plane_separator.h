#ifndef PLANE_SEPARATOR_H
#define PLANE_SEPARATOR_H

#include "collision/sphere_volume.h"
#include "collision/volume_separator.h"
#include "types/math/matrix4.h"
#include "types/math/plane.h"

class PlaneVolume;

// A plane against a volume of any other type: each of the volume's support
// points against the plane at or below it gives a contact with its
// projection on the plane. The engine's own SphereVolume gives its one
// support point directly.
class PlaneSeparator : public VolumeSeparator {
	// The last plane put into world space, kept with what it was made from:
	// a floor that does not move is separated from every body on it, step
	// after step, with the same plane and transform. Valid only while
	// `world` is the transform of `local` by `transform`, inputs compared
	// bit for bit, so a hit gives exactly what transforming again would.
	struct WorldPlane {
		Plane local;
		Matrix4 transform;
		Plane world;
		bool valid = false;
	};
	mutable WorldPlane last_world_plane; // a memo: separate() stays const

	Plane world_plane(const Plane &p_local, const Matrix4 &p_transform) const;
	Plane place_plane(const Plane &p_local, const Matrix4 &p_transform) const; // world_plane's miss: the memo made anew
	// p_reversed: the plane is the pair's B, so its points are reported second.
	void separate_placed(const PlaneVolume &p_plane, const Matrix4 &p_plane_transform, const Volume &p_other, const Matrix4 &p_other_transform, bool p_reversed, VolumeContactHandler *p_handler) const;

public:
	// The plane of a volume placed by p_transform, in world space.
	static Plane to_world(const Plane &p_local, const Matrix4 &p_transform) {
		Plane world = p_local;
		p_transform.transform(world);
		return world;
	}
	// A support point at or below a plane in world space gives a contact:
	// its projection on the plane and the point itself, in that order
	// unless p_reversed. False, with nothing written, above the plane.
	static bool contact_below(const Plane &p_plane, const Vector3 &p_support, bool p_reversed, Vector3 r_points[2]) {
		float h = p_plane.normal.dot(p_support) - p_plane.d;
		if (h > 0)
			return false;
		r_points[p_reversed ? 1 : 0] = p_support - p_plane.normal * h;
		r_points[p_reversed ? 0 : 1] = p_support;
		return true;
	}
	// The engine's sphere, centred at p_center, has one support point,
	// asked of it directly.
	static bool ball_contact(const Plane &p_plane, const SphereVolume &p_ball, const Vector3 &p_center, bool p_reversed, Vector3 r_points[2]) {
		return contact_below(p_plane, p_ball.ball_support(-p_plane.normal, p_center), p_reversed, r_points);
	}

	String get_name() const override { return "PlaneSeparator"; }
	bool can_separate(const Volume &p_A, const Volume &p_B) const override;
	void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const override;
};

#endif
