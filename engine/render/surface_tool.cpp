#include "render/surface_tool.h"

#include <cmath>
#include <cstring>

#include "types/dvector_lock.h"
#include "render/renderer.h"

namespace {

const float SNAP_STEP = 0.0001;
const float WELD_DISTANCE = 0.00001;

// fmodf(p_value, SNAP_STEP), bit for bit, without the C library's
// bit-by-bit loop that took much of an import's welding. Below 2^28 steps
// the truncated quotient times the step (28 + 24 bits) and the value less
// that product are exact in double; a remainder inside the step with the
// value's sign proves the quotient right. Anything else asks fmodf.
float snap_remainder(float p_value) {
	const double step = SNAP_STEP;
	double quotient = std::trunc(double(p_value) / step);
	if (std::fabs(quotient) < 268435456.0) {
		double remainder = double(p_value) - quotient * step;
		if (remainder == 0)
			return std::copysign(0.0f, p_value);
		if (std::fabs(remainder) < step && std::signbit(remainder) == std::signbit(p_value))
			return float(remainder);
	}
	return fmodf(p_value, SNAP_STEP);
}

// As Vector3::snap(SNAP_STEP) gives it.
Vector3 snapped(const Vector3 &p_position) {
	Vector3 h = p_position + Vector3(SNAP_STEP / 2, SNAP_STEP / 2, SNAP_STEP / 2);
	return Vector3(h.x - snap_remainder(h.x), h.y - snap_remainder(h.y), h.z - snap_remainder(h.z));
}

bool layers_close(const Vector3 *p_a, int p_a_count, const Vector3 *p_b, int p_b_count) {
	for (int i = 0; i < p_a_count && i < p_b_count; i++)
		if (p_a[i].distance_to(p_b[i]) > WELD_DISTANCE)
			return false;
	return true;
}

// Welding reads the stored vertices and the waiting ones alike through
// these two views: position, normals and texture coordinates by index.
class StoredVertices {
	const SurfaceTool::Vertex *vertices;
	int count;

	static const Vector3 *row(const Vector<Vector3> &p_layer) { return p_layer.size() ? &p_layer[0] : nullptr; }

public:
	int size() const { return count; }
	const Vector3 &get_position(int p_index) const { return vertices[p_index].vertex; }
	int get_normal_count(int p_index) const { return vertices[p_index].normals.size(); }
	int get_uv_count(int p_index) const { return vertices[p_index].uvs.size(); }
	const Vector3 *get_normals(int p_index) const { return row(vertices[p_index].normals); }
	const Vector3 *get_uvs(int p_index) const { return row(vertices[p_index].uvs); }
	void copy_to(int p_index, SurfaceTool::Vertex &r_vertex) const { r_vertex = vertices[p_index]; }

	StoredVertices(const SurfaceTool::Vertex *p_vertices, int p_count) :
			vertices(p_vertices), count(p_vertices ? p_count : 0) {}
};

class AddedVertices {
	const SurfaceToolBuffer &buffer;

public:
	int size() const { return buffer.size(); }
	const Vector3 &get_position(int p_index) const { return buffer.get_position(p_index); }
	int get_normal_count(int) const { return buffer.get_normal_count(); }
	int get_uv_count(int) const { return buffer.get_uv_count(); }
	const Vector3 *get_normals(int p_index) const { return buffer.get_normals(p_index); }
	const Vector3 *get_uvs(int p_index) const { return buffer.get_uvs(p_index); }
	void copy_to(int p_index, SurfaceTool::Vertex &r_vertex) const { buffer.copy_to(p_index, r_vertex); }

	explicit AddedVertices(const SurfaceToolBuffer &p_buffer) :
			buffer(p_buffer) {}
};

template <class Source>
bool vertices_equal(const Source &p_source, int p_a, int p_b) {
	return p_source.get_position(p_a).distance_to(p_source.get_position(p_b)) <= WELD_DISTANCE
			&& layers_close(p_source.get_uvs(p_a), p_source.get_uv_count(p_a), p_source.get_uvs(p_b), p_source.get_uv_count(p_b))
			&& layers_close(p_source.get_normals(p_a), p_source.get_normal_count(p_a), p_source.get_normals(p_b), p_source.get_normal_count(p_b));
}

// Snapped positions lie on a 0.0001 grid, so two of them are within the
// weld distance only when they are the same point: hashing the exact
// position finds the same first equal vertex as a search of every one.
Uint32 position_hash(const Vector3 &p_position) {
	Uint32 hash = 2166136261u;
	for (float c : { p_position.x, p_position.y, p_position.z }) {
		float component = c == 0 ? 0.0f : c; // -0 and 0 are one point
		Uint32 bits;
		memcpy(&bits, &component, sizeof(bits));
		hash = (hash ^ bits) * 16777619u;
	}
	// The table keeps the low bits, which the multiplications above fill
	// only from the inputs' low bits: positions on round values (whose
	// float mantissas end in zeros) would all share one bucket. Mixing the
	// high bits down spreads them.
	hash ^= hash >> 16;
	hash *= 0x85ebca6bu;
	hash ^= hash >> 13;
	hash *= 0xc2b2ae35u;
	hash ^= hash >> 16;
	return hash;
}

// The unique vertices by position: each bucket chains its vertices in the
// order they were added (first and last of each chain, next of each one).
class WeldTable {
	Vector<int> first;
	Vector<int> last;
	Vector<int> next;
	Uint32 mask;

public:
	// The first unique vertex equal to source vertex p_vertex, or -1;
	// unique vertex i is source vertex p_unique_source[i].
	template <class Source>
	int find(const Source &p_source, int p_vertex, const Vector<int> &p_unique_source) const {
		for (int i = first[position_hash(p_source.get_position(p_vertex)) & mask]; i >= 0; i = next[i])
			if (vertices_equal(p_source, p_unique_source[i], p_vertex))
				return i;
		return -1;
	}

