#ifndef RENDER_LIST_H
#define RENDER_LIST_H

// The render list: one frame of drawing commands, recorded for replay.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "os/memory.h"
#include "render/renderer.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iref.h"
#include "types/math/color.h"
#include "types/math/matrix4.h"
#include "types/math/rect3.h"

// Records the drawing commands of one frame so that nothing reaches the GPU
// while the frame is described; the rasterizer replays the elements in order
// at the frame's end.
//
// Invariants:
// - Elements, the arrays they point to, matrix copies and IRefCache records
//   all live in `buffer` (BUFFER_SIZE bytes, on the heap), below buffer_pos,
//   each at an address aligned for its type. Recording never allocates.
// - elements[0 .. element_count-1] point at live elements, in recording
//   order (a closed scene block sorted); the other slots are null.
// - sort_keys holds twice MAX_ELEMENTS keys, meaningful only inside
//   sort_scene.
// - Every resource an element points at is held by an IRefCache on the
//   held_references chain (newest first) until clear(), which releases them
//   newest first, after the elements are gone.
// - current_matrices[mode] points at a copy in the buffer, or is null when
//   no matrix of that mode was set since the last clear().
// - last_primitive is the primitive recorded last since the last clear(),
//   with all its arrays in place, or null. A primitive whose normals,
//   colours or UVs equal its arrays points at those copies: arrays are
//   never written once placed, so sharing them is safe.
//
// The two trailing integer parameters are kept for the instantiation's
// name; the list does not depend on them.
template <class T_Light, class T_Texture, class T_Surface, class T_Skeleton, class T_Material, int T_MAX_LIGHTS, int T_UNUSED>
class RenderList {
public:
	enum ElementType {
		TYPE_CLEAR = 0,
		TYPE_SET_LIGHTS = 1,
		TYPE_SET_MATRIX = 2,
		TYPE_SET_MATERIAL = 3,
		TYPE_SET_FOG = 4,
		TYPE_SCENE_BEGIN = 6,
		TYPE_SCENE_END = 7,
		TYPE_SET_TEXTURE = 8,
		TYPE_PRIMITIVE = 9,
		TYPE_SURFACE = 10,
		TYPE_COPY_SCREEN_TO_TEXTURE = 11
	};

	enum {
		GUARD_SIZE = 1024, // kept free for the arrays and references after an element
		PLACEMENT_ALIGN = 8,
		MATRIX_MODES = Renderer::MATRIX_WORLD + 1
	};

	// Primitive flags: bits 0 and 1 hold the point count minus one.
	enum {
		PRIMITIVE_POINTS_MASK = 3,
		PRIMITIVE_HAS_NORMALS = 4,
		PRIMITIVE_HAS_COLORS = 16,
		PRIMITIVE_HAS_UVS = 32
	};

	// Elements own nothing (resources are held on the IRefCache chain),
	// so they are trivially destructible and clear() only forgets them:
	// a frame of particles is tens of thousands of elements.
	struct Element {
		int element_type;
		explicit Element(int p_type) :
				element_type(p_type) {}
	};

	struct Clear : Element {
		int flags = 0;
		float depth = 0;
		Color color = Color(0, 0, 0, 255);
		Clear() :
				Element(TYPE_CLEAR) {}
	};

	struct SetLights : Element {
		Uint8 light_count = 0;
		T_Light **lights = nullptr; // entries are null for null references
		SetLights() :
				Element(TYPE_SET_LIGHTS) {}
	};

	struct SetMatrix : Element {
		int matrix_mode = 0;
		float matrix[16];
		SetMatrix() :
				Element(TYPE_SET_MATRIX) {}
	};

	struct SetMaterial : Element {
		T_Material *material = nullptr;
		SetMaterial() :
				Element(TYPE_SET_MATERIAL) {}
	};

	struct SetFog : Element {
		int mode = 0;
		float density = 0, start = 0, end = 0, index = 0;
		Color color = Color(0, 0, 0, 255);
		int coord_src = 0;
		SetFog() :
				Element(TYPE_SET_FOG) {}
	};

