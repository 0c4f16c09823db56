/*
 * Keeps a surface's vertices as one interleaved record per vertex, with an optional index list
 * beside them, in dynamic memory blocks that can be addressed only while locked. create fixes the
 * layout from the format bits and reserves the storage; set_array then checks and converts one
 * array at a time into it and marks the block dirty. With buffer objects in use, the blocks are
 * staging copies that the next open call uploads; otherwise drawing reads the locked blocks
 * directly. Each open call has to be paired with its close call. The property methods map names to
 * array numbers, so that a surface can be saved and rebuilt.
 */
#include "drivers/opengl/surface_gl14.h"

#include "drivers/opengl/gl_calls.h"

#include <cstring>

#include "types/dvector_lock.h"

namespace {

// Property name and Variant type of each array number; "" and NIL for the
// numbers that name no stored array.
const char *const ARRAY_NAMES[Surface::ARRAY_MAX] = {
	"array/vertex", "", "array/normal", "array/binormal", "array/tangent", "array/color", "", "",
	"array/tex_uv_0", "array/tex_uv_1", "array/tex_uv_2", "array/tex_uv_3", "array/tex_uv_4", "array/tex_uv_5", "array/tex_uv_6", "array/tex_uv_7",
	"array/weight_0", "array/weight_1", "array/weight_2", "array/weight_3", "array/weight_4", "array/weight_5", "array/weight_6", "array/weight_7",
	"array/custom_0", "array/custom_1", "array/custom_2", "array/custom_3", "", "", "array/index", ""
};

Variant::Type array_variant_type(int p_type) {
	if (p_type == Surface::ARRAY_VERTEX || (p_type >= Surface::ARRAY_NORMAL && p_type <= Surface::ARRAY_TANGENT) || (p_type >= Surface::ARRAY_TEX_UV_0 && p_type <= Surface::ARRAY_TEX_UV_7))
		return Variant::REAL_ARRAY;
	if (p_type == Surface::ARRAY_COLOR || p_type == Surface::ARRAY_INDEX)
		return Variant::INT_ARRAY;
	// Entry 23 of ARRAY_NAMES is weight_7, the last of the weight names. Only ARRAY_WEIGHTS itself
	// has storage, as element_size shows.
	if (p_type >= Surface::ARRAY_WEIGHTS && p_type <= 23)
		return Variant::BYTE_ARRAY;
	return Variant::NIL;
}

bool is_uv(int p_type) {
	return p_type >= Surface::ARRAY_TEX_UV_0 && p_type <= Surface::ARRAY_TEX_UV_7;
}

bool is_vector(int p_type) {
	return p_type == Surface::ARRAY_VERTEX || (p_type >= Surface::ARRAY_NORMAL && p_type <= Surface::ARRAY_TANGENT);
}

bool is_custom(int p_type) {
	return p_type >= Surface::ARRAY_CUSTOM_0 && p_type <= Surface::ARRAY_CUSTOM_3;
}

// Bytes per element in the vertex record; 0 for arrays without storage.
int element_size(int p_type) {
	// Vectors are three floats, colours four bytes and texture coordinates two floats.
	if (is_vector(p_type))
		return 12;
	if (p_type == Surface::ARRAY_COLOR)
		return 4;
	if (is_uv(p_type))
		return 8;
	if (p_type == Surface::ARRAY_WEIGHTS)
		return Surface::MAX_WEIGHT_BYTES;
	return 0;
}

int count_bits(Uint32 p_bits) {
	int count = 0;
	// p_bits & (p_bits - 1) clears the lowest set bit, so the loop runs once per set bit: 1101
	// becomes 1100, then 1000, then 0, which counts 3.
	for (; p_bits; p_bits &= p_bits - 1)
		count++;
	return count;
}

// Elements of N doubles, packed, to N floats each p_stride bytes apart.
// N is fixed so each copy is a few moves rather than a call, and each float
// is stored where it goes: staging an element and copying it whole stalls
// on reading back what was just written.
template <int N>
void narrow_elements(const double *p_from, int p_count, Uint8 *r_to, int p_stride) {
	for (int i = 0; i < p_count; i++)
		for (int c = 0; c < N; c++) {
			float component = float(p_from[i * N + c]);
			// With N = 3 and a stride of 36, component 1 of element 2 is read from p_from[7] and
			// written at byte 2 * 36 + 4 = 76.
			memcpy(r_to + i * p_stride + c * sizeof(float), &component, sizeof(float));
		}
}

// The inverse of narrow_elements.
template <int N>
void widen_elements(const Uint8 *p_from, int p_stride, int p_count, double *r_to) {
	for (int i = 0; i < p_count; i++) {
		float element[N];
		memcpy(element, p_from + i * p_stride, sizeof(element));
		for (int c = 0; c < N; c++)
			r_to[i * N + c] = element[c];
	}
}

// A dynamic memory block locked for the guard's life; get() is null when
// there is no block or it cannot be locked.
class BlockLock {
	MID mid;
	Uint8 *address = nullptr;

public:
	Uint8 *get() const { return address; }

