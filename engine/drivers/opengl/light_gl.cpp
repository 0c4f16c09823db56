/*
 * Gives access to the light's fields by property path, for code that knows a light only through
 * names and Variants. get_property_list names the paths with their types, get and set move the
 * values, and get_property_hint describes the allowed input. The path strings are repeated in each
 * method, so a new property has to be added to all that concern it, spelt alike.
 */
#include "drivers/opengl/light_gl.h"

// A path that matches nothing is ignored without a report, whereas get reports it.
void Light_GL::set(String p_path, const Variant &p_value) {
	if (p_path == "matrix")
		matrix = p_value.get_matrix4();
	else if (p_path == "mode") {
		int m = p_value.get_int();
		// Another number leaves the old mode in place, so this route can't store a mode outside
		// the three.
		if (m == MODE_DIRECTIONAL || m == MODE_SPOT || m == MODE_POINT)
			mode = m;
	} else if (p_path == "color/ambient")
		ambient = p_value.get_color();
	else if (p_path == "color/diffuse")
		diffuse = p_value.get_color();
	else if (p_path == "color/specular")
		specular = p_value.get_color();
	else if (p_path == "spot_angle")
		spot_angle = p_value.get_real();
	else if (p_path == "range")
		range = p_value.get_real();
	else if (p_path == "attenuation")
		attenuation = p_value.get_real();
	else if (p_path == "cast_shadows")
		cast_shadows = p_value.get_real() != 0;
}

Variant Light_GL::get(String p_path) const {
	if (p_path == "matrix")
		return matrix;
	if (p_path == "mode")
		return mode;
	if (p_path == "color/ambient")
		return ambient;
	if (p_path == "color/diffuse")
		return diffuse;
	if (p_path == "color/specular")
		return specular;
	if (p_path == "spot_angle")
		return spot_angle;
	if (p_path == "range")
		return range;
	if (p_path == "attenuation")
		return attenuation;
	if (p_path == "cast_shadows")
		return cast_shadows;
	ERR_FAIL_V(Variant());
}

void Light_GL::get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::MATRIX4, "matrix"));
	p_list->push_back(PropertyInfo(Variant::INT, "mode"));
	p_list->push_back(PropertyInfo(Variant::COLOR, "color/ambient"));
	p_list->push_back(PropertyInfo(Variant::COLOR, "color/diffuse"));
	p_list->push_back(PropertyInfo(Variant::COLOR, "color/specular"));
	p_list->push_back(PropertyInfo(Variant::REAL, "spot_angle"));
	p_list->push_back(PropertyInfo(Variant::REAL, "range"));
	p_list->push_back(PropertyInfo(Variant::REAL, "attenuation"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cast_shadows"));
}

// The mode labels follow the values: MODE_SPOT is 1, MODE_POINT 2.
IAPI::PropertyHint Light_GL::get_property_hint(String p_path) const {
	if (p_path == "mode")
		return PropertyHint(PropertyHint::HINT_ENUM, "Directional,Spot,Point");
	// The hint only describes a range; set stores the number it is given, so 120 would be kept as
	// 120.
	if (p_path == "spot_angle")
		return PropertyHint(PropertyHint::HINT_RANGE, "0,90,0.01");
	if (p_path == "attenuation")
		return PropertyHint(PropertyHint::HINT_RANGE, "0,1,0.001");
	return PropertyHint();
}

// Neither parameter is read, so the new light has just the field initializers of the class.
IAPIRef Light_GL::create_from_params(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(Light_GL));
}
