#include "collision/gjk_separator.h"

#include "collision/separating_axis_search.h"

bool GJK_Separator::can_separate(const Volume &p_A, const Volume &p_B) const {
	return !p_A.is_concave() && !p_B.is_concave();
}

namespace {

// The Minkowski difference A − B of one placed pair, known only through its
// support points. m0 is an interior point; a portal is a triangle m1 m2 m3
// of support points that the ray from m0 through the origin crosses.
class PortalSearch {
	const Volume &A;
	const Matrix4 &transform_A;
	const Volume &B;
	const Matrix4 &transform_B;
	Vector3 m0, m1, m2, m3;

	Vector3 support(const Vector3 &p_direction) const {
		Vector3 on_A, on_B;
		int count = 0;
		A.get_support(p_direction, transform_A, &on_A, count, 1);
		B.get_support(-p_direction, transform_B, &on_B, count, 1);
		return on_A - on_B;
	}

	bool find_first_triangle(Vector3 &r_direction, bool &r_done);
	bool discover_portal();
	bool refine_portal(Vector3 &r_direction);

public:
	// Whether the volumes overlap, with the direction found.
	bool run(Vector3 &r_direction);

	PortalSearch(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B) :
			A(p_A), transform_A(p_transform_A), B(p_B), transform_B(p_transform_B) {}
};

// m1 and m2: r_done when the answer is already known (then the result).
bool PortalSearch::find_first_triangle(Vector3 &r_direction, bool &r_done) {
	r_done = true;
	m0 = A.get_center(transform_A) - B.get_center(transform_B);
	if (m0.is_almost_zero())
		m0 = Vector3(0.00001, 0, 0); // any interior point but the origin itself
	Vector3 n = (-m0).normalize();
	m1 = support(n);
	if (m1.dot(n) <= 0)
		return false;
	n = m1.cross(m0).normalize();
	if (n.is_almost_zero()) { // the origin lies on the line m0 m1
		r_direction = (m1 - m0).normalize();
		return true;
	}
	m2 = support(n);
	if (m2.dot(n) <= 0)
		return false;
	n = (m1 - m0).cross(m2 - m0).normalize();
	ERR_FAIL_COND_V(n==Vector3(), false);
	if (n.dot(m0) > 0)
		SWAP(m1, m2);
	r_done = false;
	return true;
}

// m3 such that the ray from m0 through the origin crosses m1 m2 m3.
bool PortalSearch::discover_portal() {
	Vector3 n = (m1 - m0).cross(m2 - m0).normalize();
	for (int iteration = 0;; iteration++) {
		ERR_FAIL_COND_V(iteration==GJK_Separator::MAX_PORTAL_ITERATIONS, false);
		m3 = support(n);
		if (m3.dot(n) <= 0)
			return false;
		if (m1.cross(m3).dot(m0) < 0) {
			m2 = m3;
			n = (m1 - m0).cross(m3 - m0);
		} else if (m3.cross(m2).dot(m0) < 0) {
			m1 = m3;
			n = (m3 - m0).cross(m2 - m0);
		} else {
			return true;
		}
		n.normalize();
	}
}

// Moves the portal towards the boundary of A − B until it cannot advance.
bool PortalSearch::refine_portal(Vector3 &r_direction) {
	bool hit = false;
	for (int iteration = 0;; iteration++) {
		Vector3 n = (m2 - m1).cross(m3 - m1);
		r_direction = n;
		ERR_FAIL_COND_V(n==Vector3(), true);
		n.normalize();
		r_direction = n;
		ERR_FAIL_COND_V(iteration==GJK_Separator::MAX_PORTAL_ITERATIONS, hit);
		if (n.dot(m1) >= 0)
			hit = true; // the origin lies inside the portal
		Vector3 m4 = support(n);
		if ((m4 - m3).dot(n) <= 0.00001 || m4.dot(n) <= 0)
			return hit;
		if (m4.cross(m1).dot(m0) >= 0)
			(m4.cross(m3).dot(m0) >= 0 ? m1 : m2) = m4;
		else
			(m4.cross(m2).dot(m0) < 0 ? m1 : m3) = m4;
	}
}

bool PortalSearch::run(Vector3 &r_direction) {
	bool done;
	bool hit = find_first_triangle(r_direction, done);
	if (done)
		return hit;
	return discover_portal() && refine_portal(r_direction);
}

} // namespace

void GJK_Separator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	Vector3 n;
	if (!PortalSearch(p_A, p_transform_A, p_B, p_transform_B).run(n))
		return;
	n.normalize();
	if (n.squared_length() < 1e-6)
		return; // no usable direction
	SeparatingAxisSearch search(p_A, p_transform_A, p_B, p_transform_B);
	if (!search.test(n))
		return;
	search.solve(p_handler, false);
}
