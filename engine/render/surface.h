/*
 * Sets the terms on which geometry passes between the code that builds it and the renderer's
 * surfaces. A builder joins FORMAT_ bits, gives them to create() with the counts, then passes each
 * array to set_array() under its ARRAY_ number. Readers such as Mesh go the other way, checking
 * the format and primitive type before they fetch lengths and arrays.
 */
#ifndef SURFACE_H
#define SURFACE_H

#include "render/material.h"
#include "types/iapi/iapi.h"
#include "types/math/rect3.h"

// One drawable batch of geometry: a fixed number of vertices whose
// attributes are interleaved in one record, an optional index array, a
// primitive type, a material and a bounding box. create() lays it out once;
// set_array() then fills it array by array. Surfaces are made by the
// renderer.
class Surface : public IAPI {
public:
	// Each value doubles as a bit position in ArrayFormat, so it must be unique and fit an int's
	// bits. The runs are consecutive: UV set 3 is ARRAY_TEX_UV_0 + 3 = 11, and the custom arrays
	// fill 22 to 29, just below ARRAY_INDEX.
	enum ArrayType {
		ARRAY_VERTEX = 0,
		ARRAY_NORMAL = 2,
		ARRAY_BINORMAL = 3,
		ARRAY_TANGENT = 4,
		ARRAY_COLOR = 5,
		ARRAY_TEX_UV_0 = 8,
		ARRAY_TEX_UV_1,
		ARRAY_TEX_UV_2,
		ARRAY_TEX_UV_3,
		ARRAY_TEX_UV_4,
		ARRAY_TEX_UV_5,
		ARRAY_TEX_UV_6,
		ARRAY_TEX_UV_7,
		ARRAY_WEIGHTS = 16,
		ARRAY_CUSTOM_0 = 22,
		ARRAY_CUSTOM_1,
		ARRAY_CUSTOM_2,
		ARRAY_CUSTOM_3,
		ARRAY_CUSTOM_4,
		ARRAY_CUSTOM_5,
		ARRAY_CUSTOM_6,
		ARRAY_CUSTOM_7,
		ARRAY_INDEX = 30,
		ARRAY_MAX = 32
	};

	// One bit per array, joined with |: vertices and normals give 1 | 4 = 5.
	enum ArrayFormat {
		FORMAT_ARRAY_VERTEX = 1 << ARRAY_VERTEX,
		FORMAT_ARRAY_NORMAL = 1 << ARRAY_NORMAL,
		FORMAT_ARRAY_BINORMAL = 1 << ARRAY_BINORMAL,
		FORMAT_ARRAY_TANGENT = 1 << ARRAY_TANGENT,
		FORMAT_ARRAY_COLOR = 1 << ARRAY_COLOR,
		FORMAT_ARRAY_TEX_UV_0 = 1 << ARRAY_TEX_UV_0,
		FORMAT_ARRAY_TEX_UV_1 = 1 << ARRAY_TEX_UV_1,
		FORMAT_ARRAY_TEX_UV_2 = 1 << ARRAY_TEX_UV_2,
		FORMAT_ARRAY_TEX_UV_3 = 1 << ARRAY_TEX_UV_3,
		FORMAT_ARRAY_TEX_UV_4 = 1 << ARRAY_TEX_UV_4,
		FORMAT_ARRAY_TEX_UV_5 = 1 << ARRAY_TEX_UV_5,
		FORMAT_ARRAY_TEX_UV_6 = 1 << ARRAY_TEX_UV_6,
		FORMAT_ARRAY_TEX_UV_7 = 1 << ARRAY_TEX_UV_7,
		FORMAT_ARRAY_WEIGHTS = 1 << ARRAY_WEIGHTS,
		FORMAT_ARRAY_CUSTOM_0 = 1 << ARRAY_CUSTOM_0,
		FORMAT_ARRAY_CUSTOM_1 = 1 << ARRAY_CUSTOM_1,
		FORMAT_ARRAY_CUSTOM_2 = 1 << ARRAY_CUSTOM_2,
		FORMAT_ARRAY_CUSTOM_3 = 1 << ARRAY_CUSTOM_3,
		FORMAT_ARRAY_CUSTOM_4 = 1 << ARRAY_CUSTOM_4,
		FORMAT_ARRAY_CUSTOM_5 = 1 << ARRAY_CUSTOM_5,
		FORMAT_ARRAY_CUSTOM_6 = 1 << ARRAY_CUSTOM_6,
		FORMAT_ARRAY_CUSTOM_7 = 1 << ARRAY_CUSTOM_7,
		FORMAT_ARRAY_INDEX = 1 << ARRAY_INDEX
	};

	enum {
		FLAG_PACK_VERTICES = 2 // kept, no effect
	};

	enum CustomFormat {
		CUSTOM_FLOAT = 1,
		CUSTOM_FLOAT_2,
		CUSTOM_FLOAT_3,
		CUSTOM_INT32,
		CUSTOM_INT16,
		CUSTOM_INT8
	};

	enum PrimitiveType {
		PRIMITIVE_POINTS,
		PRIMITIVE_LINES,
		PRIMITIVE_LINE_STRIP,
		PRIMITIVE_LINE_LOOP,
		PRIMITIVE_TRIANGLES,
		PRIMITIVE_TRIANGLE_STRIP,
		PRIMITIVE_TRIANGLE_FAN
	};

	enum {
		// Negative, so it cannot be mistaken for a real index count.
		NO_INDEX_ARRAY = -1,
		MAX_WEIGHTS = 4,
		MAX_WEIGHT_BYTES = 8
	};

	IOBJ_TYPE(Surface, IAPI)

	virtual void set_material(const IRef<Material> &p_material) = 0;
	virtual IRef<Material> get_material() const = 0;
	// Positions go in as one flat real array, indices as an int array.
	virtual void set_array(int p_type, const Variant &p_array) = 0;
	virtual Variant get_array(int p_type) const = 0;
	// Counts vertices, not reals; the position array holds three times as many entries.
	virtual int get_array_len() const = 0;
	virtual int get_index_array_len() const = 0;
	virtual int get_format() const = 0;
	virtual int get_flags() const = 0;
	virtual int get_custom_array_format_flags(int p_custom_array) const = 0;
	virtual int get_primitive_type() const = 0;
	virtual bool has_alpha() const = 0;
	// Both lengths count elements: the renderer's test cube passes 36 for each, though its
	// position array has 108 reals.
	virtual void create(int p_primitive, int p_format, int p_flags, int p_array_len, int p_index_array_len = NO_INDEX_ARRAY, const Uint8 *p_custom_formats = nullptr) = 0;
	virtual Rect3 get_AABB() const = 0;
};

#endif
