#ifndef DESERIALIZER_H
#define DESERIALIZER_H

#include <cstring>

#include "types/error_macros.h"
#include "types/math/color.h"
#include "types/math/matrix4.h"
#include "types/math/plane.h"
#include "types/math/quat.h"
#include "types/math/rect3.h"
#include "types/math/vector3.h"
#include "types/string/ustring.h"
#include "types/typedefs.h"

class Variant;

// Byte decoders of the serialized format, the inverses of the encoders
// beside Serializer: least significant byte first whatever the host.
inline Uint16 decode_uint16(const Uint8 *p_src) {
	return Uint16(p_src[0] | (p_src[1] << 8));
}

inline Uint32 decode_uint32(const Uint8 *p_src) {
	Uint32 value = 0;
	for (int i = 3; i >= 0; i--)
		value = (value << 8) | p_src[i];
	return value;
}

inline Uint64 decode_uint64(const Uint8 *p_src) {
	Uint64 value = 0;
	for (int i = 7; i >= 0; i--)
		value = (value << 8) | p_src[i];
	return value;
}

inline float decode_float(const Uint8 *p_src) {
	Uint32 bits = decode_uint32(p_src);
	float value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

inline double decode_double(const Uint8 *p_src) {
	Uint64 bits = decode_uint64(p_src);
	double value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

// A reader's check: a failure reports exactly as ERR_FAIL_COND(_V) does and
// also marks the stream failed, so callers can stop at the first bad read.
#define DES_FAIL_COND(m_des, m_cond)          \
	do {                                      \
		if (m_cond) {                         \
			(m_des)->set_error();             \
			ERR_FAIL_COND(m_cond);            \
		}                                     \
	} while (0)

#define DES_FAIL_COND_V(m_des, m_cond, m_retval) \
	do {                                         \
		if (m_cond) {                            \
			(m_des)->set_error();                \
			ERR_FAIL_COND_V(m_cond, m_retval);   \
		}                                        \
	} while (0)

// Reader of the engine's byte format (see Serializer); it must be asked for
// exactly the values that were written, in order.
//
// Streams often come from elsewhere (files, IPC, the network), so a reader
// tells how many bytes remain, and the Variant reader caps every count and
// length by them before it allocates, limits nesting to MAX_NESTING and, when
// told so, refuses the tags that load or create engine objects. A failed
// read or a refused value marks the stream failed (get_error); the reads
// that follow still run, so callers test get_error where they can stop.
class Deserializer {
	int nesting = 0;
	bool allow_objects = true;
	bool error = false;

public:
	// Deepest nesting of Variants (arrays in arrays, objects written
	// inline) a stream may hold.
	enum {
		MAX_NESTING = 256
	};

	virtual Sint8 get_int8() = 0;
	virtual Uint8 get_uint8() = 0;
	virtual void get_uint8_array(Uint8 *p_data, int p_count) = 0;
	virtual Sint16 get_int16() = 0;
	virtual Uint16 get_uint16() = 0;
	virtual void get_uint16_array(Uint16 *p_data, int p_count) = 0;
	virtual Sint32 get_int32() = 0;
	virtual Uint32 get_uint32() = 0;
	virtual void get_uint32_array(Uint32 *p_data, int p_count) = 0;
	virtual Sint64 get_int64() = 0;
	virtual Uint64 get_uint64() = 0;
	virtual void get_uint64_array(Uint64 *p_data, int p_count) = 0;
	virtual float get_float() = 0;
	virtual void get_float_array(float *p_data, int p_count) = 0;
	virtual double get_double() = 0;
	virtual void get_double_array(double *p_data, int p_count) = 0;
	virtual String get_string() = 0;
	// A text that names something (a type, a property), written as
	// add_string writes it and read as get_string reads it; a reader that
	// keeps the names it read may answer from them.
	virtual String get_name() { return get_string(); }
	virtual void get_variant(Variant &r_value) = 0;

	// Read in the writer's order through this object's own typed reads;
	// doubles are narrowed to the math types' floats.
	virtual Vector3 get_vector3();
	virtual Matrix4 get_matrix4();
	virtual Plane get_plane();
	virtual Rect3 get_rect3();
	virtual Quat get_quat();
	virtual Color get_color();

	// Whether get_uint8_array, get_uint32_array and get_double_array read
	// exactly what one get_uint8, get_uint32 or get_double per element
	// would, without calling them. Variant arrays are then read in one call;
	// otherwise element by element, so a reader whose scalar reads are
	// overridden (one implemented by a script) delivers every element.
	virtual bool has_direct_arrays() const { return false; }

	// Bytes left in the stream. A reader that cannot tell (one implemented
	// by a script, say) answers INT_MAX: its counts are capped only by what
	// an int can count.
	virtual int get_bytes_left();
	// Whether p_count values of at least p_min_bytes each can still be in
	// the stream; a count that cannot is reported and fails the stream.
	bool check_count(Uint32 p_count, int p_min_bytes);

	// True once a read failed or a value was refused.
	bool get_error() const { return error; }
	void set_error() { error = true; }

	// Object tags load stored objects or create new ones from the stream;
	// a stream from an untrusted channel must refuse them.
	void set_allow_objects(bool p_allow) { allow_objects = p_allow; }
	bool get_allow_objects() const { return allow_objects; }

	// One more level of Variant nesting; false (reported, stream failed)
	// past MAX_NESTING. Each successful enter_nesting is matched by one
	// leave_nesting.
	bool enter_nesting();
	void leave_nesting() { nesting--; }

	virtual ~Deserializer() {}
};

#endif
