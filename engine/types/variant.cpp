/*
 * Stores, copies, frees and converts the values of the tagged type, apart from the scalar fast
 * paths kept inline in the header. Writes meet in _store_payload, which expects a value that holds
 * no payload and sets the type tag last, so callers clear first and a failed store stays NIL.
 * Whatever depends on the class behind a tag goes through _visit_payload, which copying, freeing
 * and default creation share. Reads check the tag first: numbers convert among themselves, text
 * can be made from each listed type, and the other getters want the exact type.
 */
#include "types/variant.h"

#include "os/memory.h"
#include "types/error_macros.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <utility>

// Turns a runtime type code into a compile-time class: p_func gets an empty Payload object and
// reads the class from its Class typedef. A generic lambda passed here is instantiated for every
// class listed, so its body must compile for all of them. A new type with a payload needs a case
// here, or copying and default creation report it and freeing does nothing.
template <class F>
bool Variant::_visit_payload(Type p_type, F &&p_func) {
	switch (p_type) {
		case INT_ARRAY: p_func(Payload<DVector<int> >()); return true;
		case REAL_ARRAY: p_func(Payload<DVector<double> >()); return true;
		case STRING_ARRAY: p_func(Payload<DVector<String> >()); return true;
		case BYTE_ARRAY: p_func(Payload<DVector<Uint8> >()); return true;
		case VARIANT_ARRAY: p_func(Payload<DVector<Variant> >()); return true;
		case VECTOR3: p_func(Payload<Vector3>()); return true;
		case MATRIX4: p_func(Payload<Matrix4>()); return true;
		case PLANE: p_func(Payload<Plane>()); return true;
		case RECT3: p_func(Payload<Rect3>()); return true;
		case QUAT: p_func(Payload<Quat>()); return true;
		case COLOR: p_func(Payload<Color>()); return true;
		case IMAGE: p_func(Payload<Image>()); return true;
		case IOBJ: p_func(Payload<IObjRef>()); return true;
		case IOBJ_OD: p_func(Payload<IObjOnDemand>()); return true;
		default: return false;
	}
}

// Expects that no payload is held, since the payload word is overwritten without destroying what
// was there. Arrays are built inside the word itself, other classes in an object from memnew.
template <class V>
void Variant::_store_payload(Type p_type, V &&p_value) {
	// V may be deduced as a reference, such as const DVector<int> &. InPlace matches only the
	// plain class, so the reference and const are stripped first.
	typedef typename std::decay<V>::type T;
	if constexpr (InPlace<T>::value) {
		static_assert(sizeof(T) <= sizeof(_t.array) && alignof(T) <= alignof(Data), "an array's handle fits the payload word");
		new (_t.array) T(std::forward<V>(p_value));
		_type = p_type;
		return;
	}
	_t.tother = memnew(T(std::forward<V>(p_value)));
	// Returning before the tag is set keeps the value NIL, so the destructor will not try to free
	// a null payload.
	ERR_FAIL_COND(!_t.tother);
	_type = p_type;
}

// create and the array setters both refuse an empty array.
template <class A>
void Variant::_store_array(Type p_type, A &&p_array, int p_len) {
	ERR_FAIL_COND(p_len <= 0);
	_store_payload(p_type, std::forward<A>(p_array));
}

template <class A>
void Variant::_set_array(Type p_type, A &&p_array) {
	clear();
	int len = p_array.size(); // before the elements may move
	_store_array(p_type, std::forward<A>(p_array), len);
}

// Builds the array in a local and moves it in at the end, so a failed resize leaves the value NIL,
// as create cleared it.
template <class T>
void Variant::_create_array(Type p_type, int p_len, const T &p_fill) {
	DVector<T> array;
	if (p_len > 0) {
		if (array.resize(p_len) != OK)
			return; // the array reported it
		// New numeric elements are not cleared by the array itself.
		array.write_lock();
		T *elements = array.write();
		if (elements)
			std::fill_n(elements, p_len, p_fill);
		array.unlock();
	}
	// A zero or negative p_len skips the filling above and is reported and refused in here.
	_store_array(p_type, std::move(array), p_len);
}

// The report does not stop the store: 4294967301, which is 2^32 + 5, is reported and then kept as
// 5.
void Variant::_store(Sint64 p_value) {
	if (p_value < INT32_MIN || p_value > INT32_MAX)
		ERR_PRINT("Value too large!");
	_store((int)p_value);
}

