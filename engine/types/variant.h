#ifndef VARIANT_H
#define VARIANT_H

#include "types/dvector.h"
#include "types/iapi/iobj_on_demand.h"
#include "types/iapi/iref.h"
#include "types/image/image.h"
#include "types/math/color.h"
#include "types/math/matrix4.h"
#include "types/math/plane.h"
#include "types/math/quat.h"
#include "types/math/rect3.h"
#include "types/math/vector3.h"
#include "types/string/ustring.h"
#include "types/typedefs.h"

class Serializer;
class Deserializer;

// The engine's tagged value: one type id and one payload. Booleans, integers
// and reals live inline, text in the String member, and so do the typed
// arrays: their DVector (one pool handle, which moves bitwise) is built in
// place in the payload word, sharing its elements copy-on-write. Every type
// from VECTOR3 up lives in a payload object of its own, allocated from the
// static pool and owned by this Variant alone (object references hold one
// count).
//
// Wrong-type access never throws: it reports and yields the type's default.
class Variant {
public:
	// Fixed to int so that any number a caller passes (scripts pass any
	// number as a type) is a value of the enum: unknown codes are refused by
	// the switches below, never undefined.
	enum Type : int {
		NIL = 0,
		BOOL = 1,
		INT = 2,
		REAL = 3,
		STRING = 4,
		INT_ARRAY = 20,
		REAL_ARRAY = 21,
		STRING_ARRAY = 22,
		BYTE_ARRAY = 23,
		VARIANT_ARRAY = 24,
		VECTOR3 = 40,
		MATRIX4 = 41,
		PLANE = 42,
		RECT3 = 43,
		AABB = RECT3,
		QUAT = 44,
		COLOR = 50,
		IMAGE = 70,
		IOBJ = 100,
		IOBJ_OD = 101
	};

private:
	union Data {
		bool _bool;
		int _int;
		double _real;
		void *tother = nullptr; // the payload object of types from VECTOR3 up
		// The DVector of an array type, built here (every DVector is the
		// same handle, whatever its element type).
		alignas(void *) unsigned char array[sizeof(DVector<int>)];
	};

	Type _type = NIL;
	Data _t;
	String _str; // used by STRING only, empty otherwise

	template <class T>
	struct Payload {
		typedef T Class;
	};

	// Calls p_func with Payload<C>, C being the class p_type keeps in tother;
	// false (and no call) for types without a payload object.
	template <class F>
	static bool _visit_payload(Type p_type, F &&p_func);

	// Whether the payload class lives in the payload word itself.
	template <class T>
	struct InPlace {
		static const bool value = false;
	};
	template <class E>
	struct InPlace<DVector<E> > {
		static const bool value = true;
	};

	static bool _is_array(Type p_type) { return p_type >= INT_ARRAY && p_type <= VARIANT_ARRAY; }

	template <class T>
	T *_payload() const {
		if constexpr (InPlace<T>::value)
			return reinterpret_cast<T *>(const_cast<unsigned char *>(_t.array));
		else
			return static_cast<T *>(_t.tother);
	}
	// Where the payload of the current type is, for _free_payload.
	void *_payload_address() { return _is_array(_type) ? static_cast<void *>(_t.array) : _t.tother; }

	// The _store family sets a NIL value; constructors and assignments from
	// plain values share it, so both behave exactly alike.
	// Scalars are written as one whole word: a copy made right after then
	// reads it back in one load, which a partial write would stall.
	void _store(bool p_value) {
		Data word;
		word._bool = p_value;
		_t = word;
		_type = BOOL;
	}
	void _store(int p_value) {
		Data word;
		word._int = p_value;
		_t = word;
		_type = INT;
	}
	void _store(Uint32 p_value) { _store((int)p_value); } // keeps the bits
	void _store(Sint64 p_value);
	void _store(Uint64 p_value);
	void _store(long long p_value) { _store((Sint64)p_value); }
	void _store(unsigned long long p_value) { _store((Uint64)p_value); }
	void _store(double p_value) {
		_t._real = p_value;
		_type = REAL;
	}
	void _store(const String &p_value) {
		_str = p_value;
		_type = STRING;
	}
	void _store(const char *p_value) { _store(String(p_value)); }
	void _store(const CharType *p_value);
	void _store(const Vector3 &p_value);
	void _store(const Matrix4 &p_value);
	void _store(const Plane &p_value);
	void _store(const Rect3 &p_value);
	void _store(const Quat &p_value);
	void _store(const Color &p_value);
	void _store(const Image &p_value);
	void _store(const IObjRef &p_value);
	void _store(const IObjOnDemand &p_value);

