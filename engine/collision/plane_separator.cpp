#include "collision/plane_separator.h"

#include "collision/plane_volume.h"

#include <cstring>

namespace {

inline void add_contact_below(const Plane &p_plane, const Vector3 &p_support, bool p_reversed, VolumeContactHandler *p_handler) {
	Vector3 points[2];
	if (PlaneSeparator::contact_below(p_plane, p_support, p_reversed, points))
		p_handler->add_contact(points, true);
}

inline void add_ball_contact(const Plane &p_plane, const SphereVolume &p_ball, const Matrix4 &p_transform, bool p_reversed, VolumeContactHandler *p_handler) {
	Vector3 points[2];
	if (PlaneSeparator::ball_contact(p_plane, p_ball, p_transform.get_translation(), p_reversed, points))
		p_handler->add_contact(points, true);
}

} // namespace

// Compared as bits: equal bits transform to equal bits, where an equality
// of values would take -0 for 0 and never match a NaN. The caller copies
// the plane: a contact handler may separate again before it is done.
inline Plane PlaneSeparator::world_plane(const Plane &p_local, const Matrix4 &p_transform) const {
	const WorldPlane &last = last_world_plane;
	if (last.valid && !memcmp(&last.local, &p_local, sizeof(Plane)) && !memcmp(last.transform.m, p_transform.m, sizeof(p_transform.m)))
		return last.world;
	return place_plane(p_local, p_transform);
}

Plane PlaneSeparator::place_plane(const Plane &p_local, const Matrix4 &p_transform) const {
	WorldPlane &last = last_world_plane;
	last.local = p_local;
	last.transform = p_transform;
	last.world = to_world(p_local, p_transform);
	last.valid = true;
	return last.world;
}

bool PlaneSeparator::can_separate(const Volume &p_A, const Volume &p_B) const {
	return (p_A.get_volume_type() == Volume::PLANE || p_B.get_volume_type() == Volume::PLANE) && p_A.get_volume_type() != p_B.get_volume_type();
}

// The engine's plane beside its sphere, the pair of every ball on a floor,
// is known by its classes alone: the type checks below hold for it, and
// its one contact is made here without a call per stage.
void PlaneSeparator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	if (typeid(p_A) == typeid(PlaneVolume) && typeid(p_B) == typeid(SphereVolume)) {
		Plane plane = world_plane(static_cast<const PlaneVolume &>(p_A).get_plane(), p_transform_A);
		add_ball_contact(plane, static_cast<const SphereVolume &>(p_B), p_transform_B, false, p_handler);
		return;
	}
	ERR_FAIL_COND(!(( p_A.get_volume_type()==Volume::PLANE || p_B.get_volume_type()==Volume::PLANE ) && p_A.get_volume_type()!=p_B.get_volume_type()));
	bool reversed = p_B.get_volume_type() == Volume::PLANE;
	// A script volume may report the plane type without being one.
	const PlaneVolume *plane_volume = volume_cast<PlaneVolume>(reversed ? p_B : p_A);
	ERR_FAIL_COND(!plane_volume);
	if (reversed)
		separate_placed(*plane_volume, p_transform_B, p_A, p_transform_A, true, p_handler);
	else
		separate_placed(*plane_volume, p_transform_A, p_B, p_transform_B, false, p_handler);
}

void PlaneSeparator::separate_placed(const PlaneVolume &p_plane, const Matrix4 &p_plane_transform, const Volume &p_other, const Matrix4 &p_other_transform, bool p_reversed, VolumeContactHandler *p_handler) const {
	Plane plane = world_plane(p_plane.get_plane(), p_plane_transform);
	if (typeid(p_other) == typeid(SphereVolume)) {
		add_ball_contact(plane, static_cast<const SphereVolume &>(p_other), p_other_transform, p_reversed, p_handler);
		return;
	}
	Vector3 supports[Volume::MAX_SUPPORTS];
	int count = 0;
	p_other.get_support(-plane.normal, p_other_transform, supports, count, Volume::MAX_SUPPORTS);
	for (int i = 0; i < count; i++)
		add_contact_below(plane, supports[i], p_reversed, p_handler);
}