	struct SceneBegin : Element {
		SceneBegin() :
				Element(TYPE_SCENE_BEGIN) {}
	};

	struct SceneEnd : Element {
		SceneEnd() :
				Element(TYPE_SCENE_END) {}
	};

	struct SetTexture : Element {
		T_Texture *texture = nullptr;
		SetTexture() :
				Element(TYPE_SET_TEXTURE) {}
	};

	// A drawable: what it needs of the state, copied when recorded in a
	// scene block (outside one, matrix and lights stay null).
	struct Visual : Element {
		const float *world_matrix = nullptr;
		T_Light **lights = nullptr;
		Uint8 light_count = 0;
		bool has_alpha = false;
		int layer = 0;
		float depth = 0;
		explicit Visual(int p_type) :
				Element(p_type) {}
	};

	struct PrimitiveElement : Visual {
		int primitive_flags = 0;
		float *vertices = nullptr; // 3 per point
		Sint8 *normals = nullptr; // 3 per point, components × 127
		Color *colors = nullptr;
		float *uvs = nullptr; // 2 per point
		T_Material *material = nullptr;
		T_Texture *texture = nullptr;
		int get_point_count() const { return (primitive_flags & PRIMITIVE_POINTS_MASK) + 1; }
		PrimitiveElement() :
				Visual(TYPE_PRIMITIVE) {}
	};

	struct SurfaceElement : Visual {
		Rect3 *aabb = nullptr;
		T_Surface *surface = nullptr;
		T_Skeleton *skeleton = nullptr;
		T_Material *material = nullptr; // the extra pass
		SurfaceElement() :
				Visual(TYPE_SURFACE) {}
	};

	struct CopyScreenToTexture : Element {
		T_Texture *texture = nullptr;
		CopyScreenToTexture() :
				Element(TYPE_COPY_SCREEN_TO_TEXTURE) {}
	};

private:
	// A drawable's place in its block: layer first; opaque before
	// transparent; opaque front to back, transparent back to front. Each
	// field ascends in the order drawn.
	struct SortKey {
		Uint32 layer; // the signed layer, offset to compare unsigned
		Uint32 transparent;
		Uint32 depth;
		Element *element;
	};

	// The sort's digits, least significant first: the depth's four
	// bytes, transparency, then the layer's four bytes.
	enum {
		DEPTH_DIGITS = 4,
		KEY_DIGITS = 9
	};

	static Uint8 key_digit(const SortKey &p_key, int p_digit) {
		if (p_digit < 4)
			return Uint8(p_key.depth >> (8 * p_digit));
		if (p_digit == 4)
			return Uint8(p_key.transparent);
		return Uint8(p_key.layer >> (8 * (p_digit - 5)));
	}

	// The float's bits, remapped so that unsigned order is numeric order
	// (-0 counts as 0; a NaN sorts beyond an infinity instead of breaking
	// the sort's ordering).
	static Uint32 ordered_bits(float p_value) {
		float value = p_value + 0.0f;
		Uint32 bits;
		memcpy(&bits, &value, sizeof(bits));
		return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
	}

	// One held reference, in the buffer; next is the older record.
	struct IRefCache {
		IRef<IAPI> ref;
		IRefCache *next = nullptr;
	};

	const int MAX_ELEMENTS;
	const int BUFFER_SIZE;
	Uint8 *buffer = nullptr; // from the static pool, aligned for any type
	Element **elements = nullptr;
	SortKey *sort_keys = nullptr; // 2 * MAX_ELEMENTS, scratch of sort_scene
	int element_count = 0;
	int buffer_pos = 0;
	bool inside_scene = false;
	IRefCache *held_references = nullptr;
	T_Light **current_lights = nullptr;
	Uint8 current_light_count = 0;
	float *current_matrices[MATRIX_MODES] = { nullptr, nullptr, nullptr };
	T_Material *current_material = nullptr;
	T_Texture *current_texture = nullptr;
	const PrimitiveElement *last_primitive = nullptr;

