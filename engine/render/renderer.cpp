#include "render/renderer.h"

#include "types/error_macros.h"
#include "types/script_detach.h"

Renderer *Renderer::singleton = nullptr;
Renderer::CreateFunc Renderer::create_func = nullptr;

Renderer *Renderer::get_singleton() {
	return singleton;
}

Renderer *Renderer::create() {
	ERR_FAIL_COND_V(singleton, 0);
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func();
}

Renderer::Renderer() {
	singleton = this;
}

Renderer::~Renderer() {
	script_detach(this);
	if (singleton == this)
		singleton = nullptr;
}