	explicit BlockLock(MID p_mid) {
		// mid is stored only after the lock succeeded, so the destructor unlocks exactly what this
		// constructor locked.
		if (p_mid.is_null() || Memory::lock(p_mid) != OK)
			return;
		mid = p_mid;
		address = (Uint8 *)Memory::get(mid);
	}
	~BlockLock() {
		if (!mid.is_null())
			Memory::unlock(mid);
	}
	// A copy would unlock the same block a second time.
	BlockLock(const BlockLock &) = delete;
	BlockLock &operator=(const BlockLock &) = delete;
};

// A zeroed block of p_bytes in the default dynamic pool.
MID zeroed_block(int p_bytes, const char *p_description) {
	// Asks for at least one byte, so a surface with no vertices still has a block that can be
	// locked. The zeroing gives arrays that have not been set yet defined contents.
	MID mid = Memory::alloc_dynamic(p_bytes > 0 ? p_bytes : 1, p_description);
	BlockLock lock(mid);
	if (lock.get())
		memset(lock.get(), 0, p_bytes > 0 ? p_bytes : 1);
	return mid;
}

// A new buffer object of p_bytes for p_target; 0 when none was made.
GLuint make_buffer(GLenum p_target, int p_bytes) {
	GLuint id = 0;
	gl.GenBuffersARB(1, &id);
	if (id == 0)
		return 0;
	gl.BindBufferARB(p_target, id);
	// The null pointer reserves the size without supplying data; the contents arrive later through
	// upload.
	gl.BufferDataARB(p_target, p_bytes, nullptr, GL_STATIC_DRAW_ARB);
	// While a buffer is bound, GL takes array pointers as offsets into it, so the binding must not
	// outlive this function.
	gl.BindBufferARB(p_target, 0);
	return id;
}

} // namespace

bool Surface_GL14::buffer_objects_available() const {
	// GLEW fills this flag in during glewInit; before that it reads as false.
	return GLEW_ARB_vertex_buffer_object;
}

int Surface_GL14::find_record(int p_type) const {
	for (int i = 0; i < array_count; i++)
		if (array[i].type == p_type)
			return i;
	return -1;
}

const Surface_GL14::ArrayRecord *Surface_GL14::get_array_record(int p_type) const {
	int idx = find_record(p_type);
	return idx < 0 ? nullptr : &array[idx];
}

Error Surface_GL14::reserve_indices(int p_index_array_len) {
	// The block is kept even when a buffer object exists: set_array writes into it, upload copies
	// from it and get_array reads it back.
	index_mem = zeroed_block(index_size * p_index_array_len, "Surface_GL14 indices");
	if (!use_VBO)
		return OK;
	index_id = make_buffer(GL_ELEMENT_ARRAY_BUFFER_ARB, index_size * p_index_array_len);
	ERR_FAIL_COND_V(index_id==0, FAILED);
	return OK;
}

Error Surface_GL14::reserve_vertices() {
	vertex_mem = zeroed_block(array_len * stride, "Surface_GL14 vertices");
	if (!use_VBO)
		return OK;
	vertex_id = make_buffer(GL_ARRAY_BUFFER_ARB, array_len * stride);
	ERR_FAIL_COND_V(vertex_id==0, FAILED);
	return OK;
}