	static int setting(const char *p_name, int p_default) {
		GlobalVars *vars = GlobalVars::get_singleton();
		Variant value = vars ? vars->get(p_name) : Variant();
		return value.get_type() == Variant::NIL ? p_default : value.get_int();
	}

	// Every placement takes a multiple of PLACEMENT_ALIGN bytes, so with
	// the buffer's own alignment each one is aligned for its type.
	static int rounded(size_t p_bytes) { return int((p_bytes + PLACEMENT_ALIGN - 1) & ~size_t(PLACEMENT_ALIGN - 1)); }

	bool is_render_list_full() const { return BUFFER_SIZE - buffer_pos < GUARD_SIZE; }

	template <class T>
	T *place_element() {
		static_assert(alignof(T) <= PLACEMENT_ALIGN, "placement would be misaligned");
		static_assert(std::is_trivially_destructible<T>::value, "clear() never runs element destructors");
		// The room is negative once arrays have used the guard, so it is
		// compared in signed arithmetic; the report quotes the condition.
		if (int(sizeof(T)) > (BUFFER_SIZE - buffer_pos - GUARD_SIZE)) {
			_ERR_REPORT("Condition ' sizeof(T)>(BUFFER_SIZE-buffer_pos-GUARD_SIZE) ' failed. returned: 0");
			return nullptr;
		}
		ERR_FAIL_COND_V(element_count>=MAX_ELEMENTS, 0);
		T *element = new (buffer + buffer_pos) T;
		elements[element_count++] = element;
		buffer_pos += rounded(sizeof(T));
		return element;
	}

	template <class T>
	T *place_array(int p_count) {
		static_assert(alignof(T) <= PLACEMENT_ALIGN, "placement would be misaligned");
		int to_alloc = rounded(size_t(p_count) * sizeof(T));
		ERR_FAIL_COND_V(to_alloc>(BUFFER_SIZE-buffer_pos), 0);
		T *array = (T *)(buffer + buffer_pos);
		buffer_pos += to_alloc;
		return array;
	}

	// p_last when it holds the same p_count values, else a new copy. A
	// frame of particles repeats one set of UVs, one normal and often one
	// colour quad after quad; shared copies keep what the replay reads per
	// quad, in depth order from all over the buffer, to the element and its
	// corners.
	template <class T>
	T *place_shared_array(const T *p_values, int p_count, T *p_last) {
		if (p_last && memcmp(p_last, p_values, sizeof(T) * size_t(p_count)) == 0)
			return p_last;
		T *copy = place_array<T>(p_count);
		if (copy)
			std::copy(p_values, p_values + p_count, copy);
		return copy;
	}

	float *place_matrix(const Matrix4 &p_matrix) {
		float *copy = place_array<float>(16);
		if (copy)
			std::copy(&p_matrix.m[0], &p_matrix.m[0] + 16, copy);
		return copy;
	}

	// Holds p_ref until clear(); the object, or null for a null reference
	// or when the record does not fit.
	template <class T>
	T *hold(const IRef<T> &p_ref) {
		if (p_ref.is_null())
			return nullptr;
		ERR_FAIL_COND_V(int(sizeof(IRefCache)) > BUFFER_SIZE - buffer_pos, 0);
		IRefCache *cache = new (buffer + buffer_pos) IRefCache;
		buffer_pos += rounded(sizeof(IRefCache));
		cache->ref = IRef<IAPI>(p_ref.ptr());
		cache->next = held_references;
		held_references = cache;
		return p_ref.ptr();
	}

	static int buffer_size_from_kb(int p_kb) {
		return p_kb <= 0 ? 0 : (p_kb > INT_MAX / 1024 ? INT_MAX / 1024 * 1024 : p_kb * 1024);
	}

