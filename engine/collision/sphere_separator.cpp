#include "collision/sphere_separator.h"

#include "collision/physics_metrics_area.h"

bool SphereSeparator::can_separate(const Volume &p_A, const Volume &p_B) const {
	return p_A.get_volume_type() == Volume::SPHERE && p_B.get_volume_type() == Volume::SPHERE;
}

void SphereSeparator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	ERR_FAIL_COND(p_A.get_volume_type()!=Volume::SPHERE || p_B.get_volume_type()!=Volume::SPHERE);
	Vector3 n = (p_transform_B.get_translation() - p_transform_A.get_translation()).get_normalized();
	float min_A, max_A, min_B, max_B;
	p_A.project_range(n, p_transform_A, min_A, max_A);
	p_B.project_range(n, p_transform_B, min_B, max_B);
	float unused_depth = 1e15;
	Vector3 unused_normal;
	if (!test_separation_axis(n, min_A, max_A, min_B, max_B, unused_depth, unused_normal))
		return;
	Vector3 points[2];
	int c = 0;
	p_A.get_support(n, p_transform_A, &points[0], c, 1);
	ERR_FAIL_COND(c!=1);
	c = 0;
	p_B.get_support(-n, p_transform_B, &points[1], c, 1);
	ERR_FAIL_COND(c!=1);
	PHYSICS_METRICS_AREA(area, "ContactSolver solve point-point");
	p_handler->add_contact(points, true);
}
