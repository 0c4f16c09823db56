#ifndef MATERIAL_H
#define MATERIAL_H

#include "types/iapi/iapi.h"

// The render states and parameters a surface is drawn with, reached by
// property name ("color/diffuse", "flags/test_z", "textures/diffuse", ...).
// Materials are made by the renderer.
class Material : public IAPI {
public:
	IOBJ_TYPE(Material, IAPI)

	virtual int get_layer() const = 0;
	// Whether drawing with it needs blending.
	virtual bool has_alpha() const = 0;
	// Whether alpha scissoring (the alpha test) is on.
	virtual bool has_scissor_enabled() const = 0;
};

#endif
