#ifndef SPLINE_H
#define SPLINE_H

#include "types/dvector.h"
#include "types/math/vector3.h"

// A path through a list of points, straight between them, sampled by a
// parameter from 0 to 1 proportional to the distance travelled.
class Spline {
	DVector<Vector3> points;
	// Per point, the normalised distance along the path where it is reached.
	DVector<real_t> positions;
	bool dirty;
	real_t length;

	void recompute();

public:
	int get_point_count() const { return points.size(); }
	void set_point_count(int p_count);
	int add_point(const Vector3 &p_point);
	Vector3 get_point(int p_idx) const;
	void set_point(int p_idx, const Vector3 &p_point);

	real_t get_length();
	// t in [0, 1]; a path of length 0 (one point, or coinciding points)
	// stays at its first point.
	Vector3 interpolate(real_t p_t);

	Spline() :
			dirty(false), length(0) {}
};

#endif