// One bound is enough for an unsigned value. 3000000000 is reported here and stored as
// -1294967296, while the Uint32 overload stores the same bits without a report.
void Variant::_store(Uint64 p_value) {
	if (p_value > INT32_MAX)
		ERR_PRINT("Value too large!");
	_store((int)p_value);
}

void Variant::_store(const CharType *p_value) {
	String text;
	text.copy_from(p_value, -1);
	_store(text);
}

// This overload and those below pair each class with its type tag. They are defined here and not
// inline because the body of the _store_payload template is visible only in this source file.
void Variant::_store(const Vector3 &p_value) {
	_store_payload(VECTOR3, p_value);
}

void Variant::_store(const Matrix4 &p_value) {
	_store_payload(MATRIX4, p_value);
}

void Variant::_store(const Plane &p_value) {
	_store_payload(PLANE, p_value);
}

void Variant::_store(const Rect3 &p_value) {
	_store_payload(RECT3, p_value);
}

void Variant::_store(const Quat &p_value) {
	_store_payload(QUAT, p_value);
}

void Variant::_store(const Color &p_value) {
	_store_payload(COLOR, p_value);
}

void Variant::_store(const Image &p_value) {
	_store_payload(IMAGE, p_value);
}

void Variant::_store(const IObjRef &p_value) {
	_store_payload(IOBJ, p_value);
}

void Variant::_store(const IObjOnDemand &p_value) {
	_store_payload(IOBJ_OD, p_value);
}

// The void pointer has to be cast back to the exact class so that the right destructor runs. An
// array lives in the Variant's own word, so it is only destroyed, while the other payloads are
// also given back to the allocator. A type code without a payload does nothing.
void Variant::_free_payload(Type p_type, void *p_payload) {
	_visit_payload(p_type, [p_payload](auto p_tag) {
		typedef typename decltype(p_tag)::Class T;
		if constexpr (InPlace<T>::value)
			static_cast<T *>(p_payload)->~T();
		else
			memdelete(static_cast<T *>(p_payload));
	});
}

// Expects this to be NIL.
void Variant::_copy_from(const Variant &p_from) {
	// Scalars own nothing, so copying the whole union is enough. A string has its own member and
	// leaves the union alone.
	switch (p_from._type) {
		case NIL:
		case BOOL:
		case INT:
		case REAL:
			_t = p_from._t;
			_type = p_from._type;
			return;
		case STRING:
			_store(p_from._str);
			return;
		default:
			break;
	}
	// Copy-constructs the payload: a math value, image or reference gets an object of its own,
	// while an array gets a new handle to the same elements until one side writes.
	bool known = _visit_payload(p_from._type, [this, &p_from](auto p_tag) {
		_store_payload(p_from._type, *p_from._payload<typename decltype(p_tag)::Class>());
	});
	if (!known)
		ERR_PRINT("BUG: Forgot something?");
}

void Variant::_assign(const Variant &p_from) {
	// Without this check the tag set to NIL below would also be the source's tag, and the value
	// would be lost.
	if (this == &p_from)
		return;
	// p_from may be an element of the array this value holds: the old value
	// is set aside whole and released only after the copy is made.
	Variant old;
	// The payload moves to old bit by bit, and setting the tag to NIL afterwards gives up this
	// side's claim, so it keeps exactly one owner. In v = v[0], the element read by _copy_from
	// stays alive inside old, whose destructor frees the array when the function ends.
	old._type = _type;
	old._t = _t;
	old._str = std::move(_str);
	_type = NIL;
	_copy_from(p_from);
}

int Variant::size() const {
	switch (_type) {
		case INT_ARRAY: return _payload<DVector<int> >()->size();
		case REAL_ARRAY: return _payload<DVector<double> >()->size();
		case STRING_ARRAY: return _payload<DVector<String> >()->size();
		case BYTE_ARRAY: return _payload<DVector<Uint8> >()->size();
		case VARIANT_ARRAY: return _payload<DVector<Variant> >()->size();
		default: return 0;
	}
}