void Surface_GL14::create(int p_primitive, int p_format, int p_flags, int p_array_len, int p_index_array_len, const Uint8 *p_custom_formats) {
	// The layout can be set only once. After that, set_array may replace contents but not formats
	// or lengths.
	ERR_FAIL_COND(configured);
	ERR_FAIL_COND((p_format&FORMAT_ARRAY_VERTEX)==0);
	ERR_FAIL_COND(p_array_len < 0);
	if (array)
		memdelete_arr(array); // left by a create that could not make a buffer
	// One record for each set bit, including the custom arrays, which take no space.
	array_count = count_bits(p_format);
	array = memnew_arr(ArrayRecord, array_count);
	ERR_FAIL_COND(!array);
	// Surfaces with weights stay in client memory, because skinning reads their positions and
	// weights on the CPU. The choice covers the index block as well.
	use_VBO = buffer_objects_available() && !(p_format & FORMAT_ARRAY_WEIGHTS);

	int offset = 0;
	int record = 0;
	// Records come out in ascending array number, each starting where the previous one ended.
	// Position, normal, colour and the first texture coordinates get offsets 0, 12, 24 and 28, and
	// the stride becomes 36.
	for (int bit = 0; bit < ARRAY_MAX; bit++) {
		if (!(Uint32(p_format) & (1u << bit)))
			continue;
		ArrayRecord &r = array[record++];
		r.type = bit;
		// Indices have a block of their own, so they do not advance the vertex offset.
		if (bit != ARRAY_INDEX) {
			r.offset = offset;
			r.size = element_size(bit);
			offset += r.size;
			continue;
		}
		if (p_index_array_len <= 0) {
			// The surface is still created and the record stays, but set_array refuses to fill it
			// while index_array_len is not positive.
			ERR_PRINT("p_index_array_len==NO_INDEX_ARRAY");
			continue;
		}
		// A vertex number past 65535 needs four bytes, whatever the count.
		index_size = (p_index_array_len > 65536 || p_array_len > 65536) ? 4 : 2;
		r.size = index_size;
		index_array_len = p_index_array_len;
		ERR_FAIL_COND(size_overflows(p_index_array_len, index_size));
		if (reserve_indices(p_index_array_len) != OK)
			return;
	}
	// The stride is known only after the loop, so the product that reserve_vertices allocates is
	// checked here, before the surface counts as configured.
	ERR_FAIL_COND(size_overflows(p_array_len, offset));
	// reserve_vertices reads stride and array_len, so these assignments have to precede it.
	flags = p_flags;
	stride = offset;
	array_len = p_array_len;
	format = p_format;
	primitive = p_primitive;
	configured = true;
	reserve_vertices();
}

bool Surface_GL14::indices_in_range(const Variant &p_array) const {
	// Keeps a draw from reaching past the vertex block. It also makes the narrowing in
	// write_indices lossless: two-byte indices are used only for up to 65536 vertices, so an index
	// that passes is at most 65535, while an unchecked 65536 would wrap to 0.
	DVector<int> indices = p_array.get_int_array();
	DVectorReadLock<int> r(indices);
	for (int i = 0; r.ptr() && i < indices.size(); i++)
		if (r.ptr()[i] < 0 || r.ptr()[i] >= array_len)
			return false;
	return true;
}

void Surface_GL14::write_floats(const ArrayRecord &p_record, const Variant &p_array, int p_components, Uint8 *p_base) {
	DVector<double> reals = p_array.get_real_array();
	DVectorReadLock<double> r(reals);
	if (!r.ptr())
		return;
	// Relies on set_array having checked that the source holds exactly array_len * p_components
	// values.
	if (p_components == 3)
		narrow_elements<3>(r.ptr(), array_len, p_base + p_record.offset, stride);
	else
		narrow_elements<2>(r.ptr(), array_len, p_base + p_record.offset, stride);
}

void Surface_GL14::write_colors(const ArrayRecord &p_record, const Variant &p_array, Uint8 *p_base) {
	DVector<int> colors = p_array.get_int_array();
	DVectorReadLock<int> r(colors);
	// Worked out afresh from each new colour array, so replacing translucent colours with opaque
	// ones clears it again.
	color_alpha = false;
	for (int i = 0; r.ptr() && i < array_len; i++) {
		Color c;
		c.from_32(Uint32(r.ptr()[i]));
		// Stored byte by byte in the order red, green, blue, alpha, whatever the byte order of the
		// machine.
		const Uint8 bytes[4] = { c.r, c.g, c.b, c.a };
		memcpy(p_base + i * stride + p_record.offset, bytes, 4);
		// One vertex with an alpha of 254 is enough for has_alpha to report the whole surface.
		if (c.a != 255)
			color_alpha = true;
	}
}