	// Unique vertices are added in order: p_index is the count so far.
	void add(int p_index, const Vector3 &p_position) {
		Uint32 bucket = position_hash(p_position) & mask;
		next[p_index] = -1;
		if (last[bucket] >= 0)
			next[last[bucket]] = p_index;
		else
			first[bucket] = p_index;
		last[bucket] = p_index;
	}

	explicit WeldTable(int p_count) {
		int buckets = 16;
		while (buckets < p_count * 2 && buckets < (1 << 30))
			buckets <<= 1;
		mask = buckets - 1;
		first.resize(buckets);
		last.resize(buckets);
		next.resize(p_count);
		for (int i = 0; i < buckets; i++)
			first[i] = last[i] = -1;
	}
};

Variant int_array_of(const Vector<int> &p_ints) {
	DVector<int> ints;
	ints.resize(p_ints.size());
	{
		DVectorWriteLock<int> w(ints);
		for (int i = 0; w.ptr() && i < p_ints.size(); i++)
			w.ptr()[i] = p_ints[i];
	}
	Variant v;
	v.set_int_array(ints);
	return v;
}

} // namespace

void SurfaceTool::size_layers() {
	for (int bit = 0; bit < Surface::ARRAY_MAX; bit++) {
		if (!(Uint32(format) & (1u << bit)))
			continue;
		if (bit >= Surface::ARRAY_NORMAL && bit <= Surface::ARRAY_TANGENT)
			last_normal.resize(bit - Surface::ARRAY_NORMAL + 1);
		else if (bit >= Surface::ARRAY_TEX_UV_0 && bit <= Surface::ARRAY_TEX_UV_7)
			last_uv.resize(bit - Surface::ARRAY_TEX_UV_0 + 1);
		else if (bit >= Surface::ARRAY_CUSTOM_0 && bit <= Surface::ARRAY_CUSTOM_3)
			last_custom.resize(bit - Surface::ARRAY_CUSTOM_0 + 1);
	}
}

void SurfaceTool::set_normal(const Vector3 &p_normal) {
	ERR_FAIL_COND(last_normal.size()<1);
	last_normal[0] = p_normal;
}

void SurfaceTool::set_binormal(const Vector3 &p_binormal) {
	ERR_FAIL_COND(last_normal.size()<2);
	last_normal[1] = p_binormal;
}

void SurfaceTool::set_tangent(const Vector3 &p_tangent) {
	ERR_FAIL_COND(last_normal.size()<3);
	last_normal[2] = p_tangent;
}

void SurfaceTool::set_uv(const Vector3 &p_uv, int p_layer) {
	ERR_FAIL_INDEX(p_layer, last_uv.size());
	last_uv[p_layer] = p_uv;
}

void SurfaceTool::set_weights(const Uint8 *p_weights) {
	memcpy(last_weights, p_weights, sizeof(last_weights));
}

void SurfaceTool::set_custom(int p_layer, const Variant &p_value) {
	ERR_FAIL_INDEX(p_layer, last_custom.size());
	last_custom[p_layer] = p_value;
}

void SurfaceTool::reserve(int p_count) {
	added.reserve(added.size() + p_count);
}

void SurfaceTool::add_vertex(const Vector3 &p_vertex) {
	added.add(snapped(p_vertex), last_color, last_weights, last_normal, last_uv, last_custom);
}

// The stored array grows once, to its exact new size.
void SurfaceTool::store_added() const {
	int count = added.size();
	if (count == 0)
		return;
	int stored = vertices.size();
	ERR_FAIL_COND(vertices.resize(stored + count));
	{
		DVectorWriteLock<Vertex> w(vertices);
		for (int i = 0; w.ptr() && i < count; i++)
			added.copy_to(i, w.ptr()[stored + i]);
	}
	added.clear();
}

const DVector<SurfaceTool::Vertex> &SurfaceTool::get_vertices() const {
	store_added();
	return vertices;
}

