#ifndef SHADER_GL2_H
#define SHADER_GL2_H

#include "render/shader.h"

// A GLSL program built through GLEW's OpenGL 2.0 entry points. The program
// exists (program_id non-zero) only after both stages compiled and linked;
// after any failure none exists and the sources stay as set. No part of the
// renderer makes it current.
class Shader_GL2 : public Shader {
	struct Stage {
		String file;
		String code;
		Uint32 id = 0; // GL shader name while the program exists
	};

	Stage stages[2];
	int param = 1;
	bool linked = false;
	Uint32 program_id = 0;

	// Compiles one stage into r_id; false, with the driver's log reported,
	// when it does not compile.
	static bool compile_stage(const String &p_code, Uint32 p_gl_type, const char *p_label, Uint32 &r_id);
	void delete_program();
	Error link();

public:
	IOBJ_TYPE(Shader_GL2, Shader)

	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}

	int get_param() const override { return param; }
	void set_param(int p_param) override { param = p_param; }
	Error set_code(String p_code, int p_stage) override;
	Error load(String p_path, int p_stage) override;
	String get_code(int p_stage) const override;
	Error compile() override;

	bool is_linked() const { return linked; }
	Uint32 get_program_id() const { return program_id; }

	~Shader_GL2();
};

#endif
