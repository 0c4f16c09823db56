#ifndef COLLADA_EFFECT_H
#define COLLADA_EFFECT_H

#include "tools/collada_document.h"

// The profile_COMMON values of a material's effect that the importer
// turns into engine material properties. Values the effect does not give
// are black, shininess 0 and an opaque transparency (white, A_ONE, 1).
class ColladaEffect {
public:
	enum Channel {
		DIFFUSE,
		REFLECTION,
		BUMP,
		CHANNEL_MAX
	};

	double ambient[4] = { 0, 0, 0, 1 };
	double diffuse[4] = { 0, 0, 0, 1 };
	double specular[4] = { 0, 0, 0, 1 };
	double emission[4] = { 0, 0, 0, 1 };
	double transparent[4] = { 1, 1, 1, 1 };
	double transparency = 1;
	double shininess = 0;
	bool rgb_zero = false; // opaque="RGB_ZERO", else A_ONE
	String textures[CHANNEL_MAX]; // image path per channel; empty without texture

private:
	const xmlNode *profile = nullptr;

	void read_color(const xmlNode *p_shader, const char *p_name, double *r_color);
	void read_float(const xmlNode *p_shader, const char *p_name, double &r_value);
	String texture_path(const ColladaDocument &p_doc, const xmlNode *p_texture) const;
	const xmlNode *find_param(const char *p_sid) const;

public:
	// False, silently, when the material's effect has no profile_COMMON
	// (a GLSL or CG effect); the material is then not imported.
	bool read(const ColladaDocument &p_doc, const xmlNode *p_material);
};

#endif