	// Copies or moves p_value into the payload of p_type.
	template <class V>
	void _store_payload(Type p_type, V &&p_value);
	template <class A>
	void _store_array(Type p_type, A &&p_array, int p_len);
	// What every array setter does: clears, then stores p_array.
	template <class A>
	void _set_array(Type p_type, A &&p_array);
	// A math value assigned over a value of its own type is copied into the
	// payload object already there, without a new allocation.
	template <class T>
	bool _overwrite_payload(const T &) { return false; }
	bool _overwrite_payload(const Vector3 &p_value) { return _overwrite_math(VECTOR3, p_value); }
	bool _overwrite_payload(const Matrix4 &p_value) { return _overwrite_math(MATRIX4, p_value); }
	bool _overwrite_payload(const Plane &p_value) { return _overwrite_math(PLANE, p_value); }
	bool _overwrite_payload(const Rect3 &p_value) { return _overwrite_math(RECT3, p_value); }
	bool _overwrite_payload(const Quat &p_value) { return _overwrite_math(QUAT, p_value); }
	bool _overwrite_payload(const Color &p_value) { return _overwrite_math(COLOR, p_value); }
	template <class T>
	bool _overwrite_math(Type p_type, const T &p_value) {
		if (_type != p_type)
			return false;
		*_payload<T>() = p_value;
		return true;
	}
	template <class T>
	void _create_array(Type p_type, int p_len, const T &p_fill);

	void _copy_from(const Variant &p_from);
	void _assign(const Variant &p_from);
	// Ends the payload of the class that p_type keeps: destroys it in place
	// or frees its object.
	static void _free_payload(Type p_type, void *p_payload);
	int _int_from_other() const;
	double _real_from_other() const;
	bool _bool_from_other() const;

public:
	Type get_type() const { return _type; }
	bool is_nil() const { return _type == NIL; }
	// Element count of an array value; 0 for every other type.
	int size() const;
	static String get_type_string(Type p_type);

	void clear() {
		if (_type >= INT_ARRAY) {
			_free_payload(_type, _payload_address());
			_t.tother = nullptr;
		} else if (_type == STRING)
			_str = String();
		_type = NIL;
	}
	// Replaces the value with the default of p_type; an array type gets
	// p_len elements (zeros, empty strings or NIL) and refuses p_len <= 0.
	void create(int p_len, Type p_type);
	// The same, in the order the script binding passes its arguments.
	void create(Type p_type, int p_len = 0) { create(p_len, p_type); }

	bool get_bool() const { return _type == BOOL ? _t._bool : _bool_from_other(); }
	int get_int() const { return _type == INT ? _t._int : _int_from_other(); }
	double get_real() const { return _type == REAL ? _t._real : _real_from_other(); }
	String get_string() const;

	DVector<Uint8> get_byte_array() const;
	// The elements of a BYTE_ARRAY value where they are, for a reader that
	// needs no counted copy; an empty array for every other type. Good
	// until this value next changes.
	const DVector<Uint8> &byte_array_in_place() const;
	DVector<String> get_string_array() const;
	DVector<int> get_int_array() const;
	DVector<double> get_real_array() const;
	DVector<Variant> get_variant_array() const;
	Vector3 get_vector3() const;
	Matrix4 get_matrix4() const;
	Plane get_plane() const;
	Rect3 get_rect3() const;
	Quat get_quat() const;
	Color get_color() const;
	Image get_image() const;
	IObjRef get_IOBJ() const;
	IObjOnDemand get_IOBJ_OD() const;

	// Each setter shares the given elements; an empty array is refused and
	// leaves the value NIL.
	void set_byte_array(const DVector<Uint8> &p_array);
	void set_string_array(const DVector<String> &p_array);
	void set_int_array(const DVector<int> &p_array);
	void set_real_array(const DVector<double> &p_array);
	void set_variant_array(const DVector<Variant> &p_array);
	// The same, taking the elements over from p_array (left empty).
	void set_byte_array(DVector<Uint8> &&p_array);
	void set_string_array(DVector<String> &&p_array);
	void set_int_array(DVector<int> &&p_array);
	void set_real_array(DVector<double> &&p_array);
	void set_variant_array(DVector<Variant> &&p_array);

	void array_set_int(int p_idx, int p_value);
	int array_get_int(int p_idx) const;
	void array_set_real(int p_idx, double p_value);
	double array_get_real(int p_idx) const;
	void array_set_string(int p_idx, const String &p_value);
	String array_get_string(int p_idx) const;
	void array_set_byte(int p_idx, Uint8 p_value);
	Uint8 array_get_byte(int p_idx) const;
	// Any array type: the value is converted to the element type.
	void array_set(int p_idx, const Variant &p_value);
	Variant array_get(int p_idx) const;

