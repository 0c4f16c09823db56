#ifndef MATERIAL_GL_H
#define MATERIAL_GL_H

#include "drivers/opengl/shader_gl2.h"
#include "drivers/opengl/texture_gl.h"
#include "render/material.h"
#include "render/renderer.h"

// The OpenGL driver's material: a plain parameter record the rasterizer
// reads when it applies a material. Stored as "Material". A next_pass chain
// never comes back to a material on it (has_alpha walks the chain).
class Material_GL : public Material {
public:
	enum Param {
		COLOR_AMBIENT,
		COLOR_DIFFUSE,
		COLOR_SPECULAR,
		COLOR_EMISSION,
		COLOR_MAX
	};

	enum Flag {
		FLAG_VISIBLE,
		FLAG_DOUBLE_SIDED,
		FLAG_INVERT_NORMALS,
		FLAG_SHADED,
		FLAG_DRAW_Z,
		FLAG_WIREFRAME,
		FLAG_SCISSOR_ALPHA,
		FLAG_MAX
	};

	enum Var {
		VAR_TRANSPARENCY,
		VAR_SHININESS,
		VAR_LINE_THICKNESS,
		VAR_NORMALMAP_DEPTH,
		VAR_SCISSOR_ALPHA_TRESHOLD,
		VAR_MAX
	};

	// The rasterizer addresses the textures by these indices.
	enum TextureSlot {
		TEXTURE_DIFFUSE,
		TEXTURE_REFLECTION,
		TEXTURE_SPECULAR,
		TEXTURE_NORMALMAP,
		TEXTURE_MAX
	};

	int layer = 0;
	Color colors[COLOR_MAX] = { Color(40, 40, 40, 255), Color(180, 180, 180, 255), Color(40, 40, 40, 255), Color(0, 0, 0, 255) };
	bool flags[FLAG_MAX] = { true, false, false, true, true, false, false };
	int depth_test = Renderer::DEPTH_TEST_LESS;
	float vars[VAR_MAX] = { 0.0, 0.2, 1.0, 0.7, 0.0 };
	IRef<Texture_GL> textures[TEXTURE_MAX];
	IRef<Material_GL> next_pass;
	IRef<Shader_GL2> shader;

private:
	String user_data;

	// Whether p_pass or a material after it on its next_pass chain is
	// this one.
	bool chain_reaches_this(const IRef<Material_GL> &p_pass) const;
	void set_next_pass(const Variant &p_value);

public:
	IOBJ_TYPE(Material_GL, Material)
	String persist_as() const override { return "Material"; }

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;

	int get_layer() const override { return layer; }
	bool has_alpha() const override;
	bool has_scissor_enabled() const override { return flags[FLAG_SCISSOR_ALPHA]; }

	virtual void set_user_data(String p_data) { user_data = p_data; }
	virtual String get_user_data() const { return user_data; }

	// The persistence creator: a material with the initial parameters.
	static IAPIRef create_from_params(const String &p_type, const Table<String, Variant> &p_params);

	~Material_GL();
};

#endif
