#ifndef RENDERER_GL14_H
#define RENDERER_GL14_H

#include "render/renderer.h"

// Stand-in: the rendering subsystem's OpenGL 1.4 drawing.
// The OpenGL 1.4 renderer, drawing into the context of the window the
// platform driver opened. Its drawing comes with the rendering subsystem;
// for now it answers the frame loop's calls and clears at once what a frame
// clears.
class Renderer_GL14 : public Renderer {
	static Renderer *create_renderer();

public:
	void frame_begin() override;
	void frame_end() override;
	void render_clear(Uint32 p_flags, const Color &p_color, float p_depth) override;
	// Reads the back buffer, where the frame is drawn before the swap.
	Color read_pixel(int p_x, int p_y) override;
	// Always true: the window's context is there as long as the renderer.
	bool can_render() override;
	void set_viewport(int p_x, int p_y, int p_width, int p_height) override;
	String get_name() override;

	// Registers Renderer_GL14 as what Renderer::create() makes.
	static void make_default();
};

#endif
