#include "collision/pill_pill_separator.h"

#include "collision/physics_metrics_area.h"
#include "collision/pill_volume.h"

namespace {

// A pill's core segment in world space: centre, unit axis, half-height.
struct Core {
	Vector3 center;
	Vector3 axis;
	float half;

	Core(const PillVolume &p_pill, const Matrix4 &p_transform) :
			center(p_transform.get_translation()), axis(p_transform.get_y()), half(p_pill.get_height() * 0.5f) {}
	Vector3 top() const { return center + axis * half; }
	Vector3 bottom() const { return center - axis * half; }
};

// The exact closest points of two segments, each clamped to its segment.
// Parallel segments (a singular system) start from A's bottom end and clamp
// B's point, so segments lying end to end meet at their near ends.
void segment_closest_points(const Core &p_A, const Core &p_B, Vector3 &r_A, Vector3 &r_B) {
	const float epsilon = 1e-12f;
	Vector3 from_A = p_A.bottom(), from_B = p_B.bottom();
	Vector3 d1 = p_A.top() - from_A, d2 = p_B.top() - from_B, r = from_A - from_B;
	float a = d1.squared_length(), e = d2.squared_length(), f = d2.dot(r);
	float s = 0, t = 0;
	if (a <= epsilon && e <= epsilon) {
	} else if (a <= epsilon) {
		t = CLAMP(f / e, 0.0f, 1.0f);
	} else {
		float c = d1.dot(r);
		if (e <= epsilon) {
			s = CLAMP(-c / a, 0.0f, 1.0f);
		} else {
			float b = d1.dot(d2);
			float denom = a * e - b * b;
			s = denom > 0 ? CLAMP((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
			t = (b * s + f) / e;
			if (t < 0) {
				t = 0;
				s = CLAMP(-c / a, 0.0f, 1.0f);
			} else if (t > 1) {
				t = 1;
				s = CLAMP((b - c) / a, 0.0f, 1.0f);
			}
		}
	}
	r_A = from_A + d1 * s;
	r_B = from_B + d2 * t;
}

void capsule_closest_points(const Core &p_A, Core p_B, Vector3 &r_A, Vector3 &r_B) {
	float k = p_A.axis.dot(p_B.axis);
	if (1 - k * k < 0.00001) {
		if (k < 0)
			p_B.axis = -p_B.axis;
		float t = p_A.axis.dot(p_A.center - p_B.center);
		float lo = MAX(-p_B.half - t, -p_A.half);
		float hi = MIN(p_B.half - t, p_A.half);
		if (hi >= lo) { // the segments share an axial range
			float m = (lo + hi) / 2;
			r_A = p_A.center + p_A.axis * m;
			r_B = p_B.center + p_B.axis * (t + m);
			return;
		}
	}
	segment_closest_points(p_A, p_B, r_A, r_B);
}

// Reports the contact of two pills whose closest core points lie within
// their radii, at the middle of their overlap.
void separate_pills(const PillVolume &p_pill_A, const Matrix4 &p_transform_A, const PillVolume &p_pill_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) {
	Vector3 point_A, point_B;
	capsule_closest_points(Core(p_pill_A, p_transform_A), Core(p_pill_B, p_transform_B), point_A, point_B);
	float r_A = p_pill_A.get_radius(), r_B = p_pill_B.get_radius();
	Vector3 d = point_A - point_B;
	float dist = d.length();
	if (dist > r_A + r_B)
		return;
	Vector3 normal(1, 0, 0); // from B towards A
	Vector3 point = point_A;
	if (dist > 0) {
		normal = d / dist;
		point = point_A + normal * ((r_B - r_A - dist) / 2);
	}
	float depth = r_A + r_B - dist;
	Vector3 points[2] = { point - normal * (depth / 2), point + normal * (depth / 2) };
	PHYSICS_METRICS_AREA(area, "ContactSolver solve point-point");
	p_handler->add_contact(points, true);
}

} // namespace

bool PillPillSeparator::can_separate(const Volume &p_A, const Volume &p_B) const {
	return p_A.get_volume_type() == Volume::PILL && p_B.get_volume_type() == Volume::PILL;
}

void PillPillSeparator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	// The engine's own pills are of the type without asking them.
	if (typeid(p_A) == typeid(PillVolume) && typeid(p_B) == typeid(PillVolume)) {
		separate_pills(static_cast<const PillVolume &>(p_A), p_transform_A, static_cast<const PillVolume &>(p_B), p_transform_B, p_handler);
		return;
	}
	ERR_FAIL_COND(p_A.get_volume_type()!=Volume::PILL || p_B.get_volume_type()!=Volume::PILL);
	// A script volume may report the pill type without being one.
	const PillVolume *capsule_A = volume_cast<PillVolume>(p_A);
	const PillVolume *capsule_B = volume_cast<PillVolume>(p_B);
	ERR_FAIL_COND(!capsule_A || !capsule_B);
	separate_pills(*capsule_A, p_transform_A, *capsule_B, p_transform_B, p_handler);
}