void Surface_GL14::write_weights(const ArrayRecord &p_record, const Variant &p_array, Uint8 *p_base) {
	DVector<Uint8> bytes = p_array.get_byte_array();
	DVectorReadLock<Uint8> r(bytes);
	// The source is packed at MAX_WEIGHT_BYTES per vertex, while the destination moves on by the
	// full stride.
	for (int i = 0; r.ptr() && i < array_len; i++)
		memcpy(p_base + i * stride + p_record.offset, r.ptr() + i * MAX_WEIGHT_BYTES, MAX_WEIGHT_BYTES);
}

void Surface_GL14::write_indices(const Variant &p_array, Uint8 *p_base) {
	DVector<int> indices = p_array.get_int_array();
	DVectorReadLock<int> r(indices);
	for (int i = 0; r.ptr() && i < index_array_len; i++) {
		if (index_size == 2) {
			Uint16 index = Uint16(r.ptr()[i]);
			memcpy(p_base + i * 2, &index, 2);
		} else {
			Uint32 index = Uint32(r.ptr()[i]);
			memcpy(p_base + i * 4, &index, 4);
		}
	}
}

void Surface_GL14::update_aabb(const Variant &p_array) {
	// Reset first, so a surface without vertices ends with an empty box and not the previous one.
	aabb = Rect3();
	DVector<double> reals = p_array.get_real_array();
	DVectorReadLock<double> r(reals);
	const double *reals_read = r.ptr();
	if (!reals_read || array_len == 0)
		return;
	real_t lowest[3], highest[3];
	// Starts from the first vertex and not from zero, which would stretch the box to the origin
	// for a surface lying away from it.
	for (int c = 0; c < 3; c++)
		lowest[c] = highest[c] = real_t(reals_read[c]);
	for (int i = 1; i < array_len; i++)
		for (int c = 0; c < 3; c++) {
			real_t value = real_t(reals_read[i * 3 + c]);
			lowest[c] = value < lowest[c] ? value : lowest[c];
			highest[c] = value > highest[c] ? value : highest[c];
		}
	Vector3 begin(lowest[0], lowest[1], lowest[2]);
	// The box is a corner and a size: x values of 2, 5 and 3 give a corner at 2 and a size of 3.
	aabb = Rect3(begin, Vector3(highest[0], highest[1], highest[2]) - begin);
}

void Surface_GL14::set_array(int p_type, const Variant &p_array) {
	ERR_FAIL_COND(!configured);
	ERR_FAIL_INDEX(p_type, 32);
	int idx = find_record(p_type);
	ERR_FAIL_COND(idx==-1);
	// The checks below come before any write, so an array that is refused leaves the stored
	// contents and the dirty flags as they were.
	const ArrayRecord &record = array[idx];
	if (is_custom(p_type)) {
		array[idx].configured = true; // custom arrays have no storage
		return;
	}
	if (p_type == ARRAY_INDEX) {
		ERR_FAIL_COND(index_array_len<=0);
		ERR_FAIL_COND(p_array.get_type() != Variant::INT_ARRAY);
		ERR_FAIL_COND(p_array.size() != index_array_len);
		ERR_FAIL_COND(!indices_in_range(p_array));
		BlockLock block(index_mem);
		Uint8 *dst = block.get();
		ERR_FAIL_COND(!dst);
		write_indices(p_array, dst);
		index_dirty = true;
		array[idx].configured = true;
		return;
	}
	// Lengths are counted in single values: four vertices need 12 reals for a vector array, 8 for
	// texture coordinates and 4 integers for colours.
	if (is_vector(p_type)) {
		ERR_FAIL_COND(p_array.get_type() != Variant::REAL_ARRAY);
		ERR_FAIL_COND(p_array.size() != array_len*3);
	} else if (is_uv(p_type)) {
		ERR_FAIL_COND(p_array.get_type() != Variant::REAL_ARRAY);
		ERR_FAIL_COND(p_array.size() != array_len*2);
	} else if (p_type == ARRAY_COLOR) {
		ERR_FAIL_COND(p_array.get_type() != Variant::INT_ARRAY);
		ERR_FAIL_COND(p_array.size() != array_len);
	} else if (p_type == ARRAY_WEIGHTS) {
		ERR_FAIL_COND(p_array.get_type() != Variant::BYTE_ARRAY);
		ERR_FAIL_COND(p_array.size() != array_len*8);
	} else
		ERR_FAIL();

	BlockLock block(vertex_mem);
	Uint8 *dst = block.get();
	ERR_FAIL_COND(!dst);
	if (is_vector(p_type))
		write_floats(record, p_array, 3, dst);
	else if (is_uv(p_type))
		write_floats(record, p_array, 2, dst);
	else if (p_type == ARRAY_COLOR)
		write_colors(record, p_array, dst);
	else
		write_weights(record, p_array, dst);
	// The bounding box depends on positions alone, so the other arrays leave it untouched.
	if (p_type == ARRAY_VERTEX)
		update_aabb(p_array);
	// One flag covers the whole interleaved block, so setting several arrays before a draw costs a
	// single upload.
	vertex_dirty = true;
	array[idx].configured = true;
}

