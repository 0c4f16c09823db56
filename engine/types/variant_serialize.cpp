// Variant's byte format: one type tag, then the payload by type. Every
// value goes through the writer's or reader's own typed operations, one
// element at a time, so a serializer implemented by a script sees them all;
// only writers and readers that take arrays directly get numeric arrays in
// one call.

#include "types/variant.h"

#include "fileio/deserializer.h"
#include "types/dvector_lock.h"
#include "fileio/serializer.h"
#include "types/iapi/iapi.h"
#include "types/iapi/iapi_persist.h"

#include <utility>

namespace {

const char *const IMAGE_FORMAT_NAMES[] = { "grayscale", "grayscale_alpha", "rgb", "rgba", "indexed", "indexed_alpha" };
const int IMAGE_FORMAT_COUNT = 6;

// Sub-tags of an object reference.
enum {
	IOBJ_NULL = 0,
	IOBJ_BY_ID = 1,
	IOBJ_INLINE = 2,
	IOBJ_ON_DEMAND = 3
};

// Holds one level of nesting of a writer or reader for the life of a frame,
// also when an error of a script passes through it.
template <class S>
class NestingLevel {
	S *stream;
	bool entered;

public:
	bool is_entered() const { return entered; }

	explicit NestingLevel(S *p_stream) :
			stream(p_stream), entered(p_stream->enter_nesting()) {}
	~NestingLevel() {
		if (entered)
			stream->leave_nesting();
	}
	NestingLevel(const NestingLevel &) = delete;
	NestingLevel &operator=(const NestingLevel &) = delete;
};

// How one array element goes through a writer or reader's typed
// operations; numbers and bytes also have the call that moves a whole array
// when the stream takes arrays directly (the same bytes as one call per
// element).
template <class T>
struct Element;

template <>
struct Element<int> {
	typedef Uint32 Wire;
	static const bool DIRECT = true;
	static void write(Serializer *p_serializer, int p_value) { p_serializer->add_uint32(p_value); }
	static int read(Deserializer *p_deserializer) { return int(p_deserializer->get_uint32()); }
	static void write_all(Serializer *p_serializer, const Wire *p_data, int p_count) { p_serializer->add_uint32_array(p_data, p_count); }
	static void read_all(Deserializer *p_deserializer, Wire *p_data, int p_count) { p_deserializer->get_uint32_array(p_data, p_count); }
};

template <>
struct Element<double> {
	typedef double Wire;
	static const bool DIRECT = true;
	static void write(Serializer *p_serializer, double p_value) { p_serializer->add_double(p_value); }
	static double read(Deserializer *p_deserializer) { return p_deserializer->get_double(); }
	static void write_all(Serializer *p_serializer, const Wire *p_data, int p_count) { p_serializer->add_double_array(p_data, p_count); }
	static void read_all(Deserializer *p_deserializer, Wire *p_data, int p_count) { p_deserializer->get_double_array(p_data, p_count); }
};

template <>
struct Element<Uint8> {
	typedef Uint8 Wire;
	static const bool DIRECT = true;
	static void write(Serializer *p_serializer, Uint8 p_value) { p_serializer->add_uint8(p_value); }
	static Uint8 read(Deserializer *p_deserializer) { return p_deserializer->get_uint8(); }
	static void write_all(Serializer *p_serializer, const Wire *p_data, int p_count) { p_serializer->add_uint8_array(p_data, p_count); }
	static void read_all(Deserializer *p_deserializer, Wire *p_data, int p_count) { p_deserializer->get_uint8_array(p_data, p_count); }
};

template <>
struct Element<String> {
	static const bool DIRECT = false;
	static void write(Serializer *p_serializer, const String &p_value) { p_serializer->add_string(p_value); }
	static String read(Deserializer *p_deserializer) { return p_deserializer->get_string(); }
};

// ---- writing ----

template <class T>
void write_array(Serializer *p_serializer, const DVector<T> &p_array) {
	bool direct = Element<T>::DIRECT && p_serializer->has_direct_arrays();
	int count = p_array.size();
	p_serializer->add_uint32(count);
	DVectorReadLock<T> elements(p_array);
	if constexpr (Element<T>::DIRECT) {
		static_assert(sizeof(T) == sizeof(typename Element<T>::Wire), "elements are written as they are");
		if (direct) {
			Element<T>::write_all(p_serializer, (const typename Element<T>::Wire *)elements.ptr(), count);
			return;
		}
	}
	for (int i = 0; i < count; i++)
		Element<T>::write(p_serializer, elements.ptr()[i]);
}

// Whether writing p_value through a writer of this engine's own may run other
// code: an object's serialize, here or deeper in a nested array.
bool may_run_object_code(const Variant &p_value) {
	Variant::Type type = p_value.get_type();
	return type == Variant::IOBJ || type == Variant::VARIANT_ARRAY;
}

// Writes the elements from p_from on in place, under one read lock, up to
// the first that may run code; answers where it stopped.
int write_plain_elements(Serializer *p_serializer, const DVector<Variant> &p_array, int p_from) {
	DVectorReadLock<Variant> elements(p_array);
	int i = p_from;
	for (; i < p_array.size() && !may_run_object_code(elements.ptr()[i]); i++)
		p_serializer->add_variant(elements.ptr()[i]);
	return i;
}

// Code that runs while an element is written (an object's own, or a script
// implementing the writer) must find no block of this array locked: such
// elements are copied out first. A writer that takes arrays directly is the
// engine's own, so plain values go out in place.
void write_variant_array(Serializer *p_serializer, const DVector<Variant> &p_array) {
	int count = p_array.size();
	p_serializer->add_uint32(count);
	bool in_place = p_serializer->has_direct_arrays();
	for (int i = 0; i < count;) {
		if (in_place)
			i = write_plain_elements(p_serializer, p_array, i);
		if (i < count)
			p_serializer->add_variant(p_array.get(i++));
	}
}

void write_image(Serializer *p_serializer, const Image &p_image) {
	int format = p_image.get_format();
	if (p_image.empty() || format < 0 || format >= IMAGE_FORMAT_COUNT) {
		p_serializer->add_string("empty");
		return;
	}
	p_serializer->add_string(IMAGE_FORMAT_NAMES[format]);
	p_serializer->add_uint32(p_image.get_width());
	p_serializer->add_uint32(p_image.get_height());
	write_array(p_serializer, p_image.get_data());
}

// A stored object by its id; an unsaved one inline: its type, its creation
// parameters and its state.
void write_object(Serializer *p_serializer, const IObjRef &p_object) {
	if (p_object.is_null()) {
		p_serializer->add_uint8(IOBJ_NULL);
		return;
	}
	if (p_object->get_ID() != OBJ_INVALID_ID) {
		p_serializer->add_uint8(IOBJ_BY_ID);
		p_serializer->add_uint32(p_object->get_ID());
		return;
	}
	IAPIRef iapi = p_object;
	if (iapi.is_null()) {
		ERR_PRINT("INVALID IOBJ");
		p_serializer->add_uint8(IOBJ_NULL);
		return;
	}
	p_serializer->add_uint8(IOBJ_INLINE);
	p_serializer->add_string(iapi->persist_as());
	iapi->serialize_creation_params(p_serializer);
	iapi->serialize(p_serializer, IAPI::PropertyInfo::USAGE_SERIALIZE);
}

// ---- reading ----

// The array r_value holds when it is of p_type, so that reading into it
// reuses its block (an array another copy shares gets a private block on
// the first write, as every change of a shared array does); an empty one
// otherwise. r_value is left NIL either way.
template <class T>
DVector<T> take_array(Variant &r_value, Variant::Type p_type, DVector<T> (Variant::*p_get)() const) {
	DVector<T> array;
	if (r_value.get_type() == p_type)
		array = (r_value.*p_get)();
	r_value.clear();
	return array;
}

// Has p_fill set every element of r_array under one write lock; false when
// the elements could not be made private. The lock is gone on return, so
// the caller may drop the array: a block dropped while locked would stay
// locked for every other copy that shares it.
template <class T, class F>
bool write_elements(DVector<T> &r_array, F p_fill) {
	DVectorWriteLock<T> elements(r_array);
	if (elements.ptr())
		p_fill(elements.ptr());
	return elements.ptr() != nullptr;
}

// Sizes r_array (a new one, or one to reuse) to p_count elements and has
// p_fill set every one of them (numbers are not cleared first). Without
// memory for it the array is left empty and the stream failed: the elements
// were not read, so what follows them cannot be.
template <class T, class F>
void fill_array(Deserializer *p_deserializer, DVector<T> &r_array, int p_count, F p_fill) {
	if (r_array.resize_for_overwrite(p_count) == OK && write_elements(r_array, p_fill))
		return;
	r_array = DVector<T>();
	p_deserializer->set_error();
}

// Reads p_count elements into r_array, resized. The count has been checked
// against the bytes left, so the array is no larger than the stream can
// fill. Once the stream has failed nothing more is read: the remaining
// elements get their defaults. Numbers and bytes come in one call when the
// reader takes arrays directly; the elements are cleared if that read
// failed.
template <class T>
void read_array(Deserializer *p_deserializer, int p_count, DVector<T> &r_array) {
	bool direct = Element<T>::DIRECT && p_deserializer->has_direct_arrays();
	fill_array<T>(p_deserializer, r_array, p_count, [p_deserializer, p_count, direct](T *r_elements) {
		if constexpr (Element<T>::DIRECT) {
			static_assert(sizeof(T) == sizeof(typename Element<T>::Wire), "elements are read as they are");
			if (direct) {
				Element<T>::read_all(p_deserializer, (typename Element<T>::Wire *)r_elements, p_count);
				if (p_deserializer->get_error())
					memset((void *)r_elements, 0, sizeof(T) * p_count);
				return;
			}
		}
		for (int i = 0; i < p_count; i++)
			r_elements[i] = p_deserializer->get_error() ? T() : Element<T>::read(p_deserializer);
	});
}

// Variants nest, so a new array is not made at the full count up front: it
// grows as elements arrive, and a stream that claims many elements in every
// level of a deep nest costs no more memory than the elements it holds. The
// elements of a reused array are read into in place. Stops at a failed
// stream and keeps the elements read; running out of memory fails the
// stream, since the elements not read cannot be skipped.
void read_variant_array(Deserializer *p_deserializer, int p_count, DVector<Variant> &r_array) {
	const int FIRST_ROOM = 64;
	if (r_array.size() > p_count)
		r_array.resize(p_count);
	int read = 0;
	while (read < p_count && !p_deserializer->get_error()) {
		if (read == r_array.size() && r_array.resize(MIN(p_count, MAX(FIRST_ROOM, read * 2))) != OK)
			break;
		int room = r_array.size(); // counted once: every count asks the pool
		DVectorWriteLock<Variant> elements(r_array);
		if (!elements.ptr())
			break;
		for (; read < room && !p_deserializer->get_error(); read++)
			elements.ptr()[read].deserialize(p_deserializer);
	}
	if (read < p_count)
		p_deserializer->set_error(); // already failed, or out of memory
	r_array.resize(read);
}

// An array of numbers, bytes or strings into r_value, reusing the array it
// holds when it is of p_type; the block read into is handed over, not
// shared.
template <class T>
void read_typed_array(Deserializer *p_deserializer, int p_count, Variant &r_value, Variant::Type p_type, DVector<T> (Variant::*p_get)() const, void (Variant::*p_set)(DVector<T> &&)) {
	DVector<T> array = take_array(r_value, p_type, p_get);
	read_array(p_deserializer, p_count, array);
	(r_value.*p_set)(std::move(array));
}

// Math values are runs of numbers. A reader that takes arrays directly
// reads a run in one call when all of it is there; a cut run is read number
// by number, so what is read, failed and reported stays the same.
void read_numbers(Deserializer *p_deserializer, float *r_numbers, int p_count) {
	p_deserializer->get_float_array(r_numbers, p_count);
}

void read_numbers(Deserializer *p_deserializer, double *r_numbers, int p_count) {
	p_deserializer->get_double_array(r_numbers, p_count);
}

void read_numbers(Deserializer *p_deserializer, Uint8 *r_numbers, int p_count) {
	p_deserializer->get_uint8_array(r_numbers, p_count);
}

// False, with nothing read, when the run must go number by number.
template <class N, int COUNT>
bool read_run(Deserializer *p_deserializer, N (&r_run)[COUNT]) {
	if (!p_deserializer->has_direct_arrays() || p_deserializer->get_bytes_left() < int(sizeof(N)) * COUNT)
		return false;
	read_numbers(p_deserializer, r_run, COUNT);
	return true;
}

Vector3 read_vector3(Deserializer *p_deserializer) {
	float run[3];
	if (!read_run(p_deserializer, run))
		return p_deserializer->get_vector3();
	return Vector3(run[0], run[1], run[2]);
}

Matrix4 read_matrix4(Deserializer *p_deserializer) {
	double run[16];
	if (!read_run(p_deserializer, run))
		return p_deserializer->get_matrix4();
	Matrix4 m;
	for (int i = 0; i < 16; i++)
		m.m[i] = run[i];
	return m;
}

Plane read_plane(Deserializer *p_deserializer) {
	double run[4];
	if (!read_run(p_deserializer, run))
		return p_deserializer->get_plane();
	Plane p;
	p.normal = Vector3(run[0], run[1], run[2]);
	p.d = run[3];
	return p;
}

Rect3 read_rect3(Deserializer *p_deserializer) {
	float run[6];
	if (!read_run(p_deserializer, run))
		return p_deserializer->get_rect3();
	Rect3 r;
	r.pos = Vector3(run[0], run[1], run[2]);
	r.size = Vector3(run[3], run[4], run[5]);
	return r;
}

Quat read_quat(Deserializer *p_deserializer) {
	double run[4];
	if (!read_run(p_deserializer, run))
		return p_deserializer->get_quat();
	Quat q;
	q.x = run[0];
	q.y = run[1];
	q.z = run[2];
	q.w = run[3];
	return q;
}

Color read_color(Deserializer *p_deserializer) {
	Uint8 run[4];
	if (!read_run(p_deserializer, run))
		return p_deserializer->get_color();
	return Color(run[0], run[1], run[2], run[3]);
}

int find_image_format(const String &p_name) {
	for (int i = 0; i < IMAGE_FORMAT_COUNT; i++)
		if (p_name == IMAGE_FORMAT_NAMES[i])
			return i;
	return -1;
}

Error read_array_value(Deserializer *p_deserializer, Variant::Type p_type, Variant &r_value) {
	int count = int(p_deserializer->get_uint32());
	if (count <= 0) {
		// An empty array reads back as NIL, as create reports; a negative
		// count is no writer's.
		if (count < 0)
			p_deserializer->set_error();
		r_value.create(count, p_type);
		return OK;
	}
	// The fewest bytes an element takes: a string's count, a Variant's tag.
	int min_bytes = p_type == Variant::REAL_ARRAY ? 8 : (p_type == Variant::INT_ARRAY || p_type == Variant::STRING_ARRAY) ? 4 : 1;
	if (!p_deserializer->check_count(count, min_bytes)) {
		r_value.clear();
		return ERR_INVALID_DATA;
	}
	switch (p_type) {
		case Variant::INT_ARRAY:
			read_typed_array(p_deserializer, count, r_value, p_type, &Variant::get_int_array, &Variant::set_int_array);
			break;
		case Variant::REAL_ARRAY:
			read_typed_array(p_deserializer, count, r_value, p_type, &Variant::get_real_array, &Variant::set_real_array);
			break;
		case Variant::STRING_ARRAY:
			read_typed_array(p_deserializer, count, r_value, p_type, &Variant::get_string_array, &Variant::set_string_array);
			break;
		case Variant::BYTE_ARRAY:
			read_typed_array(p_deserializer, count, r_value, p_type, &Variant::get_byte_array, &Variant::set_byte_array);
			break;
		default: {
			DVector<Variant> elements = take_array(r_value, p_type, &Variant::get_variant_array);
			read_variant_array(p_deserializer, count, elements);
			if (elements.size() > 0)
				r_value.set_variant_array(std::move(elements));
		}
	}
	return OK;
}

Error read_image(Deserializer *p_deserializer, Variant &r_value) {
	String name = p_deserializer->get_string();
	if (name == "empty") {
		r_value = Image();
		return OK;
	}
	int format = find_image_format(name);
	if (format < 0) {
		r_value.clear();
		p_deserializer->set_error();
		ERR_PRINT("Invalid Format");
		return ERR_INVALID_DATA;
	}
	Uint32 width = p_deserializer->get_uint32();
	Uint32 height = p_deserializer->get_uint32();
	Uint32 size = p_deserializer->get_uint32();
	if (!p_deserializer->check_count(size, 1)) {
		r_value.clear();
		return ERR_INVALID_DATA;
	}
	DVector<Uint8> bytes;
	read_array<Uint8>(p_deserializer, size, bytes);
	// The image refuses a size out of range, or too few bytes for its size.
	r_value = Image(width, height, Image::Format(format), bytes);
	return OK;
}

// Reads the type and creation parameters of an object written inline and
// asks the persistence manager for a new object of that type; null when
// there is none to make.
IAPIRef create_inline_object(Deserializer *p_deserializer) {
	String type = p_deserializer->get_string();
	Table<String, Variant> params;
	IAPI::deserialize_creation_params(p_deserializer, &params);
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	if (!persist || p_deserializer->get_error())
		return IAPIRef();
	return persist->instance_type(type, params);
}

IAPIRef load_object(ObjID p_id) {
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	ERR_FAIL_COND_V(!persist, IAPIRef());
	return persist->load(p_id);
}

Error read_object(Deserializer *p_deserializer, Variant &r_value) {
	switch (p_deserializer->get_uint8()) {
		case IOBJ_NULL:
			r_value = IObjRef();
			break;
		case IOBJ_BY_ID:
			r_value = IObjRef(load_object(ObjID(p_deserializer->get_uint32())));
			break;
		case IOBJ_INLINE: {
			IAPIRef iapi = create_inline_object(p_deserializer);
			// Its state cannot be skipped without the object: the rest of
			// the stream is lost.
			DES_FAIL_COND_V(p_deserializer, iapi.is_null(), ERR_BUG);
			iapi->deserialize(p_deserializer);
			r_value = IObjRef(iapi);
		} break;
		case IOBJ_ON_DEMAND:
			r_value = IObjOnDemand(ObjID(p_deserializer->get_uint32()));
			break;
	}
	return OK;
}

Error read_on_demand(Deserializer *p_deserializer, Variant &r_value) {
	switch (p_deserializer->get_uint8()) {
		case 0:
			r_value = IObjOnDemand();
			break;
		case 1:
			r_value = IObjOnDemand(ObjID(p_deserializer->get_uint32()));
			break;
	}
	return OK;
}

// The payload of a value whose tag has been read (any byte may arrive).
Error read_value(Deserializer *p_deserializer, int p_tag, Variant &r_value) {
	switch (p_tag) {
		case Variant::NIL:
			return OK;
		case Variant::BOOL:
			r_value = p_deserializer->get_uint8() != 0;
			return OK;
		case Variant::INT:
			r_value = int(p_deserializer->get_uint32());
			return OK;
		case Variant::REAL:
			r_value = p_deserializer->get_double();
			return OK;
		case Variant::STRING:
			r_value = p_deserializer->get_string();
			return OK;
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::STRING_ARRAY:
		case Variant::BYTE_ARRAY:
		case Variant::VARIANT_ARRAY:
			return read_array_value(p_deserializer, Variant::Type(p_tag), r_value);
		case Variant::VECTOR3:
			r_value = read_vector3(p_deserializer);
			return OK;
		case Variant::MATRIX4:
			r_value = read_matrix4(p_deserializer);
			return OK;
		case Variant::PLANE:
			r_value = read_plane(p_deserializer);
			return OK;
		case Variant::RECT3:
			r_value = read_rect3(p_deserializer);
			return OK;
		case Variant::QUAT:
			r_value = read_quat(p_deserializer);
			return OK;
		case Variant::COLOR:
			r_value = read_color(p_deserializer);
			return OK;
		case Variant::IMAGE:
			return read_image(p_deserializer, r_value);
		case Variant::IOBJ:
		case Variant::IOBJ_OD:
			// Loading or creating objects is for trusted streams only.
			DES_FAIL_COND_V(p_deserializer, !p_deserializer->get_allow_objects(), ERR_UNAUTHORIZED);
			return p_tag == Variant::IOBJ ? read_object(p_deserializer, r_value) : read_on_demand(p_deserializer, r_value);
	}
	// The rest of the stream cannot be told apart from garbage.
	p_deserializer->set_error();
	ERR_PRINT("Invalid Variant Type");
	return ERR_INVALID_DATA;
}

} // namespace

