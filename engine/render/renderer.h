#ifndef RENDERER_H
#define RENDERER_H

#include "types/math/color.h"
#include "types/signals/signal_target.h"
#include "types/string/ustring.h"

class Matrix4;
class SpatialIndexer;

// The engine's drawing service; one renderer per process, reached through
// its singleton. The platform set-up registers the implementation that
// create() makes.
class Renderer : public SignalTarget {
public:
	typedef Renderer *(*CreateFunc)();

	enum {
		CLEAR_COLOR = 1,
		CLEAR_DEPTH = 2,
		CLEAR_COLOR_DEPTH = 3,
		CLEAR_STENCIL = 4
	};

	enum {
		MATRIX_PROJECTION = 0,
		MATRIX_CAMERA = 1, // camera to world; the view is its inverse
		MATRIX_WORLD = 2 // the transform of what is drawn next
	};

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

	// A frame's drawing commands go between these two.
	virtual void frame_begin() = 0;
	virtual void frame_end() = 0;
	// Clears the buffers that p_flags (CLEAR_ bits) select.
	virtual void render_clear(Uint32 p_flags, const Color &p_color = Color(0, 0, 0, 255), float p_depth = 1.0) = 0;
	// Sets the projection, camera or world matrix (MATRIX_ modes).
	virtual void render_set_matrix(int p_matrix_mode, const Matrix4 &p_matrix) = 0;
	// The colour of the pixel at p_x, p_y (from the bottom left) of the
	// frame being drawn, so that what a frame drew can be checked.
	virtual Color read_pixel(int p_x, int p_y) = 0;

	// Whether a frame can be drawn now.
	virtual bool can_render() = 0;
	// The window area drawn into, in pixels from the bottom left.
	virtual void set_viewport(int p_x, int p_y, int p_width, int p_height) = 0;
	virtual String get_name() = 0;
	// The index that draws what a camera sees; null when there is none.
	virtual SpatialIndexer *get_spatial_indexer() = 0;

	Renderer();
	// Clears the singleton when it is this renderer.
	virtual ~Renderer();
};

#endif