	// Fills a visual's copy of the state and its depth from p_center.
	void snapshot_state(Visual *p_visual, Vector3 p_center) {
		p_visual->world_matrix = current_matrices[Renderer::MATRIX_WORLD];
		p_visual->lights = current_lights;
		p_visual->light_count = current_light_count;
		if (p_visual->world_matrix)
			p_center = moved_by(p_visual->world_matrix, p_center);
		const float *camera = current_matrices[Renderer::MATRIX_CAMERA];
		if (!camera)
			return;
		Vector3 origin(camera[12], camera[13], camera[14]);
		Vector3 z_axis(camera[8], camera[9], camera[10]);
		p_visual->depth = -((p_center - origin).dot(z_axis));
	}

	// Matrix4::transform of p_point by the stored matrix, read where it
	// lies: every drawable of a frame goes through here, and a Matrix4 built
	// first for it cost more than the product. The sums run in transform's
	// order, so depths and the order they sort in stay the same.
	static Vector3 moved_by(const float *m, const Vector3 &p_point) {
		const Vector3 &p = p_point;
		return Vector3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
				m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
	}

	static Matrix4 matrix_at(const float *p_elements) {
		Matrix4 matrix;
		std::copy(p_elements, p_elements + 16, &matrix.m[0]);
		return matrix;
	}

	static bool is_drawable(const Element *p_element) {
		return p_element->element_type == TYPE_PRIMITIVE || p_element->element_type == TYPE_SURFACE;
	}

	static SortKey sort_key(Element *p_element) {
		const Visual *v = static_cast<const Visual *>(p_element);
		Uint32 depth = ordered_bits(v->depth);
		return SortKey{ Uint32(v->layer) ^ 0x80000000u, Uint32(v->has_alpha), v->has_alpha ? ~depth : depth, p_element };
	}

	// Radix sort of sort_keys[0 .. p_count-1], a digit at a time from
	// the least significant; each pass is stable, so equal keys keep
	// recording order, and a digit every key shares costs no pass. p_digits
	// is DEPTH_DIGITS when every key has the same layer and transparency,
	// which then need no counting either. Returns whichever half of the
	// scratch holds the result.
	SortKey *radix_sort(int p_count, int p_digits) {
		int histogram[KEY_DIGITS][256] = {};
		for (int i = 0; i < p_count; i++)
			for (int d = 0; d < p_digits; d++)
				histogram[d][key_digit(sort_keys[i], d)]++;
		SortKey *from = sort_keys, *to = sort_keys + MAX_ELEMENTS;
		for (int d = 0; d < p_digits; d++) {
			if (histogram[d][key_digit(from[0], d)] == p_count)
				continue;
			int next[256];
			for (int b = 0, start = 0; b < 256; start += histogram[d][b++])
				next[b] = start;
			for (int i = 0; i < p_count; i++)
				to[next[key_digit(from[i], d)]++] = from[i];
			std::swap(from, to);
		}
		return from;
	}

	// Sorts the drawables between the SceneBegin and the SceneEnd just
	// placed; a block holding anything else stays in recording order.
	// Small keys are sorted instead of the elements, which would be
	// fetched from all over the buffer at every comparison.
	void sort_scene() {
		int begin = element_count - 2;
		while (begin >= 0 && is_drawable(elements[begin]))
			begin--;
		bool render_list_valid = begin >= 0 && elements[begin]->element_type == TYPE_SCENE_BEGIN;
		ERR_FAIL_COND(!render_list_valid);
		Element **drawables = elements + begin + 1;
		int count = element_count - 2 - begin;
		if (count < 2)
			return;
		bool depth_only = true;
		for (int i = 0; i < count; i++) {
			sort_keys[i] = sort_key(drawables[i]);
			depth_only = depth_only && sort_keys[i].layer == sort_keys[0].layer && sort_keys[i].transparent == sort_keys[0].transparent;
		}
		const SortKey *sorted = radix_sort(count, depth_only ? int(DEPTH_DIGITS) : int(KEY_DIGITS));
		for (int i = 0; i < count; i++)
			drawables[i] = sorted[i].element;
	}

	// Times 127, truncated toward zero, clamped to -127 .. 127.
	static Sint8 normal_byte(real_t p_component) {
		float scaled = p_component * 127.0f;
		if (!(scaled > -127.0f))
			return -127; // NaN included
		return Sint8(scaled > 127.0f ? 127 : int(scaled));
	}

