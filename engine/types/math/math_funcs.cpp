#include "types/math/math_funcs.h"

Uint32 Math::default_seed = 1234567;

double Math::round(double p_x) {
	return p_x > 0 ? ::floor(p_x + 0.5) : -::floor(0.5 - p_x);
}

Uint32 Math::rand_from_seed(Uint32 *p_seed) {
	// Park-Miller minimal standard step, computed in wrapping 32-bit
	// arithmetic; the full 32-bit state is kept, only the result is masked.
	Uint32 s = *p_seed;
	if (s == 0)
		s = 0x12345987;
	Uint32 q = s / 127773;
	s = s * 16807 - q * 2147483647u;
	*p_seed = s;
	return s & 0x7FFFFFFF;
}

Uint32 Math::rand() {
	return rand_from_seed(&default_seed);
}

double Math::randf() {
	return rand() / 2147483647.0;
}

double Math::random(double p_from, double p_to) {
	return p_from + rand() * (1.0 / 2147483648.0) * (p_to - p_from);
}
