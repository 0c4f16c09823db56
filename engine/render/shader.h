#ifndef SHADER_H
#define SHADER_H

#include "types/iapi/iapi.h"

// A GLSL program of one vertex and one fragment stage, rebuilt whenever a
// stage's source changes. It has no stored properties.
class Shader : public IAPI {
public:
	enum {
		STAGE_VERTEX,
		STAGE_FRAGMENT
	};

	IOBJ_TYPE(Shader, IAPI)

	virtual int get_param() const = 0;
	virtual void set_param(int p_param) = 0;
	virtual Error set_code(String p_code, int p_stage) = 0;
	virtual Error load(String p_path, int p_stage) = 0;
	// "" for a stage that does not exist.
	virtual String get_code(int p_stage) const = 0;
	virtual Error compile() = 0;
};

#endif