	// A point with the normal of the one before (a flat or camera-facing
	// quad) takes its bytes as they are.
	void normals_to_bytes(Sint8 *r_bytes, const Vector3 *p_normals, int p_points) {
		for (int i = 0; i < p_points; i++) {
			Sint8 *bytes = r_bytes + i * 3;
			if (i > 0 && p_normals[i] == p_normals[i - 1]) {
				memcpy(bytes, bytes - 3, 3);
				continue;
			}
			const real_t components[3] = { p_normals[i].x, p_normals[i].y, p_normals[i].z };
			for (int c = 0; c < 3; c++)
				bytes[c] = normal_byte(components[c]);
		}
	}

	// p_last is the primitive recorded before, of the same point count, or
	// null.
	bool record_primitive_arrays(PrimitiveElement *re, int p_points, const Vector3 *p_normals, const Color *p_colors, const float *p_uvs, const PrimitiveElement *p_last) {
		if (p_normals) {
			re->primitive_flags |= PRIMITIVE_HAS_NORMALS;
			Sint8 bytes[12];
			normals_to_bytes(bytes, p_normals, p_points);
			re->normals = place_shared_array(bytes, p_points * 3, p_last ? p_last->normals : nullptr);
			ERR_FAIL_COND_V(!re->normals, false);
		}
		if (p_colors) {
			re->primitive_flags |= PRIMITIVE_HAS_COLORS;
			re->colors = place_shared_array(p_colors, p_points, p_last ? p_last->colors : nullptr);
			ERR_FAIL_COND_V(!re->colors, false);
			for (int i = 0; i < p_points; i++)
				if (p_colors[i].a < 255)
					re->has_alpha = true;
		}
		if (p_uvs) {
			re->primitive_flags |= PRIMITIVE_HAS_UVS;
			re->uvs = place_shared_array(p_uvs, p_points * 2, p_last ? p_last->uvs : nullptr);
			ERR_FAIL_COND_V(!re->uvs, false);
		}
		return true;
	}

	void clear_state() {
		element_count = 0;
		buffer_pos = (buffer && elements && sort_keys) ? 0 : BUFFER_SIZE;
		inside_scene = false;
		current_lights = nullptr;
		current_light_count = 0;
		for (float *&matrix : current_matrices)
			matrix = nullptr;
		current_material = nullptr;
		current_texture = nullptr;
		last_primitive = nullptr;
	}

public:
	int get_element_count() const { return element_count; }
	Element *get_element(int p_index) const {
		ERR_FAIL_INDEX_V(p_index, element_count, nullptr);
		return elements[p_index];
	}
	bool is_inside_scene() const { return inside_scene; }

	void clear() {
		if (element_count > 0)
			memset(elements, 0, sizeof(Element *) * size_t(element_count));
		clear_state();
		while (held_references) {
			IRefCache *cache = held_references;
			held_references = cache->next;
			cache->~IRefCache();
		}
	}

	void render_clear(int p_flags, float p_depth, const Color &p_color) {
		ERR_FAIL_COND(is_render_list_full());
		Clear *clear = place_element<Clear>();
		ERR_FAIL_COND(!clear);
		clear->flags = p_flags;
		clear->depth = p_depth;
		clear->color = p_color;
	}

	void render_set_fog(int p_mode, float p_density, float p_start, float p_end, float p_index, const Color &p_color, int p_coord_src) {
		ERR_FAIL_COND(inside_scene);
		SetFog *csetfog = place_element<SetFog>();
		ERR_FAIL_COND(!csetfog);
		csetfog->mode = p_mode;
		csetfog->density = p_density;
		csetfog->start = p_start;
		csetfog->end = p_end;
		csetfog->index = p_index;
		csetfog->color = p_color;
		csetfog->coord_src = p_coord_src;
	}