String Variant::get_type_string(Type p_type) {
	switch (p_type) {
		case NIL: return "void";
		case BOOL: return "bool";
		case INT: return "int";
		case REAL: return "real_t";
		case STRING: return "String";
		case INT_ARRAY: return "int[]";
		case REAL_ARRAY: return "real_t[]";
		case STRING_ARRAY: return "String[]";
		case BYTE_ARRAY: return "byte[]";
		case VARIANT_ARRAY: return "Variant[]";
		case VECTOR3: return "Vector3";
		case MATRIX4: return "Matrix4";
		case PLANE: return "Plane";
		// AABB has the same code as RECT3, so it gets this name too.
		case RECT3: return "Rect3";
		case QUAT: return "Quat";
		case COLOR: return "Color";
		case IMAGE: return "Image";
		case IOBJ: return "IObj";
		case IOBJ_OD: return "IObjOnDemand";
	}
	return String();
}

// The old value is gone even when the request is then refused: an unknown type code or an array
// length of 0 leaves NIL. p_len matters only for the array types.
void Variant::create(int p_len, Type p_type) {
	clear();
	switch (p_type) {
		// NIL has to return here, as _visit_payload does not know it and the end of the function
		// would report it.
		case NIL: return;
		case BOOL: _store(false); return;
		case INT: _store(0); return;
		case REAL: _store(0.0); return;
		case STRING: _store(String()); return;
		case INT_ARRAY: _create_array<int>(INT_ARRAY, p_len, 0); return;
		case REAL_ARRAY: _create_array<double>(REAL_ARRAY, p_len, 0.0); return;
		case STRING_ARRAY: _create_array<String>(STRING_ARRAY, p_len, String()); return;
		case BYTE_ARRAY: _create_array<Uint8>(BYTE_ARRAY, p_len, 0); return;
		case VARIANT_ARRAY: _create_array<Variant>(VARIANT_ARRAY, p_len, Variant()); return;
		default: break;
	}
	// Every other type starts from its class's default value.
	bool known = _visit_payload(p_type, [this, p_type](auto p_tag) {
		typedef typename decltype(p_tag)::Class T;
		_store_payload(p_type, T());
	});
	if (!known)
		ERR_PRINT("Forgot something?");
}

// Only numbers convert. NIL, strings, arrays and objects are reported and read as false, so a
// non-empty string is not true.
bool Variant::_bool_from_other() const {
	switch (_type) {
		case INT: return _t._int != 0;
		case REAL: return _t._real != 0.0; // a NaN is true
		default: break;
	}
	ERR_PRINT("Incompatible Types");
	return false;
}

// A REAL is truncated toward zero into 64 bits, NaN read as 0 and values
// beyond that range clamped, and the low 32 bits are kept: the rule of every
// number-to-integer conversion in the engine (a plain cast of an
// out-of-range double is undefined).
static int real_to_int(double p_real) {
	// NaN is the only value that differs from itself. It has to be caught here because both range
	// checks below are false for it and the cast would be reached.
	if (p_real != p_real)
		return 0;
	Sint64 wide;
	// The bound is 2^63, which a double holds exactly but which is one more than INT64_MAX, hence
	// >=. The lower bound -2^63 does fit in 64 bits, hence a plain < there.
	if (p_real >= 9223372036854775808.0)
		wide = INT64_MAX;
	else if (p_real < -9223372036854775808.0)
		wide = INT64_MIN;
	else
		wide = (Sint64)p_real;
	// Examples: -3.9 gives -3, and 10000000000.0 gives 1410065408, its low 32 bits. A value
	// clamped at the top gives -1 and one clamped at the bottom gives 0.
	return (int)wide;
}

// NIL reads as 0 without a report here, unlike in the bool and real conversions.
int Variant::_int_from_other() const {
	switch (_type) {
		case NIL: return 0;
		case BOOL: return _t._bool ? 1 : 0;
		case REAL: return real_to_int(_t._real);
		default: break;
	}
	ERR_PRINT("Incompatible Types");
	return 0;
}

double Variant::_real_from_other() const {
	switch (_type) {
		case BOOL: return _t._bool ? 1.0 : 0.0;
		case INT: return _t._int;
		default: break;
	}
	ERR_PRINT("Incompatible Types");
	return 0.0;
}

