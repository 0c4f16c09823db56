#include "collision/concave_separator.h"

#include "collision/contact_solver.h"
#include "collision/convex_polygon_volume.h"
#include "collision/gjk_separator.h"
#include "collision/pill_volume.h"
#include "collision/separating_axis_search.h"
#include "collision/sphere_volume.h"
#include "collision/triangle_volume.h"

namespace {

// One call: the partner, its placement, and the per-triangle test the
// partner's type selects. Triangles arrive in world space.
class TriangleTests : public SignalTarget {
	const Volume &partner;
	const Matrix4 &partner_transform;
	bool swapped; // the concave volume is B, so the partner's point comes first
	VolumeContactHandler *handler;

	void report(const Vector3 &p_on_triangle, const Vector3 &p_on_partner) const {
		Vector3 points[2] = { p_on_triangle, p_on_partner };
		if (swapped)
			SWAP(points[0], points[1]);
		handler->add_contact(points, true);
	}

	// Contacts from the two support sets, A's set first.
	void solve(const Vector3 *p_triangle, int p_triangle_count, const Vector3 *p_partner, int p_partner_count) const {
		if (swapped)
			ContactSolver::solve(p_partner, p_partner_count, p_triangle, p_triangle_count, handler);
		else
			ContactSolver::solve(p_triangle, p_triangle_count, p_partner, p_partner_count, handler);
	}

	void sphere_test(const Face3 &p_face, const Vector3 &p_normal) const;
	bool sphere_edge_contact(const Face3 &p_face, const Vector3 &p_center, float p_radius) const;
	void convex_test(const Face3 &p_face, const Vector3 &p_normal) const;
	void pill_test(const Face3 &p_face, const Vector3 &p_normal) const;
	void generic_test(const Face3 &p_face, const Vector3 &p_normal) const;

public:
	void test(const Face3 &p_face, const Vector3 &p_normal);