	// p_lights may be of a base class of T_Light: each is converted as it is
	// held (one of another class is reported and left null).
	template <class T_Given>
	void render_set_lights(const IRef<T_Given> *p_lights, int p_count) {
		ERR_FAIL_COND(is_render_list_full());
		Uint8 count = Uint8(p_count < 0 ? 0 : p_count); // the count is kept modulo 256
		T_Light **lights = place_array<T_Light *>(count);
		ERR_FAIL_COND(!lights);
		for (int i = 0; i < count; i++) {
			IRef<T_Light> light = p_lights[i];
			lights[i] = hold(light);
		}
		current_lights = lights;
		current_light_count = count;
		if (inside_scene)
			return;
		SetLights *set_lights = place_element<SetLights>();
		ERR_FAIL_COND(!set_lights);
		set_lights->lights = lights;
		set_lights->light_count = count;
	}

	void render_set_matrix(int p_matrix_mode, const Matrix4 &p_matrix) {
		ERR_FAIL_COND(is_render_list_full());
		ERR_FAIL_INDEX(p_matrix_mode, MATRIX_MODES);
		ERR_FAIL_COND(inside_scene && p_matrix_mode!=Renderer::MATRIX_WORLD);
		float *matptr = place_matrix(p_matrix);
		ERR_FAIL_COND(!matptr);
		if (!inside_scene) {
			SetMatrix *set_matrix = place_element<SetMatrix>();
			ERR_FAIL_COND(!set_matrix);
			set_matrix->matrix_mode = p_matrix_mode;
			std::copy(matptr, matptr + 16, set_matrix->matrix);
		}
		current_matrices[p_matrix_mode] = matptr;
	}

	// The identity when no matrix of the mode was set since clear().
	Matrix4 render_get_matrix(int p_matrix_mode) const {
		ERR_FAIL_INDEX_V(p_matrix_mode, MATRIX_MODES, Matrix4());
		const float *matrix = current_matrices[p_matrix_mode];
		return matrix ? matrix_at(matrix) : Matrix4();
	}

	void render_primitive_set_material(const IRef<T_Material> &p_material) {
		if (p_material.is_null())
			return;
		ERR_FAIL_COND(is_render_list_full());
		current_material = hold(p_material);
		if (inside_scene)
			return;
		SetMaterial *set_material = place_element<SetMaterial>();
		ERR_FAIL_COND(!set_material);
		set_material->material = current_material;
	}

	void render_primitive_change_texture(const IRef<T_Texture> &p_texture) {
		ERR_FAIL_COND(is_render_list_full());
		ERR_FAIL_COND(p_texture.is_null());
		current_texture = hold(p_texture);
		if (inside_scene)
			return;
		SetTexture *set_texture = place_element<SetTexture>();
		ERR_FAIL_COND(!set_texture);
		set_texture->texture = current_texture;
	}

