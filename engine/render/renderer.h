#ifndef RENDERER_H
#define RENDERER_H

#include "types/string/ustring.h"

// The engine's drawing service; one renderer per process, reached through
// its singleton. The platform set-up registers the implementation that
// create() makes.
class Renderer {
public:
	typedef Renderer *(*CreateFunc)();

private:
	static Renderer *singleton;

protected:
	static CreateFunc create_func;

public:
	// Null before a renderer is made.
	static Renderer *get_singleton();

	// The new renderer, which becomes the singleton; null, with a report,
	// when one exists already or none is registered.
	static Renderer *create();

	// Whether a frame can be drawn now.
	virtual bool can_render() = 0;
	// The window area drawn into, in pixels from the bottom left.
	virtual void set_viewport(int p_x, int p_y, int p_width, int p_height) = 0;
	virtual String get_name() = 0;

	Renderer();
	// Clears the singleton when it is this renderer.
	virtual ~Renderer();
};

#endif
