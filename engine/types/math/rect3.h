#ifndef RECT3_H
#define RECT3_H

#include "types/math/plane.h"

// Axis-aligned box from pos (the minimum corner) to pos + size.
struct Rect3 {
	enum {
		INTERSECT_NONE,
		INTERSECT_CROSS,
		INTERSECT_CONTAINS,
		INTERSECT_IS_CONTAINED
	};

	Vector3 pos;
	Vector3 size;

	Rect3() {}
	Rect3(const Vector3 &p_pos, const Vector3 &p_size) :
			pos(p_pos), size(p_size) {}

	bool operator==(const Rect3 &p_r) const { return pos == p_r.pos && size == p_r.size; }
	bool operator!=(const Rect3 &p_r) const { return !(*this == p_r); }

	bool is_empty_area() const { return size.x <= 0 || size.y <= 0 || size.z <= 0; }
	real_t get_area() const { return size.x * size.y * size.z; }
	Vector3 get_end() const { return pos + size; }
	// Corner i (0..7) takes the maximum on x when bit 2 is set, on y for
	// bit 1 and on z for bit 0.
	Vector3 get_corner(int p_index) const {
		return Vector3(p_index & 4 ? pos.x + size.x : pos.x, p_index & 2 ? pos.y + size.y : pos.y, p_index & 1 ? pos.z + size.z : pos.z);
	}

	// Touching boxes intersect.
	bool intersects(const Rect3 &p_r) const;
	// The box with a hair of thickness (1e-4 of its largest side) on each
	// flat side, for indexes that store only boxes with volume: a ground
	// quad or a line stays findable. A box without extent comes back as is.
	Rect3 with_flat_sides_thickened() const;
	// p_r lies inside this box, boundaries included.
	bool contains(const Rect3 &p_r) const;
	// The overlap; the all-zero box when there is none.
	Rect3 get_intersection_with(const Rect3 &p_r) const;
	// Compares whole-number volumes, so boxes overlapping by less than one
	// cubic unit never intersect by this test.
	int get_intersection_type(const Rect3 &p_r, int p_epsilon) const;
	void merge_with(const Rect3 &p_r);
	void expand_to(const Vector3 &p_point);
	void grow_by(real_t p_amount);

	// Ties keep the lower axis.
	int get_longest_axis_index() const;
	Vector3 get_longest_axis() const;
	real_t get_longest_axis_size() const;

	// Edge 0..11 of the box; any other edge is reported and leaves the
	// outputs unchanged.
	void get_edge(int p_edge, Vector3 &r_from, Vector3 &r_to) const;
	void project_range(const Vector3 &p_axis, real_t &r_min, real_t &r_max) const;
	// At least one corner over the plane and one not.
	bool intersects_plane(const Plane &p_plane) const;
	// False when all corners are over one of the planes.
	bool intersects_convex_poly(const Plane *p_planes, int p_count) const;
	// Clips the segment to the box. r_clip receives the entry point and
	// r_normal the face normal of the entry side (from itself and (0,0,0)
	// when the segment starts inside).
	bool intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_clip, Vector3 &r_normal) const;

	// True when every corner is over the plane.
	bool is_over_plane(const Plane &p_plane) const;
};

#endif