	void render_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Color *p_colors, const float *p_uvs) {
		ERR_FAIL_COND(is_render_list_full());
		ERR_FAIL_COND(p_points<1 || p_points>4);
		ERR_FAIL_COND(!p_vertices);
		const PrimitiveElement *last = last_primitive && last_primitive->get_point_count() == p_points ? last_primitive : nullptr;
		last_primitive = nullptr;
		PrimitiveElement *re = place_element<PrimitiveElement>();
		ERR_FAIL_COND(!re);
		re->primitive_flags = p_points - 1;
		re->vertices = place_array<float>(p_points * 3);
		ERR_FAIL_COND(!re->vertices);
		Vector3 center;
		for (int i = 0; i < p_points; i++) {
			re->vertices[i * 3] = p_vertices[i].x;
			re->vertices[i * 3 + 1] = p_vertices[i].y;
			re->vertices[i * 3 + 2] = p_vertices[i].z;
			center += p_vertices[i];
		}
		if (!record_primitive_arrays(re, p_points, p_normals, p_colors, p_uvs, last))
			return;
		last_primitive = re;
		re->material = current_material;
		if (re->material && re->material->has_alpha())
			re->has_alpha = true;
		if (!p_uvs)
			current_texture = nullptr; // untextured until the texture changes again
		else if (current_texture && current_texture->has_alpha() && (!re->material || !re->material->has_scissor_enabled()))
			re->has_alpha = true;
		if (!inside_scene)
			return;
		if (re->material)
			re->layer = re->material->get_layer();
		re->texture = current_texture;
		snapshot_state(re, center / real_t(p_points));
	}

	// One surface of a mesh; the skeleton and the extra-pass material may
	// be null.
	void render_mesh(const IRef<T_Surface> &p_surface, const IRef<T_Skeleton> &p_skeleton, const IRef<T_Material> &p_material) {
		ERR_FAIL_COND(is_render_list_full());
		SurfaceElement *surface_element = place_element<SurfaceElement>();
		ERR_FAIL_COND(!surface_element);
		surface_element->surface = hold(p_surface);
		surface_element->skeleton = hold(p_skeleton);
		surface_element->material = hold(p_material);
		if (!inside_scene || !surface_element->surface)
			return;
		T_Surface *surface = surface_element->surface;
		surface_element->has_alpha = surface->has_alpha();
		T_Material *own_material = surface->get_material_gl().ptr();
		if (own_material)
			surface_element->layer = own_material->get_layer();
		surface_element->world_matrix = current_matrices[Renderer::MATRIX_WORLD];
		surface_element->lights = current_lights;
		surface_element->light_count = current_light_count;
		surface_element->aabb = place_array<Rect3>(1);
		ERR_FAIL_COND(!surface_element->aabb);
		*surface_element->aabb = surface->get_AABB();
		const Rect3 &box = *surface_element->aabb;
		snapshot_state(surface_element, box.pos + box.size * 0.5);
	}

	void render_to_texture(const IRef<T_Texture> &p_texture) {
		ERR_FAIL_COND(is_render_list_full());
		ERR_FAIL_COND(inside_scene);
		ERR_FAIL_COND(p_texture.is_null());
		CopyScreenToTexture *csttexture = place_element<CopyScreenToTexture>();
		ERR_FAIL_COND(!csttexture);
		csttexture->texture = hold(p_texture);
	}

	void render_scene_begin() {
		ERR_FAIL_COND(is_render_list_full());
		ERR_FAIL_COND(inside_scene);
		SceneBegin *scene_begin = place_element<SceneBegin>();
		ERR_FAIL_COND(!scene_begin);
		inside_scene = true;
	}

	void render_scene_end() {
		ERR_FAIL_COND(is_render_list_full());
		ERR_FAIL_COND(!inside_scene);
		SceneEnd *scene_end = place_element<SceneEnd>();
		ERR_FAIL_COND(!scene_end);
		inside_scene = false;
		sort_scene();
	}

	// Sized from "render/render_list_elements" and
	// "render/render_list_size_kb", read once.
	RenderList() :
			MAX_ELEMENTS(setting("render/render_list_elements", 32768)),
			BUFFER_SIZE(buffer_size_from_kb(setting("render/render_list_size_kb", 6144))) {
		buffer = (Uint8 *)Memory::alloc_static(BUFFER_SIZE > 0 ? BUFFER_SIZE : 1, "RenderList buffer");
		elements = (Element **)Memory::calloc_static(MAX_ELEMENTS > 0 ? MAX_ELEMENTS : 1, sizeof(Element *), "RenderList elements");
		sort_keys = (SortKey *)Memory::calloc_static(MAX_ELEMENTS > 0 ? 2 * size_t(MAX_ELEMENTS) : 1, sizeof(SortKey), "RenderList sort keys");
		if (!buffer || !elements || !sort_keys)
			buffer_pos = BUFFER_SIZE; // no room: every recording is refused
	}

	~RenderList() {
		clear();
		if (buffer)
			Memory::free_static(buffer);
		if (elements)
			Memory::free_static(elements);
		if (sort_keys)
			Memory::free_static(sort_keys);
	}

	RenderList(const RenderList &) = delete;
	RenderList &operator=(const RenderList &) = delete;
};

#endif
