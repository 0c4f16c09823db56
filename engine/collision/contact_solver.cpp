#include "collision/contact_solver.h"

#include "collision/physics_metrics_area.h"
#include "types/math/polygon_clipper.h"

namespace {

// Hands each pair on with its two points exchanged, for the cases that
// compute with B's set first.
class SwappedHandler : public VolumeContactHandler {
	VolumeContactHandler *target;

public:
	void add_contact(const Vector3 *p_points, bool p_valid) override {
		Vector3 swapped[2] = { p_points[1], p_points[0] };
		target->add_contact(swapped, p_valid);
	}
	explicit SwappedHandler(VolumeContactHandler *p_target) :
			target(p_target) {}
};

void report(VolumeContactHandler *p_handler, const Vector3 &p_on_A, const Vector3 &p_on_B) {
	Vector3 points[2] = { p_on_A, p_on_B };
	p_handler->add_contact(points, true);
}

Vector3 closest_point_on_segment(const Vector3 &p_point, const Vector3 &p_from, const Vector3 &p_to) {
	Vector3 d = p_to - p_from;
	float len = d.length();
	if (len < 1e-10)
		return p_from;
	Vector3 u = d / len;
	float t = u.dot(p_point - p_from);
	if (t <= 0)
		return p_from;
	if (t >= len)
		return p_to;
	return p_from + u * t;
}

// The plane of a support polygon as its volume computes face planes: the
// normal of (P0 − P2) × (P0 − P1), which points out of a convex volume's
// face whose corners run clockwise seen from outside.
Plane polygon_plane(const Vector3 *p_polygon) {
	return Plane(p_polygon[0], p_polygon[1], p_polygon[2]);
}

void point_edge(const Vector3 &p_point, const Vector3 *p_edge, VolumeContactHandler *p_handler) {
	report(p_handler, p_point, closest_point_on_segment(p_point, p_edge[0], p_edge[1]));
}

// The projection on the polygon's plane, not limited to its interior.
void point_poly(const Vector3 &p_point, const Vector3 *p_polygon, VolumeContactHandler *p_handler) {
	Plane plane = polygon_plane(p_polygon);
	report(p_handler, p_point, p_point - plane.normal * plane.distance_to_point(p_point));
}

// Parallel or degenerate edges give nothing.
void edge_edge(const Vector3 *p_A, const Vector3 *p_B, VolumeContactHandler *p_handler) {
	Vector3 dA = p_A[1] - p_A[0];
	Vector3 dB = p_B[1] - p_B[0];
	Vector3 P = dA.cross(dB).cross(dB);
	float den = dA.dot(P);
	if (fabsf(den) < 0.00001)
		return;
	float s = CLAMP((P.dot(p_B[0]) - P.dot(p_A[0])) / den, 0.0f, 1.0f);
	Vector3 X = p_A[0] + dA * s;
	report(p_handler, X, closest_point_on_segment(X, p_B[0], p_B[1]));
}

// A's polygon (or edge) cut to the prism over B's polygon; its points on B's
// plane or behind it pair with their projections on that plane.
void poly_poly(const Vector3 *p_A, int p_A_count, const Vector3 *p_B, int p_B_count, VolumeContactHandler *p_handler) {
	ERR_FAIL_COND(p_B_count < 3);
	ERR_FAIL_COND(p_A_count < 2);
	PolygonClipper clipper; // starts empty
	for (int i = 0; i < p_A_count; i++)
		clipper.add_point(p_A[i]);
	Plane plane = polygon_plane(p_B);
	for (int i = 0; i < p_B_count; i++) {
		Vector3 edge = p_B[i] - p_B[(i + p_B_count - 1) % p_B_count];
		Vector3 side = plane.normal.cross(edge).normalize();
		clipper.clip(Plane(side, side.dot(p_B[i])));
	}
	for (int i = 0; i < clipper.get_point_count(); i++) {
		Vector3 X = clipper.get_point(i);
		float h = plane.distance_to_point(X);
		if (h <= 0.00001)
			report(p_handler, X, X - plane.normal * h);
	}
}

} // namespace

void ContactSolver::solve(const Vector3 *p_A, int p_A_count, const Vector3 *p_B, int p_B_count, VolumeContactHandler *p_handler) {
	ERR_FAIL_COND(p_A_count<=0);
	ERR_FAIL_COND(p_B_count<=0);
	SwappedHandler swapped(p_handler);
	int a = MIN(p_A_count, 3); // 1 point, 2 edge, 3 polygon
	int b = MIN(p_B_count, 3);
	if (a == 1 && b == 1) {
		PHYSICS_METRICS_AREA(area, "ContactSolver solve point-point");
		report(p_handler, p_A[0], p_B[0]);
	} else if (a == 1 && b == 2) {
		PHYSICS_METRICS_AREA(area, "ContactSolver solve point-edge");
		point_edge(p_A[0], p_B, p_handler);
	} else if (a == 1) {
		PHYSICS_METRICS_AREA(area, "ContactSolver solve point-poly");
		point_poly(p_A[0], p_B, p_handler);
	} else if (a == 2 && b == 1) {
		PHYSICS_METRICS_AREA(area, "ContactSolver solve point-edge,swapped");
		point_edge(p_B[0], p_A, &swapped);
	} else if (a == 2 && b == 2) {
		PHYSICS_METRICS_AREA(area, "ContactSolver solve edge-edge");
		edge_edge(p_A, p_B, p_handler);
	} else if (a == 2) {
		PHYSICS_METRICS_AREA(area, "ContactSolver solve edge-poly");
		poly_poly(p_A, p_A_count, p_B, p_B_count, p_handler);
	} else if (b == 1) {
		PHYSICS_METRICS_AREA(area, "ContactSolver solve point-poly,swapped");
		point_poly(p_B[0], p_A, &swapped);
	} else if (b == 2) {
		PHYSICS_METRICS_AREA(area, "ContactSolver solve edge-poly,swapped");
		poly_poly(p_B, p_B_count, p_A, p_A_count, &swapped);
	} else {
		PHYSICS_METRICS_AREA(area, "ContactSolver solve poly-poly");
		poly_poly(p_A, p_A_count, p_B, p_B_count, p_handler);
	}
}
