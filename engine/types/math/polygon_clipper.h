#ifndef POLYGON_CLIPPER_H
#define POLYGON_CLIPPER_H

#include "types/math/plane.h"

// Cuts a convex polygon by planes without allocating: two fixed point
// buffers trade roles on each clip instead of copying.
class PolygonClipper {
	enum {
		MAX_POINTS = 128
	};

	// Left unset when the clipper is made, which contacts do for every
	// pair of faces: only the first polygon_len points of the current
	// buffer are ever read, and clip() writes each side before reading it.
	union {
		Vector3 buffers[2][MAX_POINTS];
	};
	int sides[MAX_POINTS]; // scratch of clip()
	int current; // buffer holding the polygon
	int polygon_len;
	int polygon_max;

	// add_point() that tells whether the point was taken.
	bool append(const Vector3 &p_point);

public:
	void clear() { polygon_len = 0; }
	// Past the capacity the point is reported and dropped.
	void add_point(const Vector3 &p_point);
	// Keeps the part under the plane (normal·p < d).
	void clip(const Plane &p_plane);
	int get_point_count() const { return polygon_len; }
	Vector3 get_point(int p_which) const;

	PolygonClipper();
};

#endif