void Variant::serialize(Serializer *p_serializer) const {
	NestingLevel<Serializer> level(p_serializer);
	if (!level.is_entered()) {
		p_serializer->add_uint8(NIL);
		return;
	}
	p_serializer->add_uint8(_type);
	switch (_type) {
		case NIL:
			break;
		case BOOL:
			p_serializer->add_uint8(_t._bool ? 1 : 0);
			break;
		case INT:
			p_serializer->add_uint32(_t._int);
			break;
		case REAL:
			p_serializer->add_double(_t._real);
			break;
		case STRING:
			p_serializer->add_string(_str);
			break;
		case INT_ARRAY:
			write_array(p_serializer, *_payload<DVector<int> >());
			break;
		case REAL_ARRAY:
			write_array(p_serializer, *_payload<DVector<double> >());
			break;
		case STRING_ARRAY:
			write_array(p_serializer, *_payload<DVector<String> >());
			break;
		case BYTE_ARRAY:
			write_array(p_serializer, *_payload<DVector<Uint8> >());
			break;
		case VARIANT_ARRAY:
			write_variant_array(p_serializer, *_payload<DVector<Variant> >());
			break;
		case VECTOR3:
			p_serializer->add_vector3(*_payload<Vector3>());
			break;
		case MATRIX4:
			p_serializer->add_matrix4(*_payload<Matrix4>());
			break;
		case PLANE:
			p_serializer->add_plane(*_payload<Plane>());
			break;
		case RECT3:
			p_serializer->add_rect3(*_payload<Rect3>());
			break;
		case QUAT:
			p_serializer->add_quat(*_payload<Quat>());
			break;
		case COLOR:
			p_serializer->add_color(*_payload<Color>());
			break;
		case IMAGE:
			write_image(p_serializer, *_payload<Image>());
			break;
		case IOBJ:
			write_object(p_serializer, *_payload<IObjRef>());
			break;
		case IOBJ_OD:
			p_serializer->add_uint8(1);
			p_serializer->add_uint32(_payload<IObjOnDemand>()->get_ID());
			break;
	}
}

Error Variant::deserialize(Deserializer *p_deserializer) {
	NestingLevel<Deserializer> level(p_deserializer);
	if (!level.is_entered())
		return ERR_INVALID_DATA;
	int tag = p_deserializer->get_uint8();
	// Only a value of the type read keeps its storage. Objects are loaded
	// or made anew, and an unknown or refused tag leaves the value empty.
	if (tag != _type || tag == IOBJ || tag == IOBJ_OD)
		clear();
	Error err = read_value(p_deserializer, tag, *this);
	if (err == OK && p_deserializer->get_error())
		err = ERR_INVALID_DATA;
	return err;
}
