// the vertices a surface tool added, waiting in flat arrays
#include "render/surface_tool_buffer.h"

#include <cstring>

namespace {

// Appends vertices as rows across parallel arrays and copies a row back out into a vertex record.
// The layer counts set each row's width, so they are fixed while the arrays are empty; add()
// enlarges all the arrays together once count reaches capacity.
const int FIRST_CAPACITY = 64;
const int MAX_CAPACITY = 1 << 27; // eight texture-coordinate entries a vertex still count in an int

template <class T>
void copy_row(Vector<T> &r_to, int p_row, const Vector<T> &p_from, int p_count) {
	// The row width is also the stride: with three normals a vertex, row 2 fills entries 6 to 8.
	for (int i = 0; i < p_count; i++)
		r_to[p_row * p_count + i] = p_from[i];
}

template <class T>
void copy_row_out(const Vector<T> &p_from, int p_row, Vector<T> &r_to, int p_count) {
	r_to.resize(p_count);
	for (int i = 0; i < p_count; i++)
		r_to[i] = p_from[p_row * p_count + i];
}

} // namespace

bool SurfaceToolBuffer::grow(int p_capacity) {
	if (p_capacity <= capacity)
		return true;
	int to = p_capacity;
	ERR_FAIL_COND_V(fixed.resize(to), false);
	ERR_FAIL_COND_V(normals.resize(to * normal_count), false);
	ERR_FAIL_COND_V(uvs.resize(to * uv_count), false);
	ERR_FAIL_COND_V(custom.resize(to * custom_count), false);
	// Raised only once all four arrays have the room, so after a failed resize add() still sees
	// the old limit.
	capacity = to;
	return true;
}

void SurfaceToolBuffer::set_layers(int p_normal_count, int p_uv_count, int p_custom_count) {
	// Existing rows were laid out with the old widths; new ones would make every row index point
	// elsewhere.
	ERR_FAIL_COND(capacity);
	normal_count = p_normal_count;
	uv_count = p_uv_count;
	custom_count = p_custom_count;
}

void SurfaceToolBuffer::reserve(int p_count) {
	ERR_FAIL_COND(p_count<0 || p_count>MAX_CAPACITY);
	grow(p_count);
}

bool SurfaceToolBuffer::add(const Vector3 &p_position, const Color &p_color, const Uint8 *p_weights, const Vector<Vector3> &p_normals, const Vector<Vector3> &p_uvs, const Vector<Variant> &p_custom) {
	if (count == capacity) {
		ERR_FAIL_COND_V(capacity>=MAX_CAPACITY, false);
		// A capacity below 2^27 doubles to less than 2^28, so eight entries a row stay under 2^31.
		if (!grow(capacity ? capacity * 2 : FIRST_CAPACITY))
			return false;
	}
	Fixed &f = fixed[count];
	f.position = p_position;
	f.color = p_color;
	memcpy(f.weights, p_weights, sizeof(f.weights));
	copy_row(normals, count, p_normals, normal_count);
	copy_row(uvs, count, p_uvs, uv_count);
	copy_row(custom, count, p_custom, custom_count);
	count++;
	return true;
}

void SurfaceToolBuffer::clear() {
	// Capacity drops with the arrays, so the next add() allocates again; the layer counts stay.
	count = capacity = 0;
	fixed.clear();
	normals.clear();
	uvs.clear();
	custom.clear();
}

void SurfaceToolBuffer::copy_to(int p_index, SurfaceToolVertex &r_vertex) const {
	const Fixed &f = fixed[p_index];
	r_vertex.vertex = f.position;
	r_vertex.color = f.color;
	memcpy(r_vertex.weights, f.weights, sizeof(r_vertex.weights));
	copy_row_out(normals, p_index, r_vertex.normals, normal_count);
	copy_row_out(uvs, p_index, r_vertex.uvs, uv_count);
	copy_row_out(custom, p_index, r_vertex.custom, custom_count);
}
