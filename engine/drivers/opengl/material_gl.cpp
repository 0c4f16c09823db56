/*
 * Exposes a material's settings by property path and tells whether the material counts as
 * transparent. Groups of similar properties are found through name tables, where the position of a
 * name is also the index into the member array, so set, get and the property list share one
 * spelling. References are assigned through a helper that keeps the old object when the new one
 * has the wrong class. The next pass is also checked for cycles, because has_alpha follows the
 * chain of passes to its end.
 */
#include "drivers/opengl/material_gl.h"

namespace {

const char *const COLOR_NAMES[Material_GL::COLOR_MAX] = { "color/ambient", "color/diffuse", "color/specular", "color/emission" };
// "flags/test_z" is absent because it holds a number, not a bool, and lives in depth_test. The
// order must match the FLAG_ constants, which index both this table and flags[].
const char *const FLAG_NAMES[Material_GL::FLAG_MAX] = { "flags/visible", "flags/double_sided", "flags/invert_normals", "flags/shaded", "flags/draw_z", "flags/wireframe", "flags/scissor_alpha" };
const char *const VAR_NAMES[Material_GL::VAR_MAX] = { "vars/transparency", "vars/shininess", "vars/line_thickness", "vars/normalmap_depth", "vars/scissor_alpha_treshold" };
const char *const TEXTURE_NAMES[Material_GL::TEXTURE_MAX] = { "textures/diffuse", "textures/reflection", "textures/specular", "textures/normalmap" };

// Index of p_path in p_names, or -1.
template <int N>
int find_name(const char *const (&p_names)[N], const String &p_path) {
	for (int i = 0; i < N; i++)
		if (p_path == p_names[i])
			return i;
	return -1;
}

// Null clears the reference; an object of another class is refused (the
// conversion reports) and the old reference stays.
template <class T>
void assign_reference(IRef<T> &r_ref, const Variant &p_value) {
	// Returning here keeps a value of the wrong type from reaching the null test below, where it
	// could be taken for a request to clear.
	if (p_value.get_type() != Variant::NIL && p_value.get_type() != Variant::IOBJ) {
		p_value.get_IOBJ(); // reports the wrong type
		return;
	}
	IObjRef object = p_value.get_IOBJ();
	if (object.is_null()) {
		r_ref.unref();
		return;
	}
	// Converting into a temporary leaves r_ref untouched when the class does not fit and the
	// result is null.
	IRef<T> converted = object;
	if (!converted.is_null())
		r_ref = converted;
}

} // namespace

// True when this material is p_pass or comes somewhere after it. If B already leads to A, giving A
// the pass B is caught, as the walk from B arrives at A. A null pass gives false.
bool Material_GL::chain_reaches_this(const IRef<Material_GL> &p_pass) const {
	for (const Material_GL *m = p_pass.is_null() ? nullptr : p_pass.operator->(); m; m = m->next_pass.is_null() ? nullptr : m->next_pass.operator->())
		if (m == this)
			return true;
	return false;
}

void Material_GL::set_next_pass(const Variant &p_value) {
	// Work on a copy that starts as the current pass: a refused value then just stores the same
	// pass again, and a cycle leaves next_pass as it was.
	IRef<Material_GL> pass = next_pass;
	assign_reference(pass, p_value);
	// This must come before the assignment, since a closed ring would make has_alpha recurse
	// without end.
	ERR_FAIL_COND(chain_reaches_this(pass));
	next_pass = pass;
}

// The matching branch leaves its table position in i: "vars/shininess" is entry 1 of VAR_NAMES, so
// it writes vars[1]. An unknown path changes nothing and is reported.
void Material_GL::set(String p_path, const Variant &p_value) {
	int i;
	if (p_path == "layer")
		layer = p_value.get_int();
	else if ((i = find_name(COLOR_NAMES, p_path)) >= 0)
		colors[i] = p_value.get_color();
	else if ((i = find_name(FLAG_NAMES, p_path)) >= 0)
		flags[i] = p_value.get_bool();
	else if (p_path == "flags/test_z")
		depth_test = p_value.get_int();
	else if ((i = find_name(VAR_NAMES, p_path)) >= 0)
		vars[i] = p_value.get_real();
	else if ((i = find_name(TEXTURE_NAMES, p_path)) >= 0)
		assign_reference(textures[i], p_value);
	else if (p_path == "next_pass")
		set_next_pass(p_value);
	else if (p_path == "shader")
		assign_reference(shader, p_value);
	else if (p_path == "user_data")
		user_data = p_value.get_string();
	else {
		ERR_PRINT((String("Path: ") + p_path + " not found").utf8().get_data());
		ERR_FAIL();
	}
}

