#include "collision/sphere_separator.h"

#include "collision/physics_metrics_area.h"
#include "collision/sphere_volume.h"

namespace {

// A placed volume of the sphere type as the separator asks it, through its
// virtual queries: a script volume may answer them its own way.
struct AnySphere {
	const Volume &volume;
	const Matrix4 &transform;

	Vector3 center() const { return transform.get_translation(); }
	void range(const Vector3 &p_axis, float &r_min, float &r_max) const { volume.project_range(p_axis, transform, r_min, r_max); }
	void support(const Vector3 &p_axis, Vector3 &r_point, int &r_count) const { volume.get_support(p_axis, transform, &r_point, r_count, 1); }
};

// The engine's own sphere, asked directly: the same arithmetic without the
// virtual calls.
struct ExactSphere {
	const SphereVolume &volume;
	Vector3 at;

	Vector3 center() const { return at; }
	void range(const Vector3 &p_axis, float &r_min, float &r_max) const { volume.ball_range(p_axis, at, r_min, r_max); }
	void support(const Vector3 &p_axis, Vector3 &r_point, int &r_count) const {
		r_point = volume.ball_support(p_axis, at);
		r_count = 1;
	}
};

template <class Sphere>
void separate_spheres(const Sphere &p_A, const Sphere &p_B, VolumeContactHandler *p_handler) {
	Vector3 n = (p_B.center() - p_A.center()).get_normalized();
	float min_A, max_A, min_B, max_B;
	p_A.range(n, min_A, max_A);
	p_B.range(n, min_B, max_B);
	float unused_depth = 1e15;
	Vector3 unused_normal;
	if (!test_separation_axis(n, min_A, max_A, min_B, max_B, unused_depth, unused_normal))
		return;
	Vector3 points[2];
	int c = 0;
	p_A.support(n, points[0], c);
	ERR_FAIL_COND(c!=1);
	c = 0;
	p_B.support(-n, points[1], c);
	ERR_FAIL_COND(c!=1);
	PHYSICS_METRICS_AREA(area, "ContactSolver solve point-point");
	p_handler->add_contact(points, true);
}

bool is_exact_sphere(const Volume &p_volume) {
	return typeid(p_volume) == typeid(SphereVolume);
}

} // namespace

bool SphereSeparator::can_separate(const Volume &p_A, const Volume &p_B) const {
	return p_A.get_volume_type() == Volume::SPHERE && p_B.get_volume_type() == Volume::SPHERE;
}

void SphereSeparator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	// The engine's own spheres are of the type without asking them.
	if (is_exact_sphere(p_A) && is_exact_sphere(p_B)) {
		const ExactSphere a = { static_cast<const SphereVolume &>(p_A), p_transform_A.get_translation() };
		const ExactSphere b = { static_cast<const SphereVolume &>(p_B), p_transform_B.get_translation() };
		separate_spheres(a, b, p_handler);
		return;
	}
	ERR_FAIL_COND(p_A.get_volume_type()!=Volume::SPHERE || p_B.get_volume_type()!=Volume::SPHERE);
	separate_spheres(AnySphere{ p_A, p_transform_A }, AnySphere{ p_B, p_transform_B }, p_handler);
}