	// Element p_idx of a VARIANT_ARRAY, made private first. The reference is
	// good until this value is next changed or copied, so `v[0] = v` is not
	// allowed (array_set takes it). A wrong type or index designates one
	// shared scratch Variant instead.
	Variant &operator[](int p_idx);
	Variant operator[](int p_idx) const { return array_get(p_idx); }

	// The engine's byte format: the type tag, then the payload. A value
	// nested deeper than the writer allows is written as NIL.
	void serialize(Serializer *p_serializer) const;
	// Reads one value into this one (NIL for an empty array, as create
	// gives). A value of the type read keeps its storage: math values,
	// arrays no other copy shares, and the elements of such a Variant
	// array, are read in place. A refused or failed stream leaves this
	// value empty or partly read and answers an error; the reader has
	// reported why.
	Error deserialize(Deserializer *p_deserializer);

	// No text form is read back.
	String textualize() const { return String(); }
	void parse(const String &p_text) {}

	operator bool() const { return get_bool(); }
	operator Sint8() const { return (Sint8)get_int(); }
	operator Uint8() const { return (Uint8)get_int(); }
	operator Sint16() const { return (Sint16)get_int(); }
	operator Uint16() const { return (Uint16)get_int(); }
	operator Sint32() const { return get_int(); }
	operator Uint32() const { return (Uint32)get_int(); }
	operator Sint64() const { return get_int(); }
	operator Uint64() const { return (Uint64)(Sint64)get_int(); }
	operator long long() const { return get_int(); }
	operator unsigned long long() const { return (Uint64)(Sint64)get_int(); }
	operator float() const { return (float)get_real(); }
	operator double() const { return get_real(); }
	operator String() const { return get_string(); }
	operator Vector3() const { return get_vector3(); }
	operator Matrix4() const { return get_matrix4(); }
	operator Plane() const { return get_plane(); }
	operator Rect3() const { return get_rect3(); }
	operator Quat() const { return get_quat(); }
	operator Color() const { return get_color(); }
	operator Image() const { return get_image(); }
	operator IObjRef() const { return get_IOBJ(); }
	operator IObjOnDemand() const { return get_IOBJ_OD(); }

	Variant &operator=(const Variant &p_from) {
		if (_type <= REAL && p_from._type <= REAL) {
			_type = p_from._type;
			_t = p_from._t;
		} else
			_assign(p_from);
		return *this;
	}
	// Assignment from any value a constructor takes: clears, then stores it
	// exactly as that constructor does.
	template <class T>
	Variant &operator=(const T &p_value) {
		if (_overwrite_payload(p_value))
			return *this;
		clear();
		_store(p_value);
		return *this;
	}

	Variant() {}
	Variant(const Variant &p_from) {
		if (p_from._type <= REAL) {
			_type = p_from._type;
			_t = p_from._t;
		} else if (p_from._type == STRING)
			_store(p_from._str);
		else
			_copy_from(p_from);
	}
	Variant(bool p_value) { _store(p_value); }
	Variant(Sint8 p_value) { _store((int)p_value); }
	Variant(Uint8 p_value) { _store((int)p_value); }
	Variant(Sint16 p_value) { _store((int)p_value); }
	Variant(Uint16 p_value) { _store((int)p_value); }
	Variant(Sint32 p_value) { _store(p_value); }
	Variant(Uint32 p_value) { _store(p_value); }
	// Only the low 32 bits are kept; a value outside the signed 32-bit range
	// reports "Value too large!".
	Variant(Sint64 p_value) { _store(p_value); }
	Variant(Uint64 p_value) { _store(p_value); }
	Variant(long long p_value) { _store(p_value); }
	Variant(unsigned long long p_value) { _store(p_value); }
	Variant(float p_value) { _store((double)p_value); }
	Variant(double p_value) { _store(p_value); }
	Variant(const char *p_value) { _store(p_value); }
	Variant(const CharType *p_value) { _store(p_value); }
	Variant(const String &p_value) { _store(p_value); }
	Variant(Type p_type, int p_len) { create(p_len, p_type); }
	Variant(const Vector3 &p_value) { _store(p_value); }
	Variant(const Matrix4 &p_value) { _store(p_value); }
	Variant(const Plane &p_value) { _store(p_value); }
	Variant(const Rect3 &p_value) { _store(p_value); }
	Variant(const Quat &p_value) { _store(p_value); }
	Variant(const Color &p_value) { _store(p_value); }
	Variant(const Image &p_value) { _store(p_value); }
	Variant(const IObjRef &p_value) { _store(p_value); }
	Variant(const IObjOnDemand &p_value) { _store(p_value); }

	~Variant() {
		if (_type >= INT_ARRAY)
			_free_payload(_type, _payload_address());
	}
};

#endif