namespace {

// array_text picks among these overloads by element type. They must stay declared above it,
// because a template finds functions for plain types such as int only if they are visible where it
// is defined.
String item_text(int p_value) {
	return String::num(p_value);
}

String item_text(double p_value) {
	return String::num(p_value);
}

String item_text(Uint8 p_value) {
	return String::num(p_value);
}

String item_text(const String &p_value) {
	return p_value;
}

// Goes back through get_string, so an array nested in a Variant array is written out with its own
// brackets.
String item_text(const Variant &p_value) {
	return p_value.get_string();
}

// Elements joined with ", " between the given brackets.
template <class T>
String array_text(const DVector<T> &p_array, const char *p_open, const char *p_close) {
	String text = p_open;
	int count = p_array.size();
	for (int i = 0; i < count; i++) {
		if (i > 0)
			text += ", ";
		text += item_text(p_array.get(i));
	}
	text += p_close;
	return text;
}

String numbers_text(std::initializer_list<double> p_numbers) {
	String text;
	for (double number : p_numbers) {
		if (!text.empty())
			text += ", ";
		text += String::num(number);
	}
	return text;
}

// Row by row, each row from column 0 to column 3.
String matrix_text(const Matrix4 &p_matrix) {
	String text;
	for (int row = 0; row < 4; row++)
		for (int col = 0; col < 4; col++) {
			if (row > 0 || col > 0)
				text += ", ";
			// Matrix4::get takes the column first. The number for column c of row r is item 4 * r
			// + c of the text, counted from 0, so column 1 of row 2 is item 9.
			text += String::num(p_matrix.get(col, row));
		}
	return text;
}

String image_text(const Image &p_image) {
	// The third number is the format code, not a depth.
	return "Image: " + String::num(p_image.get_width()) + "x" + String::num(p_image.get_height()) + "x" + String::num(p_image.get_format());
}

String iobj_text(const IObjRef &p_ref) {
	// A value of type IOBJ can hold a null reference, which must not be dereferenced below.
	if (p_ref.is_null())
		return "<null IObj>";
	return p_ref->get_type() + ":" + String::num(p_ref->get_ID());
}

} // namespace

// Every type in the enum has a text form, so only an unknown code gets past the switch to the
// report. The text is for reading only, as parse does nothing with it.
String Variant::get_string() const {
	switch (_type) {
		case NIL: return "<nil>";
		case BOOL: return _t._bool ? "true" : "false";
		case INT: return String::num(_t._int, 0);
		case REAL: return String::num(_t._real);
		case STRING: return _str;
		case INT_ARRAY: return array_text(*_payload<DVector<int> >(), "(", ")");
		case REAL_ARRAY: return array_text(*_payload<DVector<double> >(), "(", ")");
		// String arrays alone use braces; the other arrays use parentheses.
		case STRING_ARRAY: return array_text(*_payload<DVector<String> >(), "{", "}");
		case BYTE_ARRAY: return array_text(*_payload<DVector<Uint8> >(), "(", ")");
		case VARIANT_ARRAY: return array_text(*_payload<DVector<Variant> >(), "(", ")");
		case VECTOR3: {
			const Vector3 &v = *_payload<Vector3>();
			return numbers_text({ v.x, v.y, v.z });
		}
		case MATRIX4: return matrix_text(*_payload<Matrix4>());
		case PLANE: {
			const Plane &p = *_payload<Plane>();
			return numbers_text({ p.normal.x, p.normal.y, p.normal.z, p.d });
		}
		case RECT3: {
			const Rect3 &r = *_payload<Rect3>();
			return numbers_text({ r.pos.x, r.pos.y, r.pos.z, r.size.x, r.size.y, r.size.z });
		}
		case QUAT: {
			const Quat &q = *_payload<Quat>();
			return numbers_text({ q.x, q.y, q.z, q.w });
		}
		case COLOR: {
			const Color &c = *_payload<Color>();
			return numbers_text({ (double)c.r, (double)c.g, (double)c.b, (double)c.a });
		}
		case IMAGE: return image_text(*_payload<Image>());
		case IOBJ: return iobj_text(*_payload<IObjRef>());
		case IOBJ_OD: return "IObjOD: " + String::num(_payload<IObjOnDemand>()->get_ID());
	}
	ERR_PRINT("Incompatible Types");
	return String();
}

// The getters from here to get_image want the exact type and convert nothing: asking an INT_ARRAY
// for its reals reports and gives an empty array. A returned array shares its elements
// copy-on-write, so writing to it does not change this value.
DVector<Uint8> Variant::get_byte_array() const {
	ERR_FAIL_COND_V(_type!=BYTE_ARRAY, DVector<Uint8>());
	return *_payload<DVector<Uint8> >();
}

const DVector<Uint8> &Variant::byte_array_in_place() const {
	// A reference needs an object that outlives the call, so all wrong-type calls share this empty
	// array. Unlike get_byte_array, this one reports nothing.
	static const DVector<Uint8> none;
	return _type == BYTE_ARRAY ? *_payload<DVector<Uint8> >() : none;
}

