/*
 * Holds a light's transform, mode, colors and falloff numbers, which can be reached by typed
 * accessors or by property path through set and get. Both routes work on the same private fields,
 * so a change made by one shows at once in the other. Changing a value notifies nobody; a reader
 * sees it the next time it asks.
 */
#ifndef LIGHT_GL_H
#define LIGHT_GL_H

#include "render/light.h"

// The OpenGL driver's light: a plain parameter record the rasterizer reads
// when it assigns lights to GL light units. Stored as "Light".
class Light_GL : public Light {
	Matrix4 matrix;
	// These initializers are the only source of a new light's values, since create_from_params
	// sets nothing itself.
	int mode = MODE_DIRECTIONAL;
	Color ambient = Color(20, 20, 20, 255);
	Color diffuse = Color(50, 50, 50, 255);
	Color specular = Color(0, 0, 0, 255);
	float spot_angle = 45.0;
	float range = 1.0;
	float attenuation = 0.5;
	bool cast_shadows = false;

public:
	// The rasterizer's light-unit assignment; not properties.
	int light_stamp = -1;
	// A new light starts unbound with stamp -1. Neither set nor get reaches these two fields.
	bool light_bound = false;

	IOBJ_TYPE(Light_GL, Light)
	String persist_as() const override { return "Light"; }

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;

	void set_matrix(const Matrix4 &p_matrix) override { matrix = p_matrix; }
	Matrix4 get_matrix() const override { return matrix; }
	// Stores the number unchecked, unlike set("mode"), which drops all but the three modes; the
	// caller must pass one of them.
	void set_mode(int p_mode) override { mode = p_mode; }
	int get_mode() const override { return mode; }
	void set_ambient(const Color &p_color) override { ambient = p_color; }
	void set_diffuse(const Color &p_color) override { diffuse = p_color; }
	void set_specular(const Color &p_color) override { specular = p_color; }
	Color get_ambient() const override { return ambient; }
	Color get_diffuse() const override { return diffuse; }
	Color get_specular() const override { return specular; }
	// The 0 to 90 of the property hint is not enforced here.
	void set_spot_angle(float p_angle) override { spot_angle = p_angle; }
	float get_spot_angle() const override { return spot_angle; }
	void set_range(float p_range) override { range = p_range; }
	float get_range() const override { return range; }
	void set_attenuation(float p_attenuation) override { attenuation = p_attenuation; }
	float get_attenuation() const override { return attenuation; }
	void set_cast_shadows(bool p_enable) override { cast_shadows = p_enable; }
	bool get_cast_shadows() const override { return cast_shadows; }

	// The persistence creator: a light with the initial values.
	static IAPIRef create_from_params(const String &p_type, const Table<String, Variant> &p_params);
};

#endif
