#ifndef MATH_FUNCS_H
#define MATH_FUNCS_H

#include "types/typedefs.h"

#include <cmath>

// Math values (vectors, matrices, planes...) hold 32-bit floats.
typedef float real_t;

// Default tolerance of the geometric comparisons.
#define CMP_EPSILON 0.00001
#define Math_PI 3.141592653589793

// Scalar helpers on doubles, plus the engine's own pseudo-random generator.
// The generator is deterministic so that scripted sequences repeat from run
// to run; it keeps one shared 32-bit seed.
class Math {
	static Uint32 default_seed;

public:
	enum {
		RANDOM_MAX = 2147483647
	};

	static double sin(double p_x) { return ::sin(p_x); }
	static double cos(double p_x) { return ::cos(p_x); }
	static double asin(double p_x) { return ::asin(p_x); }
	static double acos(double p_x) { return ::acos(p_x); }
	static double atan2(double p_y, double p_x) { return ::atan2(p_y, p_x); }
	static double sqrt(double p_x) { return ::sqrt(p_x); }
	static double fmod(double p_x, double p_y) { return ::fmod(p_x, p_y); }
	static double floor(double p_x) { return ::floor(p_x); }
	static double pow(double p_x, double p_y) { return ::pow(p_x, p_y); }

	// Both only clear the sign bit (so -0 becomes +0).
	static float absf(float p_x) { return ::fabsf(p_x); }
	static double absd(double p_x) { return ::fabs(p_x); }

	// Halves round away from zero.
	static double round(double p_x);

	// One generator step on *p_seed (written back); 0 to RANDOM_MAX.
	static Uint32 rand_from_seed(Uint32 *p_seed);
	// Restarts the shared sequence, so a run can be repeated exactly.
	static void seed(Uint32 p_seed) { default_seed = p_seed; }
	// The same step on the shared seed.
	static Uint32 rand();
	// rand() / RANDOM_MAX, so 1.0 can occur.
	static double randf();
	// From p_from towards p_to; p_to itself never occurs.
	static double random(double p_from, double p_to);
};

#endif