DVector<String> Variant::get_string_array() const {
	ERR_FAIL_COND_V(_type!=STRING_ARRAY, DVector<String>());
	return *_payload<DVector<String> >();
}

DVector<int> Variant::get_int_array() const {
	ERR_FAIL_COND_V(_type!=INT_ARRAY, DVector<int>());
	return *_payload<DVector<int> >();
}

DVector<double> Variant::get_real_array() const {
	ERR_FAIL_COND_V(_type!=REAL_ARRAY, DVector<double>());
	return *_payload<DVector<double> >();
}

DVector<Variant> Variant::get_variant_array() const {
	ERR_FAIL_COND_V(_type!=VARIANT_ARRAY, DVector<Variant>());
	return *_payload<DVector<Variant> >();
}

Vector3 Variant::get_vector3() const {
	ERR_FAIL_COND_V(_type!=VECTOR3, Vector3());
	return *_payload<Vector3>();
}

Matrix4 Variant::get_matrix4() const {
	ERR_FAIL_COND_V(_type!=MATRIX4, Matrix4());
	return *_payload<Matrix4>();
}

Plane Variant::get_plane() const {
	ERR_FAIL_COND_V(_type!=PLANE, Plane());
	return *_payload<Plane>();
}

Rect3 Variant::get_rect3() const {
	ERR_FAIL_COND_V(_type!=RECT3, Rect3());
	return *_payload<Rect3>();
}

Quat Variant::get_quat() const {
	ERR_FAIL_COND_V(_type!=QUAT, Quat());
	return *_payload<Quat>();
}

Color Variant::get_color() const {
	ERR_FAIL_COND_V(_type!=COLOR, Color());
	return *_payload<Color>();
}

Image Variant::get_image() const {
	ERR_FAIL_COND_V(_type!=IMAGE, Image());
	return *_payload<Image>();
}

IObjRef Variant::get_IOBJ() const {
	// An unset value counts as an empty reference and is not reported; other wrong types are.
	if (_type == NIL)
		return IObjRef();
	ERR_FAIL_COND_V(_type!=IOBJ, IObjRef());
	return *_payload<IObjRef>();
}

// A wrong type gives an on-demand reference to id 0, as its report says.
IObjOnDemand Variant::get_IOBJ_OD() const {
	ERR_FAIL_COND_V(_type!=IOBJ_OD, ObjID());
	return *_payload<IObjOnDemand>();
}

void Variant::set_byte_array(const DVector<Uint8> &p_array) {
	_set_array(BYTE_ARRAY, p_array);
}

void Variant::set_string_array(const DVector<String> &p_array) {
	_set_array(STRING_ARRAY, p_array);
}

void Variant::set_int_array(const DVector<int> &p_array) {
	_set_array(INT_ARRAY, p_array);
}

void Variant::set_real_array(const DVector<double> &p_array) {
	_set_array(REAL_ARRAY, p_array);
}

void Variant::set_variant_array(const DVector<Variant> &p_array) {
	_set_array(VARIANT_ARRAY, p_array);
}

// The rvalue setters pass the handle on to DVector's move constructor, so no second holder of the
// elements appears and a later write need not copy them.
void Variant::set_byte_array(DVector<Uint8> &&p_array) {
	_set_array(BYTE_ARRAY, std::move(p_array));
}

void Variant::set_string_array(DVector<String> &&p_array) {
	_set_array(STRING_ARRAY, std::move(p_array));
}

void Variant::set_int_array(DVector<int> &&p_array) {
	_set_array(INT_ARRAY, std::move(p_array));
}

void Variant::set_real_array(DVector<double> &&p_array) {
	_set_array(REAL_ARRAY, std::move(p_array));
}

void Variant::set_variant_array(DVector<Variant> &&p_array) {
	_set_array(VARIANT_ARRAY, std::move(p_array));
}

// The typed accessors from here on accept only their own array type and hand the index to DVector
// as it is. array_set and array_get choose among them by the type held.
void Variant::array_set_int(int p_idx, int p_value) {
	ERR_FAIL_COND(_type != INT_ARRAY);
	_payload<DVector<int> >()->set(p_idx, p_value);
}

int Variant::array_get_int(int p_idx) const {
	ERR_FAIL_COND_V(_type != INT_ARRAY, 0);
	return _payload<DVector<int> >()->get(p_idx);
}

