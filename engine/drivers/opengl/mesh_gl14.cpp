/*
 * Keeps a mesh's surfaces in numbered slots and exposes them as string-path properties next to the
 * direct calls. Writes through set end in the same set_surface as direct ones, which narrows each
 * surface to Surface_GL14. The count has to be set before a surfaces/N path can be written.
 */
#include "drivers/opengl/mesh_gl14.h"

int Mesh_GL14::slot_index(const String &p_path) {
	// In "surfaces/12" the slash is at 8, so the text from 9 on gives 12.
	return p_path.substr(p_path.find("/") + 1, p_path.length()).to_int();
}

void Mesh_GL14::set(String p_path, const Variant &p_value) {
	if (p_path == "surface_count")
		set_surface_count(p_value.get_int());
	else if (p_path.find("surfaces/") == 0) {
		int idx = slot_index(p_path);
		ERR_FAIL_INDEX(idx, surfaces.size());
		IObjRef object = p_value.get_IOBJ();
		IRef<Surface> surface = object;
		// A null object goes on to empty the slot; only a failed conversion stops here.
		if (surface.is_null() && !object.is_null())
			return; // another class: reported by the conversion
		set_surface(idx, surface);
	} else if (p_path == "skip_presave")
		skip_presave = p_value.get_bool();
}

Variant Mesh_GL14::get(String p_path) const {
	if (p_path == "surface_count")
		return surfaces.size();
	if (p_path.find("surfaces/") == 0) {
		int idx = slot_index(p_path);
		ERR_FAIL_INDEX_V(idx, surfaces.size(), Variant());
		return IObjRef(surfaces[idx]);
	}
	if (p_path == "skip_presave")
		return skip_presave;
	return Variant();
}

void Mesh_GL14::get_property_list(List<PropertyInfo> *p_list) const {
	// Comes before the slots because set refuses an index beyond the current size, so restoring in
	// list order needs the count first.
	p_list->push_back(PropertyInfo(Variant::INT, "surface_count"));
	for (int i = 0; i < surfaces.size(); i++)
		p_list->push_back(PropertyInfo(Variant::IOBJ, String("surfaces/") + String::num(i)));
	p_list->push_back(PropertyInfo(Variant::BOOL, "skip_presave"));
}

IAPI::PropertyHint Mesh_GL14::get_property_hint(String p_path) const {
	if (p_path == "surface_count")
		return PropertyHint(PropertyHint::HINT_RANGE, "0,1023,1");
	if (p_path.find("surfaces") == 0)
		return PropertyHint(PropertyHint::HINT_IOBJ_TYPE, "Surface");
	return PropertyHint();
}

Variant Mesh_GL14::call(String p_method, const List<Variant> &p_params) {
	if (p_method == "needs_presave")
		return !skip_presave;
	return Variant();
}

void Mesh_GL14::set_surface_count(int p_count) {
	// Shrinking drops the references in the removed slots; growing adds empty ones.
	surfaces.resize(p_count);
}

void Mesh_GL14::add_surface(const IRef<Surface> &p_surface) {
	surfaces.push_back(p_surface); // reports and appends an empty slot for another class
}

void Mesh_GL14::set_surface(int p_index, const IRef<Surface> &p_surface) {
	ERR_FAIL_INDEX(p_index, surfaces.size());
	// Converted before the slot is touched, so a surface of another class leaves the old one in
	// place, whereas add_surface still grows the list.
	IRef<Surface_GL14> surface = p_surface;
	if (surface.is_null() && !p_surface.is_null())
		return; // another class: reported by the conversion
	surfaces[p_index] = surface;
}

IRef<Surface> Mesh_GL14::get_surface(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, surfaces.size(), IRef<Surface>());
	return surfaces[p_index];
}

IAPIRef Mesh_GL14::create_from_params(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(Mesh_GL14));
}
