#ifndef RENDER_LOCK_H
#define RENDER_LOCK_H

// The renderer's lock held for a scope: taken on the renderer singleton when
// made, released on the singleton when destroyed. With no renderer either
// end reports and does nothing.
class RenderLock {
public:
	RenderLock();
	~RenderLock();
	RenderLock(const RenderLock &) = delete;
	RenderLock &operator=(const RenderLock &) = delete;
};

#endif
