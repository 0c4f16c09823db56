#ifndef SURFACE_GL14_H
#define SURFACE_GL14_H

#include "drivers/opengl/material_gl.h"
#include "render/surface.h"

// The OpenGL 1.4 surface. Its vertices are interleaved records of stride
// bytes (the arrays of the format in ascending array number) and its
// indices a separate block of 2-byte elements, or 4-byte ones when a
// vertex number or the index count passes 65536.
//
// Both blocks are staged in dynamic memory, which always holds what the
// surface contains: set_array writes there, and with buffer objects the
// staged block is uploaded once, when drawing opens the storage. Surfaces
// with weights stay in memory only (the rasterizer skins them on the
// processor). Colours sit in the record as r, g, b, a bytes; the colour
// array of set_array and get_array keeps the packed ARGB integer.
class Surface_GL14 : public Surface {
	friend class Rasterizer_GL14; // reads the layout while drawing

public:
	// One array of the format: where its elements sit.
	struct ArrayRecord {
		int type = 0; // the array number
		int offset = 0; // in the vertex record, or 0 for the index block
		int size = 0; // bytes per element; 0 for arrays without storage
		bool configured = false; // set_array has filled it
	};

private:
	IRef<Material_GL> material;
	MID vertex_mem;
	MID index_mem;
	bool use_VBO = false;
	Uint32 vertex_id = 0;
	Uint32 index_id = 0;
	bool vertex_dirty = false; // staged vertices not yet uploaded
	bool index_dirty = false;
	Rect3 aabb;
	int array_len = 0;
	int index_array_len = 0;
	int primitive = PRIMITIVE_POINTS;
	int format = 0;
	int flags = 0;
	bool configured = false;
	ArrayRecord *array = nullptr; // array_count records, from the static pool
	int array_count = 0;
	int stride = 0;
	int index_size = 0; // 2 or 4 with an index array
	bool color_alpha = false; // some vertex colour is not opaque

	int find_record(int p_type) const;
	Error reserve_indices(int p_index_array_len);
	Error reserve_vertices();
	void write_floats(const ArrayRecord &p_record, const Variant &p_array, int p_components, Uint8 *p_base);
	void write_colors(const ArrayRecord &p_record, const Variant &p_array, Uint8 *p_base);
	void write_weights(const ArrayRecord &p_record, const Variant &p_array, Uint8 *p_base);
	void write_indices(const Variant &p_array, Uint8 *p_base);
	Variant read_floats(const ArrayRecord &p_record, int p_components, const Uint8 *p_base) const;
	Variant read_colors(const ArrayRecord &p_record, const Uint8 *p_base) const;
	Variant read_weights(const ArrayRecord &p_record, const Uint8 *p_base) const;
	Variant read_indices(const Uint8 *p_base) const;
	void update_aabb(const Variant &p_array);
	bool indices_in_range(const Variant &p_array) const;
	// Checks p_array against the layout of array p_type; reports a mismatch.
	bool check_array(int p_type, const Variant &p_array) const;
	void upload(Uint32 p_target, Uint32 p_id, MID p_mem, bool &r_dirty);

protected:
	// Whether buffer objects may hold the blocks; a test renderer without
	// GL answers false.
	virtual bool buffer_objects_available() const;

public:
	IOBJ_TYPE(Surface_GL14, Surface)
	String persist_as() const override { return "Surface"; }

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;

	void set_material(const IRef<Material> &p_material) override;
	IRef<Material> get_material() const override { return material; }
	const IRef<Material_GL> &get_material_gl() const { return material; }
	void set_array(int p_type, const Variant &p_array) override;
	Variant get_array(int p_type) const override;
	int get_array_len() const override { return array_len; }
	int get_index_array_len() const override { return index_array_len; }
	int get_format() const override { return format; }
	int get_flags() const override { return flags; }
	// Custom arrays have no storage here: always 0.
	int get_custom_array_format_flags(int p_custom_array) const override { return 0; }
	int get_primitive_type() const override { return primitive; }
	bool has_alpha() const override;
	void create(int p_primitive, int p_format, int p_flags, int p_array_len, int p_index_array_len = NO_INDEX_ARRAY, const Uint8 *p_custom_formats = nullptr) override;
	Rect3 get_AABB() const override { return aabb; }

	// The layout, for drawing.
	bool is_configured() const { return configured; }
	int get_stride() const { return stride; }
	int get_index_size() const { return index_size; }
	bool uses_buffer_objects() const { return use_VBO; }
	// The record of array p_type, or null when the format has none.
	const ArrayRecord *get_array_record(int p_type) const;

	// Drawing access. Open binds the buffer (uploading what was staged) and
	// returns null, the base that GL offsets are relative to, or locks the
	// memory block and returns its address. Close undoes it.
	const Uint8 *open_vertex_storage();
	void close_vertex_storage();
	const Uint8 *open_index_storage();
	void close_index_storage();

	// The persistence creator: lays the surface out from "format/..." when
	// all of them are given.
	static IAPIRef create_from_params(const String &p_type, const Table<String, Variant> &p_params);
	void create_from(const Table<String, Variant> &p_params);

	~Surface_GL14();
};

#endif