Variant Material_GL::get(String p_path) const {
	int i;
	if (p_path == "layer")
		return layer;
	if ((i = find_name(COLOR_NAMES, p_path)) >= 0)
		return colors[i];
	if ((i = find_name(FLAG_NAMES, p_path)) >= 0)
		return flags[i];
	if (p_path == "flags/test_z")
		return depth_test;
	if ((i = find_name(VAR_NAMES, p_path)) >= 0)
		return vars[i];
	if ((i = find_name(TEXTURE_NAMES, p_path)) >= 0)
		return IObjRef(textures[i]);
	if (p_path == "next_pass")
		return IObjRef(next_pass);
	if (p_path == "shader")
		return IObjRef(shader);
	if (p_path == "user_data")
		return user_data;
	ERR_PRINT((String("Path: ") + p_path + " not found").utf8().get_data());
	ERR_FAIL_V(Variant());
}

// The order of the calls is the order of the list. "shader" works with get and set but is not
// listed.
void Material_GL::get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "layer"));
	for (const char *name : COLOR_NAMES)
		p_list->push_back(PropertyInfo(Variant::COLOR, name));
	// Stops at FLAG_DRAW_Z so that "flags/test_z" can be listed between it and the wireframe flag.
	for (int i = FLAG_VISIBLE; i <= FLAG_DRAW_Z; i++)
		p_list->push_back(PropertyInfo(Variant::BOOL, FLAG_NAMES[i]));
	p_list->push_back(PropertyInfo(Variant::INT, "flags/test_z"));
	p_list->push_back(PropertyInfo(Variant::BOOL, FLAG_NAMES[FLAG_WIREFRAME]));
	p_list->push_back(PropertyInfo(Variant::BOOL, FLAG_NAMES[FLAG_SCISSOR_ALPHA]));
	for (const char *name : VAR_NAMES)
		p_list->push_back(PropertyInfo(Variant::REAL, name));
	// Listed in a different order from TEXTURE_NAMES; the slot constants keep each name with its
	// texture.
	for (int slot : { TEXTURE_DIFFUSE, TEXTURE_SPECULAR, TEXTURE_REFLECTION, TEXTURE_NORMALMAP })
		p_list->push_back(PropertyInfo(Variant::IOBJ, TEXTURE_NAMES[slot]));
	p_list->push_back(PropertyInfo(Variant::IOBJ, "next_pass"));
	p_list->push_back(PropertyInfo(Variant::STRING, "user_data"));
}

IAPI::PropertyHint Material_GL::get_property_hint(String p_path) const {
	if (p_path == "layer")
		return PropertyHint(PropertyHint::HINT_RANGE, "-1000,1000,1");
	// Has to precede the "vars/" test, which matches this path too and would limit the thickness
	// to 1.
	if (p_path.find("vars/line_thickness") == 0)
		return PropertyHint(PropertyHint::HINT_RANGE, "0,16,0.1");
	if (p_path.find("vars/") == 0)
		return PropertyHint(PropertyHint::HINT_RANGE, "0,1,0.0001");
	if (p_path.find("textures/") == 0)
		return PropertyHint(PropertyHint::HINT_IOBJ_TYPE, "Texture");
	if (p_path == "next_pass")
		return PropertyHint(PropertyHint::HINT_IOBJ_TYPE, "Material");
	if (p_path == "flags/test_z")
		return PropertyHint(PropertyHint::HINT_ENUM, "None,Never,Less,Equal,Less or equal,Greater,Not equal,Greater or equal,Always");
	return PropertyHint();
}

bool Material_GL::has_alpha() const {
	// Alpha scissoring overrides everything below: with it set, a transparency of 0.5 still gives
	// false, and later passes are not asked.
	if (flags[FLAG_SCISSOR_ALPHA])
		return false;
	if (vars[VAR_TRANSPARENCY] > 0)
		return true;
	if (!textures[TEXTURE_DIFFUSE].is_null() && textures[TEXTURE_DIFFUSE]->has_alpha())
		return true;
	// One transparent pass further down the chain makes the whole material transparent.
	return !next_pass.is_null() && next_pass->has_alpha();
}

IAPIRef Material_GL::create_from_params(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(Material_GL));
}

Material_GL::~Material_GL() {
	user_data = String();
	shader.unref();
	next_pass.unref();
	for (IRef<Texture_GL> &texture : textures)
		texture.unref();
}