void Variant::array_set_real(int p_idx, double p_value) {
	ERR_FAIL_COND(_type != REAL_ARRAY);
	_payload<DVector<double> >()->set(p_idx, p_value);
}

double Variant::array_get_real(int p_idx) const {
	ERR_FAIL_COND_V(_type != REAL_ARRAY, 0);
	return _payload<DVector<double> >()->get(p_idx);
}

void Variant::array_set_string(int p_idx, const String &p_value) {
	ERR_FAIL_COND(_type != STRING_ARRAY);
	_payload<DVector<String> >()->set(p_idx, p_value);
}

String Variant::array_get_string(int p_idx) const {
	ERR_FAIL_COND_V(_type != STRING_ARRAY, "");
	return _payload<DVector<String> >()->get(p_idx);
}

void Variant::array_set_byte(int p_idx, Uint8 p_value) {
	ERR_FAIL_COND(_type != BYTE_ARRAY);
	_payload<DVector<Uint8> >()->set(p_idx, p_value);
}

Uint8 Variant::array_get_byte(int p_idx) const {
	ERR_FAIL_COND_V(_type != BYTE_ARRAY, 0);
	return _payload<DVector<Uint8> >()->get(p_idx);
}

// Converts with the ordinary getters, so their rules apply: 3.9 goes into an int array as 3, and
// NIL goes into a string array as the text "<nil>". A value that cannot be converted is reported,
// and the getter's default is still stored.
void Variant::array_set(int p_idx, const Variant &p_value) {
	ERR_FAIL_COND(_type != VARIANT_ARRAY && _type != INT_ARRAY && _type != BYTE_ARRAY && _type != REAL_ARRAY && _type != STRING_ARRAY);
	switch (_type) {
		case INT_ARRAY: array_set_int(p_idx, p_value.get_int()); break;
		// Only the low 8 bits are kept: 300 is stored as 44 and -1 as 255.
		case BYTE_ARRAY: array_set_byte(p_idx, (Uint8)p_value.get_int()); break;
		case REAL_ARRAY: array_set_real(p_idx, p_value.get_real()); break;
		case STRING_ARRAY: array_set_string(p_idx, p_value.get_string()); break;
		default: {
			// Copied first: p_value may be this very array, which must go in
			// as it was instead of becoming an element of itself.
			Variant value = p_value;
			_payload<DVector<Variant> >()->set(p_idx, value);
		}
	}
}

// Gives a copy of the element, so changing the result does not change the array.
Variant Variant::array_get(int p_idx) const {
	ERR_FAIL_COND_V(_type != VARIANT_ARRAY && _type != INT_ARRAY && _type != BYTE_ARRAY && _type != REAL_ARRAY && _type != STRING_ARRAY, Variant());
	switch (_type) {
		case INT_ARRAY: return array_get_int(p_idx);
		// There is no single-byte type, so a byte comes back as an INT from 0 to 255.
		case BYTE_ARRAY: return (int)array_get_byte(p_idx);
		case REAL_ARRAY: return array_get_real(p_idx);
		case STRING_ARRAY: return array_get_string(p_idx);
		default: return _payload<DVector<Variant> >()->get(p_idx);
	}
}

// Element count of a VARIANT_ARRAY payload: the bound its index check names.
static int memarr_len(const DVector<Variant> *p_array) {
	return p_array->size();
}

Variant &Variant::operator[](int p_idx) {
	// Failed accesses all land here; what is assigned through one stays
	// visible to the next.
	static Variant _static_variant;
	// Only a VARIANT_ARRAY has Variants inside that a reference can point to. Elements of the
	// other arrays are changed through array_set.
	ERR_FAIL_COND_V(_type != VARIANT_ARRAY, _static_variant);
	DVector<Variant> *varr = _payload<DVector<Variant> >();
	// Checked before write_lock, so a bad index does not make a shared array copy its elements.
	ERR_FAIL_INDEX_V(p_idx, (int)memarr_len( varr ), _static_variant);
	// write_lock makes the elements private to this value. The dynamic pool
	// moves a block only when it is resized, so the element keeps its address
	// after the unlock until this array next changes size.
	varr->write_lock();
	Variant *elements = varr->write();
	varr->unlock();
	// Tested after the unlock, so this early return cannot leave the array locked.
	ERR_FAIL_COND_V(!elements, _static_variant);
	return elements[p_idx];
}