Variant Surface_GL14::read_floats(const ArrayRecord &p_record, int p_components, const Uint8 *p_base) const {
	DVector<double> reals;
	reals.resize(array_len * p_components);
	{
		// The inner scope ends the write lock before the vector is handed to the Variant. Values
		// come back at float precision: a stored 0.1 returns as the nearest float.
		DVectorWriteLock<double> w(reals);
		if (w.ptr() && p_components == 3)
			widen_elements<3>(p_base + p_record.offset, stride, array_len, w.ptr());
		else if (w.ptr())
			widen_elements<2>(p_base + p_record.offset, stride, array_len, w.ptr());
	}
	Variant v;
	v.set_real_array(reals);
	return v;
}

Variant Surface_GL14::read_colors(const ArrayRecord &p_record, const Uint8 *p_base) const {
	DVector<int> colors;
	colors.resize(array_len);
	{
		DVectorWriteLock<int> w(colors);
		for (int i = 0; w.ptr() && i < array_len; i++) {
			const Uint8 *c = p_base + i * stride + p_record.offset;
			// to_32 packs the bytes again as the counterpart of the from_32 in write_colors.
			w.ptr()[i] = int(Color(c[0], c[1], c[2], c[3]).to_32());
		}
	}
	Variant v;
	v.set_int_array(colors);
	return v;
}

Variant Surface_GL14::read_weights(const ArrayRecord &p_record, const Uint8 *p_base) const {
	DVector<Uint8> bytes;
	bytes.resize(array_len * MAX_WEIGHT_BYTES);
	{
		DVectorWriteLock<Uint8> w(bytes);
		for (int i = 0; w.ptr() && i < array_len; i++)
			memcpy(w.ptr() + i * MAX_WEIGHT_BYTES, p_base + i * stride + p_record.offset, MAX_WEIGHT_BYTES);
	}
	Variant v;
	v.set_byte_array(bytes);
	return v;
}

Variant Surface_GL14::read_indices(const Uint8 *p_base) const {
	DVector<int> indices;
	indices.resize(index_array_len);
	{
		DVectorWriteLock<int> w(indices);
		for (int i = 0; w.ptr() && i < index_array_len; i++) {
			if (index_size == 2) {
				Uint16 index;
				memcpy(&index, p_base + i * 2, 2);
				w.ptr()[i] = index;
			} else {
				Uint32 index;
				memcpy(&index, p_base + i * 4, 4);
				// Cannot turn negative, since set_array accepted only indices below array_len,
				// which is itself an int.
				w.ptr()[i] = int(index);
			}
		}
	}
	Variant v;
	v.set_int_array(indices);
	return v;
}

