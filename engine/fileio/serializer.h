#ifndef SERIALIZER_H
#define SERIALIZER_H

#include <cstring>

#include "types/math/color.h"
#include "types/math/matrix4.h"
#include "types/math/plane.h"
#include "types/math/quat.h"
#include "types/math/rect3.h"
#include "types/math/vector3.h"
#include "types/string/ustring.h"
#include "types/typedefs.h"

class Variant;

// Byte encoders of the serialized format: least significant byte first
// whatever the host, floats and doubles by their IEEE bit pattern. Each
// returns the number of bytes it wrote.
inline int encode_uint16(Uint16 p_value, Uint8 *p_dst) {
	p_dst[0] = Uint8(p_value);
	p_dst[1] = Uint8(p_value >> 8);
	return 2;
}

inline int encode_uint32(Uint32 p_value, Uint8 *p_dst) {
	for (int i = 0; i < 4; i++)
		p_dst[i] = Uint8(p_value >> (8 * i));
	return 4;
}

inline int encode_uint64(Uint64 p_value, Uint8 *p_dst) {
	for (int i = 0; i < 8; i++)
		p_dst[i] = Uint8(p_value >> (8 * i));
	return 8;
}

inline int encode_float(float p_value, Uint8 *p_dst) {
	Uint32 bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return encode_uint32(bits, p_dst);
}

inline int encode_double(double p_value, Uint8 *p_dst) {
	Uint64 bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return encode_uint64(bits, p_dst);
}

// Writer of the engine's byte format: level files, Variant files, object
// databases, IPC messages and network packets. The format has no header
// and no field tags besides a Variant's type: a reader asks for exactly the
// values that were written, in order. Array writers write no count.
//
// The compound writers are built on the typed ones through this object's
// own virtual operations, so an implementation that overrides a typed
// writer (a script's, say) sees every value pass through it.
class Serializer {
	int nesting = 0;

public:
	// Deepest nesting of Variants (arrays in arrays, objects written inline)
	// written. Readers accept one level more (Deserializer::MAX_NESTING), so
	// the NIL written in place of a deeper value still reads back.
	enum {
		MAX_NESTING = 255
	};

	virtual void add_int8(Sint8 p_value) = 0;
	virtual void add_uint8(Uint8 p_value) = 0;
	virtual void add_uint8_array(const Uint8 *p_data, int p_count) = 0;
	virtual void add_int16(Sint16 p_value) = 0;
	virtual void add_uint16(Uint16 p_value) = 0;
	virtual void add_uint16_array(const Uint16 *p_data, int p_count) = 0;
	virtual void add_int32(Sint32 p_value) = 0;
	virtual void add_uint32(Uint32 p_value) = 0;
	virtual void add_uint32_array(const Uint32 *p_data, int p_count) = 0;
	virtual void add_int64(Sint64 p_value) = 0;
	virtual void add_uint64(Uint64 p_value) = 0;
	virtual void add_uint64_array(const Uint64 *p_data, int p_count) = 0;
	virtual void add_float(float p_value) = 0;
	virtual void add_float_array(const float *p_data, int p_count) = 0;
	virtual void add_double(double p_value) = 0;
	virtual void add_double_array(const double *p_data, int p_count) = 0;
	// UTF-8; how the length is framed is up to each writer.
	virtual void add_string(const String &p_string) = 0;
	virtual void add_variant(const Variant &p_variant) = 0;

	// Components as floats (Vector3) or widened to doubles (Matrix4 in
	// storage order, Plane, Quat); a Color as four bytes.
	virtual void add_vector3(const Vector3 &p_vector);
	virtual void add_matrix4(const Matrix4 &p_matrix);
	virtual void add_plane(const Plane &p_plane);
	virtual void add_rect3(const Rect3 &p_rect);
	virtual void add_quat(const Quat &p_quat);
	virtual void add_color(const Color &p_color);

	// Whether add_uint8_array, add_uint32_array and add_double_array write
	// exactly the bytes of one add_uint8, add_uint32 or add_double per
	// element without calling them. Variant arrays are then written in one
	// call; otherwise element by element, so a writer whose scalar writers
	// are overridden (one implemented by a script) sees every element.
	virtual bool has_direct_arrays() const { return false; }

	// One more level of Variant nesting; false (reported) past MAX_NESTING,
	// where the writer puts a NIL in place of the value. Each successful
	// enter_nesting is matched by one leave_nesting.
	bool enter_nesting();
	void leave_nesting() { nesting--; }

	virtual ~Serializer() {}
};

#endif