	TriangleTests(const Volume &p_partner, const Matrix4 &p_partner_transform, bool p_swapped, VolumeContactHandler *p_handler) :
			partner(p_partner), partner_transform(p_partner_transform), swapped(p_swapped), handler(p_handler) {}
};

// The pill's derived axes against a triangle, each normalised before its
// length is judged.
bool test_pill_axes(SeparatingAxisSearch &r_search, const Face3 &p_face, const Vector3 &p_center, const Vector3 &p_half) {
	const Vector3 *t = p_face.vertex;
	for (int i = 0; i < 3; i++)
		if (!r_search.test_derived((t[i] - t[(i + 1) % 3]).cross(p_half).normalize(), 0.00001))
			return false;
	for (int i = 0; i < 3; i++)
		if (!r_search.test_derived(p_half.cross(t[i] - p_center).cross(p_half).normalize(), 0.00001))
			return false;
	for (const Vector3 &end : { p_center + p_half, p_center - p_half }) {
		for (int i = 0; i < 3; i++) {
			Vector3 e = t[(i + 1) % 3] - t[i];
			if (!r_search.test_derived(e.cross(t[(i + 1) % 3] - end).cross(e).normalize(), 0.0001))
				return false;
		}
		for (int i = 0; i < 3; i++)
			if (!r_search.test_derived((end - t[i]).normalize(), 0.0001))
				return false;
	}
	return true;
}

// The partner's class picks the test, not its reported type: a script
// volume may report any type, and the tests read the class's own fields.
void TriangleTests::test(const Face3 &p_face, const Vector3 &p_normal) {
	if (dynamic_cast<const SphereVolume *>(&partner))
		sphere_test(p_face, p_normal);
	else if (dynamic_cast<const ConvexPolygonVolume *>(&partner))
		convex_test(p_face, p_normal);
	else if (dynamic_cast<const PillVolume *>(&partner))
		pill_test(p_face, p_normal);
	else
		generic_test(p_face, p_normal);
}

// Whether the point's projection lies inside the triangle or on its
// boundary: the three edge turns agree in sign.
bool is_in_prism(const Face3 &p_face, const Vector3 &p_normal, const Vector3 &p_point) {
	bool positive = false, negative = false;
	for (int i = 0; i < 3; i++) {
		const Vector3 &from = p_face.vertex[i];
		const Vector3 &to = p_face.vertex[(i + 1) % 3];
		float turn = (to - from).cross(p_point - from).dot(p_normal);
		positive = positive || turn > 0;
		negative = negative || turn < 0;
	}
	return !(positive && negative);
}

void TriangleTests::sphere_test(const Face3 &p_face, const Vector3 &p_normal) const {
	const SphereVolume &sphere = static_cast<const SphereVolume &>(partner);
	Vector3 center = partner_transform.get_translation();
	float r = sphere.get_radius();
	float h = p_normal.dot(center) - p_normal.dot(p_face.vertex[0]);
	if (h > r || h < -r)
		return;
	if (is_in_prism(p_face, p_normal, center))
		report(center - p_normal * h, center - p_normal * r);
	else
		sphere_edge_contact(p_face, center, r);
}

// The first edge within the radius gives the contact: its nearest point,
// else its end, else its start.
bool TriangleTests::sphere_edge_contact(const Face3 &p_face, const Vector3 &p_center, float p_radius) const {
	for (int i = 0; i < 3; i++) {
		const Vector3 &start = p_face.vertex[i];
		const Vector3 &end = p_face.vertex[(i + 1) % 3];
		Vector3 e = start - end;
		Vector3 w = p_center - end;
		Vector3 d = e.cross(w).cross(e).normalize(); // from the edge's line towards the centre
		if (fabsf(w.dot(d)) > p_radius)
			continue;
		float k = w.dot(e);
		if (k >= 0 && k < e.squared_length()) {
			report(p_center - d * w.dot(d), p_center - d * p_radius);
			return true;
		}
		for (const Vector3 *vertex : { &end, &start })
			if (p_center.squared_distance_to(*vertex) < p_radius * p_radius) {
				report(*vertex, p_center - (p_center - *vertex).normalize() * p_radius);
				return true;
			}
		return false;
	}
	return false;
}

// Only a convex volume in front of the triangle with its centre in front
// counts; depths are negative and the least deep axis wins.
void TriangleTests::convex_test(const Face3 &p_face, const Vector3 &p_normal) const {
	const ConvexPolygonVolume &convex = static_cast<const ConvexPolygonVolume &>(partner);
	float dist0 = p_normal.dot(p_face.vertex[0]);
	float k_min = 0, k_max = 0;
	convex.project_range(p_normal, partner_transform, k_min, k_max);
	if (dist0 <= k_min || k_min + (k_max - k_min) * 0.5f < dist0)
		return;
	float best = k_min - dist0;
	Vector3 normal = p_normal;
	for (int i = 0; i < convex.get_face_count(); i++) {
		Vector3 a = convex.get_face_plane(i).normal;
		partner_transform.transform_no_translation(a);
		Vector3 first = convex.get_vertex(convex.get_face_index(i, 0));
		float q = a.dot(partner_transform.transform(first));
		float m = 1e15;
		for (int c = 0; c < 3; c++)
			m = MIN(m, a.dot(p_face.vertex[c]) - q);
		if (m >= 0)
			return; // the triangle lies outside that face
		if (m > best) {
			best = m;
			normal = -a;
		}
	}
	for (int i = 0; i < convex.get_edge_count(); i++) {
		Vector3 c = convex.get_edge_normal(i);
		partner_transform.transform_no_translation(c);
		for (int j = 0; j < 3; j++) {
			Vector3 axis = (p_face.vertex[j] - p_face.vertex[(j + 1) % 3]).cross(c);
			if (axis.squared_length() < 0.0001)
				continue;
			axis.normalize();
			float t_min, t_max;
			p_face.project_range(axis, Matrix4(), t_min, t_max);
			convex.project_range(axis, partner_transform, k_min, k_max);
			if (t_max < k_min || k_max < t_min)
				return;
			if (k_min - t_max > best) {
				best = k_min - t_max;
				normal = axis;
			}
		}
	}
	Vector3 on_convex[Volume::MAX_SUPPORTS] = {}, on_triangle[Volume::MAX_SUPPORTS] = {};
	int convex_count = 0, triangle_count = 0;
	convex.get_support(-normal, partner_transform, on_convex, convex_count, Volume::MAX_SUPPORTS);
	p_face.get_support(normal, Matrix4(), on_triangle, &triangle_count, Volume::MAX_SUPPORTS);
	solve(on_triangle, triangle_count, on_convex, convex_count);
}

// Axes between the triangle's features and the pill's core segment; the
// contacts come from the two support sets along the least overlap.
void TriangleTests::pill_test(const Face3 &p_face, const Vector3 &p_normal) const {
	const PillVolume &pill = static_cast<const PillVolume &>(partner);
	// The triangle's own facing: a pill in front of it, on the side its
	// normal points to, is the one that touches (as for convex volumes).
	Plane plane(p_face.vertex[0], p_face.vertex[1], p_face.vertex[2]);
	float p_min = 0, p_max = 0;
	pill.project_range(plane.normal, partner_transform, p_min, p_max);
	if (plane.d <= p_min || p_min + (p_max - p_min) * 0.5f < plane.d)
		return;
	TriangleVolume triangle;
	triangle.set_triangle(p_face);
	Matrix4 identity;
	SeparatingAxisSearch search(triangle, identity, pill, partner_transform);
	Vector3 center = partner_transform.get_translation();
	Vector3 half(0, pill.get_height() * 0.5f, 0);
	partner_transform.transform_no_translation(half);
	if (!search.test(plane.normal) || !test_pill_axes(search, p_face, center, half))
		return; // apart
	double best_depth = search.depth_or_seed();
	ERR_FAIL_COND(best_depth==1e15);
	search.solve(handler, swapped);
}

void TriangleTests::generic_test(const Face3 &p_face, const Vector3 &p_normal) const {
	TriangleVolume triangle;
	triangle.set_triangle(p_face);
	GJK_Separator gjk;
	if (swapped)
		gjk.separate(partner, partner_transform, triangle, Matrix4(), handler);
	else
		gjk.separate(triangle, Matrix4(), partner, partner_transform, handler);
}

} // namespace

void ConcaveSeparator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	ERR_FAIL_COND(!p_A.is_concave() && !p_B.is_concave());
	if (p_A.is_concave() && p_B.is_concave())
		return;
	bool swapped = p_B.is_concave();
	const Volume &concave = swapped ? p_B : p_A;
	const Matrix4 &concave_transform = swapped ? p_transform_B : p_transform_A;
	const Volume &partner = swapped ? p_A : p_B;
	const Matrix4 &partner_transform = swapped ? p_transform_A : p_transform_B;
	TriangleTests tests(partner, partner_transform, swapped, p_handler);
	Method2<const Face3 &, const Vector3 &> method;
	method.set(&tests, &TriangleTests::test);
	concave.intersect_AABB_with_faces(concave_transform, partner.compute_AABB(partner_transform), method);
}
