#ifndef MESH_GL14_H
#define MESH_GL14_H

#include "drivers/opengl/surface_gl14.h"
#include "render/mesh.h"
#include "types/vector.h"

// The OpenGL 1.4 mesh: the list of its surfaces in drawing order, each
// slot a Surface_GL14 or empty. Stored as "Mesh".
class Mesh_GL14 : public Mesh {
	Vector<IRef<Surface_GL14> > surfaces;
	bool skip_presave = false;

	// The slot a "surfaces/N" path names.
	static int slot_index(const String &p_path);

public:
	IOBJ_TYPE(Mesh_GL14, Mesh)
	String persist_as() const override { return "Mesh"; }

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;
	Variant call(String p_method, const List<Variant> &p_params) override;

	void set_surface_count(int p_count) override;
	int get_surface_count() const override { return surfaces.size(); }
	void add_surface(const IRef<Surface> &p_surface) override;
	void set_surface(int p_index, const IRef<Surface> &p_surface) override;
	IRef<Surface> get_surface(int p_index) const override;
	// The slot's own surface, for the renderer; null for an empty slot.
	const IRef<Surface_GL14> &get_surface_gl(int p_index) const { return surfaces[p_index]; }

	// The persistence creator: an empty mesh.
	static IAPIRef create_from_params(const String &p_type, const Table<String, Variant> &p_params);
};

#endif