// Reads the staged blocks, which always hold what was uploaded.
Variant Surface_GL14::get_array(int p_type) const {
	ERR_FAIL_COND_V(!configured, Variant());
	ERR_FAIL_INDEX_V(p_type, 32, Variant());
	int idx = find_record(p_type);
	ERR_FAIL_COND_V(idx==-1, Variant());
	const ArrayRecord &a = array[idx];
	// Custom arrays can be marked as set but have no storage, so there is nothing to return.
	if (is_custom(p_type))
		ERR_FAIL_V(Variant());
	// An array that is in the format but was never set is reported, not returned as the zeros in
	// its block.
	ERR_FAIL_COND_V(!a.configured, Variant());
	if (p_type == ARRAY_INDEX) {
		ERR_FAIL_COND_V(index_array_len<=0, Variant());
		BlockLock block(index_mem);
		const Uint8 *src = block.get();
		ERR_FAIL_COND_V(!src, Variant());
		return read_indices(src);
	}
	BlockLock block(vertex_mem);
	const Uint8 *src = block.get();
	ERR_FAIL_COND_V(!src, Variant());
	if (is_vector(p_type))
		return read_floats(a, 3, src);
	if (is_uv(p_type))
		return read_floats(a, 2, src);
	if (p_type == ARRAY_COLOR)
		return read_colors(a, src);
	if (p_type == ARRAY_WEIGHTS)
		return read_weights(a, src);
	ERR_FAIL_V(Variant());
}

void Surface_GL14::upload(Uint32 p_target, Uint32 p_id, MID p_mem, bool &r_dirty) {
	gl.BindBufferARB(p_target, p_id);
	// The buffer is bound before this test because the caller needs it bound even when nothing has
	// changed.
	if (!r_dirty)
		return;
	BlockLock block(p_mem);
	if (block.get())
		gl.BufferSubDataARB(p_target, 0, Memory::get_size(p_mem), block.get());
	r_dirty = false;
}

const Uint8 *Surface_GL14::open_vertex_storage() {
	if (use_VBO) {
		upload(GL_ARRAY_BUFFER_ARB, vertex_id, vertex_mem, vertex_dirty);
		// Null is the right base here: with a buffer bound, base plus record offset is the byte
		// offset GL expects, so normals at offset 12 are passed as address 12.
		return nullptr;
	}
	if (vertex_mem.is_null() || Memory::lock(vertex_mem) != OK)
		return nullptr;
	return (const Uint8 *)Memory::get(vertex_mem);
}

void Surface_GL14::close_vertex_storage() {
	// Undoes whichever step open_vertex_storage took, the binding or the lock, so use_VBO must not
	// change between the two calls.
	if (use_VBO)
		gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
	else if (!vertex_mem.is_null())
		Memory::unlock(vertex_mem);
}

const Uint8 *Surface_GL14::open_index_storage() {
	if (use_VBO) {
		// The element binding is separate from the vertex one, so both storages can be open at the
		// same time.
		upload(GL_ELEMENT_ARRAY_BUFFER_ARB, index_id, index_mem, index_dirty);
		return nullptr;
	}
	if (index_mem.is_null() || Memory::lock(index_mem) != OK)
		return nullptr;
	return (const Uint8 *)Memory::get(index_mem);
}

void Surface_GL14::close_index_storage() {
	// Left bound, this buffer would make a later draw with indices in client memory treat their
	// address as an offset.
	if (use_VBO)
		gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
	else if (!index_mem.is_null())
		Memory::unlock(index_mem);
}

void Surface_GL14::set_material(const IRef<Material> &p_material) {
	IRef<Material_GL> converted = p_material;
	if (converted.is_null() && !p_material.is_null())
		return; // another class: reported by the conversion
	// A null p_material gets this far and removes the material; one of another class returned
	// above and left the current one in place.
	material = converted;
}

bool Surface_GL14::has_alpha() const {
	if (!material.is_null() && material->has_alpha())
		return true;
	return color_alpha;
}

