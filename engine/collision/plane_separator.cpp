#include "collision/plane_separator.h"

#include "collision/plane_volume.h"

bool PlaneSeparator::can_separate(const Volume &p_A, const Volume &p_B) const {
	return (p_A.get_volume_type() == Volume::PLANE || p_B.get_volume_type() == Volume::PLANE) && p_A.get_volume_type() != p_B.get_volume_type();
}

void PlaneSeparator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	ERR_FAIL_COND(!(( p_A.get_volume_type()==Volume::PLANE || p_B.get_volume_type()==Volume::PLANE ) && p_A.get_volume_type()!=p_B.get_volume_type()));
	bool reversed = p_B.get_volume_type() == Volume::PLANE;
	// A script volume may report the plane type without being one.
	const PlaneVolume *plane_volume = dynamic_cast<const PlaneVolume *>(reversed ? &p_B : &p_A);
	ERR_FAIL_COND(!plane_volume);
	const Volume &other = reversed ? p_A : p_B;
	Plane plane = plane_volume->get_plane();
	(reversed ? p_transform_B : p_transform_A).transform(plane);
	Vector3 supports[Volume::MAX_SUPPORTS];
	int count = 0;
	other.get_support(-plane.normal, reversed ? p_transform_A : p_transform_B, supports, count, Volume::MAX_SUPPORTS);
	for (int i = 0; i < count; i++) {
		float h = plane.normal.dot(supports[i]) - plane.d;
		if (h > 0)
			continue;
		Vector3 on_plane = supports[i] - plane.normal * h;
		Vector3 points[2] = { on_plane, supports[i] };
		if (reversed)
			SWAP(points[0], points[1]);
		p_handler->add_contact(points, true);
	}
}
