// Scoped renderer lock.
#include "render/render_lock.h"

#include "render/renderer.h"
#include "types/error_macros.h"

RenderLock::RenderLock() {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	renderer->render_lock();
}

// The singleton is looked up afresh, so a renderer deleted within the scope is not called through
// an old pointer.
RenderLock::~RenderLock() {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	renderer->render_unlock();
}