void Surface_GL14::set(String p_path, const Variant &p_value) {
	// Values that arrive before create are dropped without a report, since there is no layout to
	// put them in.
	if (!configured)
		return;
	if (p_path == "material") {
		// The object is narrowed in two steps, to Material here and to this driver's class in
		// set_material, and a failure in either keeps the current material.
		IObjRef object = p_value.get_IOBJ();
		IRef<Material> material = object;
		if (material.is_null() && !object.is_null())
			return; // another class: reported by the conversion
		set_material(material);
		return;
	}
	if (p_path.find("array/") != 0)
		return;
	// The position in ARRAY_NAMES is the array number: "array/normal" is entry 2, so it calls
	// set_array with 2. A name that matches no entry is ignored.
	for (int i = 0; i < ARRAY_MAX; i++)
		if (ARRAY_NAMES[i][0] && p_path == ARRAY_NAMES[i]) {
			set_array(i, p_value);
			return;
		}
}

Variant Surface_GL14::get(String p_path) const {
	if (!configured)
		return Variant();
	if (p_path == "material")
		return IObjRef(material);
	if (p_path == "format/primitive")
		return primitive;
	if (p_path == "format/array")
		return format;
	if (p_path == "format/flags")
		return flags;
	if (p_path == "format/array_len")
		return array_len;
	if (p_path == "format/index_array_len")
		return index_array_len;
	if (p_path == "format/custom_array")
		return Variant(); // always empty, and a Variant holds no empty array
	if (p_path.find("array/") == 0) {
		for (int i = 0; i < ARRAY_MAX; i++)
			if (ARRAY_NAMES[i][0] && p_path == ARRAY_NAMES[i])
				return get_array(i);
		return Variant();
	}
	ERR_FAIL_V(Variant());
}

void Surface_GL14::get_property_list(List<PropertyInfo> *p_list) const {
	if (!configured)
		return;
	// Marks the values create_from needs before a surface can exist. The material and the arrays
	// listed after them go through set once it does.
	const int creation = PropertyInfo::USAGE_CREATION_PARAM;
	for (const char *name : { "format/primitive", "format/array", "format/flags", "format/array_len", "format/index_array_len" })
		p_list->push_back(PropertyInfo(Variant::INT, name, creation));
	p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "format/custom_array", creation));
	p_list->push_back(PropertyInfo(Variant::IOBJ, "material"));
	for (int i = 0; i < array_count; i++) {
		// The type indexes ARRAY_NAMES, so it is checked before the lookup.
		ERR_FAIL_INDEX(array[i].type, 32);
		p_list->push_back(PropertyInfo(array_variant_type(array[i].type), ARRAY_NAMES[array[i].type]));
	}
}

IAPI::PropertyHint Surface_GL14::get_property_hint(String p_path) const {
	if (p_path == "material")
		return PropertyHint(PropertyHint::HINT_IOBJ_TYPE, "Material");
	return PropertyHint();
}

void Surface_GL14::create_from(const Table<String, Variant> &p_params) {
	// These names must all be present, or the surface stays unconfigured. format/custom_array is
	// only tested for, and format/flags may be missing and then counts as 0.
	for (const char *name : { "format/primitive", "format/array", "format/array_len", "format/index_array_len", "format/custom_array" })
		if (!p_params.has(name))
			return;
	const Variant *flags_param = p_params.getptr("format/flags");
	create(p_params.getptr("format/primitive")->get_int(), p_params.getptr("format/array")->get_int(), flags_param ? flags_param->get_int() : 0,
			p_params.getptr("format/array_len")->get_int(), p_params.getptr("format/index_array_len")->get_int());
}

IAPIRef Surface_GL14::create_from_params(const String &p_type, const Table<String, Variant> &p_params) {
	Surface_GL14 *surface = memnew(Surface_GL14);
	ERR_FAIL_COND_V(!surface, IAPIRef());
	// The reference owns the surface from here on. It is returned even if create_from configured
	// nothing, and set and get then ignore their calls.
	IAPIRef ref(surface);
	surface->create_from(p_params);
	return ref;
}

Surface_GL14::~Surface_GL14() {
	// Names are non-zero only where a buffer object was made, and deleting one needs the GL
	// context, so such a surface has to go while the context is still current.
	if (vertex_id)
		gl.DeleteBuffersARB(1, &vertex_id);
	if (index_id)
		gl.DeleteBuffersARB(1, &index_id);
	if (!vertex_mem.is_null())
		Memory::free_dynamic(vertex_mem);
	if (!index_mem.is_null())
		Memory::free_dynamic(index_mem);
	if (array)
		memdelete_arr(array);
}
