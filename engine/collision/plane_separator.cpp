#include "collision/plane_separator.h"

#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"

#include <cstring>

namespace {

// Each support point at or below the plane gives a contact with its
// projection on the plane, the plane's point first unless reversed.
void add_contacts_below(const Plane &p_plane, const Vector3 *p_supports, int p_count, bool p_reversed, VolumeContactHandler *p_handler) {
	for (int i = 0; i < p_count; i++) {
		float h = p_plane.normal.dot(p_supports[i]) - p_plane.d;
		if (h > 0)
			continue;
		Vector3 on_plane = p_supports[i] - p_plane.normal * h;
		Vector3 points[2] = { on_plane, p_supports[i] };
		if (p_reversed)
			SWAP(points[0], points[1]);
		p_handler->add_contact(points, true);
	}
}

} // namespace

// Compared as bits: equal bits transform to equal bits, where an equality
// of values would take -0 for 0 and never match a NaN. The caller copies
// the plane: a contact handler may separate again before it is done.
Plane PlaneSeparator::world_plane(const Plane &p_local, const Matrix4 &p_transform) const {
	WorldPlane &last = last_world_plane;
	if (last.valid && !memcmp(&last.local, &p_local, sizeof(Plane)) && !memcmp(last.transform.m, p_transform.m, sizeof(p_transform.m)))
		return last.world;
	last.local = p_local;
	last.transform = p_transform;
	last.world = p_local;
	p_transform.transform(last.world);
	last.valid = true;
	return last.world;
}

bool PlaneSeparator::can_separate(const Volume &p_A, const Volume &p_B) const {
	return (p_A.get_volume_type() == Volume::PLANE || p_B.get_volume_type() == Volume::PLANE) && p_A.get_volume_type() != p_B.get_volume_type();
}

// The engine's plane beside its sphere, the pair of every ball on a floor,
// is known by its classes alone: the type checks below hold for it.
void PlaneSeparator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	if (typeid(p_A) == typeid(PlaneVolume) && typeid(p_B) == typeid(SphereVolume)) {
		separate_placed(static_cast<const PlaneVolume &>(p_A), p_transform_A, p_B, p_transform_B, false, p_handler);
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
	if (typeid(p_other) == typeid(SphereVolume)) { // one support, asked directly
		Vector3 lowest = static_cast<const SphereVolume &>(p_other).ball_support(-plane.normal, p_other_transform.get_translation());
		add_contacts_below(plane, &lowest, 1, p_reversed, p_handler);
		return;
	}
	Vector3 supports[Volume::MAX_SUPPORTS];
	int count = 0;
	p_other.get_support(-plane.normal, p_other_transform, supports, count, Volume::MAX_SUPPORTS);
	add_contacts_below(plane, supports, count, p_reversed, p_handler);
}