// The index array and the unique vertices, each copied from its first
// place in the source; false, with a report, when the pool runs out.
template <class Source>
bool SurfaceTool::weld(const Source &p_source, DVector<Vertex> &r_unique) {
	int count = p_source.size();
	index_array.clear();
	ERR_FAIL_COND_V(index_array.resize(count), false);
	Vector<int> unique_source;
	ERR_FAIL_COND_V(unique_source.resize(count), false);
	int unique_count = 0;
	WeldTable table(count);
	for (int i = 0; i < count; i++) {
		int found = table.find(p_source, i, unique_source);
		if (found < 0) {
			found = unique_count++;
			unique_source[found] = i;
			table.add(found, p_source.get_position(i));
		}
		index_array[i] = found;
	}
	ERR_FAIL_COND_V(r_unique.resize(unique_count), false);
	DVectorWriteLock<Vertex> w(r_unique);
	for (int i = 0; w.ptr() && i < unique_count; i++)
		p_source.copy_to(unique_source[i], w.ptr()[i]);
	return w.ptr() || unique_count == 0;
}

// Vertices that only wait in the buffer are welded there, so only the
// unique ones are ever copied into vertex records.
void SurfaceTool::index() {
	ERR_FAIL_COND(format & Surface::FORMAT_ARRAY_INDEX);
	DVector<Vertex> unique;
	if (vertices.size() == 0) {
		if (!weld(AddedVertices(added), unique))
			return;
		added.clear();
	} else {
		store_added();
		DVectorReadLock<Vertex> source(vertices);
		if (!weld(StoredVertices(source.ptr(), vertices.size()), unique))
			return;
	}
	vertices = unique;
	format |= Surface::FORMAT_ARRAY_INDEX;
}

Variant SurfaceTool::build_array(int p_array) const {
	int count = vertices.size();
	DVectorReadLock<Vertex> r(vertices);
	const Vertex *v = r.ptr();
	if (p_array == Surface::ARRAY_VERTEX || (p_array >= Surface::ARRAY_NORMAL && p_array <= Surface::ARRAY_TANGENT)) {
		DVector<double> reals;
		reals.resize(count * 3);
		{
			DVectorWriteLock<double> w(reals);
			for (int i = 0; w.ptr() && v && i < count; i++) {
				Vector3 p = p_array == Surface::ARRAY_VERTEX ? v[i].vertex : v[i].normals[p_array - Surface::ARRAY_NORMAL];
				w.ptr()[i * 3] = p.x;
				w.ptr()[i * 3 + 1] = p.y;
				w.ptr()[i * 3 + 2] = p.z;
			}
		}
		Variant a;
		a.set_real_array(reals);
		return a;
	}
	if (p_array >= Surface::ARRAY_TEX_UV_0 && p_array <= Surface::ARRAY_TEX_UV_7) {
		DVector<double> reals;
		reals.resize(count * 2);
		{
			DVectorWriteLock<double> w(reals);
			for (int i = 0; w.ptr() && v && i < count; i++) {
				const Vector3 &uv = v[i].uvs[p_array - Surface::ARRAY_TEX_UV_0];
				w.ptr()[i * 2] = uv.x;
				w.ptr()[i * 2 + 1] = uv.y;
			}
		}
		Variant a;
		a.set_real_array(reals);
		return a;
	}
	if (p_array == Surface::ARRAY_COLOR) {
		Vector<int> colors;
		colors.resize(count);
		for (int i = 0; v && i < count; i++)
			colors[i] = int(v[i].color.to_32()); // ARGB, packed unsigned
		return int_array_of(colors);
	}
	if (p_array == Surface::ARRAY_WEIGHTS) {
		DVector<Uint8> bytes;
		bytes.resize(count * Surface::MAX_WEIGHT_BYTES);
		{
			DVectorWriteLock<Uint8> w(bytes);
			for (int i = 0; w.ptr() && v && i < count; i++)
				memcpy(w.ptr() + i * Surface::MAX_WEIGHT_BYTES, v[i].weights, Surface::MAX_WEIGHT_BYTES);
		}
		Variant a;
		a.set_byte_array(bytes);
		return a;
	}
	return Variant();
}

IRef<Surface> SurfaceTool::commit() {
	store_added();
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND_V(!renderer, IRef<Surface>());
	IRef<Surface> surface = renderer->create_surface();
	ERR_FAIL_COND_V(surface.is_null(), surface);
	surface->create(primitive, format, 0, vertices.size(), index_array.size());
	for (int bit = 0; bit < Surface::ARRAY_MAX; bit++) {
		if (!(Uint32(format) & (1u << bit)))
			continue;
		if (bit == Surface::ARRAY_INDEX) {
			ERR_FAIL_COND_V(index_array.size()==0, IRef<Surface>());
			surface->set_array(bit, int_array_of(index_array));
			continue;
		}
		Variant array = build_array(bit);
		if (!array.is_nil())
			surface->set_array(bit, array);
	}
	return surface;
}

SurfaceTool::SurfaceTool(int p_format, const DVector<Vertex> &p_vertices) :
		format(p_format), vertices(p_vertices) {
	size_layers();
	added.set_layers(last_normal.size(), last_uv.size(), last_custom.size());
}
