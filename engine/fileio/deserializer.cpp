/*
 * Composes the math values from the reader's own scalar reads and holds the two guards against
 * oversized counts and deep nesting, which mark the stream failed when they refuse.
 */
#include "fileio/deserializer.h"

#include <climits>

// Each component is read in its own statement: the order of the reads is
// the order of the bytes.
Vector3 Deserializer::get_vector3() {
	Vector3 v;
	v.x = get_float();
	v.y = get_float();
	v.z = get_float();
	return v;
}

Matrix4 Deserializer::get_matrix4() {
	Matrix4 m;
	for (int i = 0; i < 16; i++)
		m.m[i] = get_double();
	return m;
}

Plane Deserializer::get_plane() {
	Plane p;
	p.normal.x = get_double();
	p.normal.y = get_double();
	p.normal.z = get_double();
	p.d = get_double();
	return p;
}

Rect3 Deserializer::get_rect3() {
	Rect3 r;
	r.pos = get_vector3();
	r.size = get_vector3();
	return r;
}

Quat Deserializer::get_quat() {
	Quat q;
	q.x = get_double();
	q.y = get_double();
	q.z = get_double();
	q.w = get_double();
	return q;
}

Color Deserializer::get_color() {
	Color c;
	c.r = get_uint8();
	c.g = get_uint8();
	c.b = get_uint8();
	c.a = get_uint8();
	return c;
}

int Deserializer::get_bytes_left() {
	return INT_MAX;
}

bool Deserializer::check_count(Uint32 p_count, int p_min_bytes) {
	// Widened before multiplying: 1073741824 values of 4 bytes give 4294967296, which 32 bits
	// would wrap to 0.
	Sint64 bytes = Sint64(p_count) * p_min_bytes;
	Sint64 bytes_left = get_bytes_left();
	DES_FAIL_COND_V(this, bytes>bytes_left, false);
	return true;
}

bool Deserializer::enter_nesting() {
	// Tested before the increment, so a refused level needs no leave_nesting; level 256 is the
	// last to pass.
	DES_FAIL_COND_V(this, nesting>=MAX_NESTING, false);
	nesting++;
	return true;
}
