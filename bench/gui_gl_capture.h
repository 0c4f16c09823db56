// The GL side shared by the GUI frame benchmarks: an OpenGL renderer that
// keeps the quads it is sent while capturing, and the hand-written loop
// that draws such quads back as immediate-mode GL, the peer the painter's
// road is measured against.

#ifndef GUI_GL_CAPTURE_H
#define GUI_GL_CAPTURE_H

#include <functional>
#include <vector>

#include <GL/glew.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include "drivers/opengl/renderer_gl14.h"
#include "drivers/opengl/texture_gl.h"
#include "gui/base/skin.h"
#include "gui/painter_renderer.h"
#include "types/iapi/iapi_persist.h"

class CapturingGL : public Renderer_GL14 {
public:
	struct Quad {
		Vector3 vertices[4];
		Color color;
		bool textured;
		float uvs[8];
		Uint32 texture;
	};
	bool capturing = false;
	Uint32 texture = 0;
	std::vector<Quad> quads;

	static Renderer *create_capturing() { return memnew(CapturingGL); }
	static void make_default() { create_func = create_capturing; }

	void render_primitive_change_texture(const IRef<Texture> &p_texture) override {
		Renderer_GL14::render_primitive_change_texture(p_texture);
		texture = static_cast<Texture_GL *>(p_texture.operator->())->get_gl_name();
	}
	void render_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Vector3 *p_tangents, const Color *p_colors, const float *p_uvs) override {
		Renderer_GL14::render_primitive(p_points, p_vertices, p_normals, p_tangents, p_colors, p_uvs);
		if (!capturing)
			return;
		Quad quad = {};
		for (int i = 0; i < 4; i++)
			quad.vertices[i] = p_vertices[i];
		quad.color = p_colors[0];
		quad.textured = p_uvs != nullptr;
		for (int i = 0; p_uvs && i < 8; i++)
			quad.uvs[i] = p_uvs[i];
		quad.texture = texture;
		quads.push_back(quad);
	}
};

// Display pixels, y down, blended, as the renderer draws the GUI.
inline void hand_written_gl_setup(int p_width, int p_height) {
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glOrtho(0, p_width, p_height, 0, -1, 1);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// One frame of immediate-mode quads, binding each texture once per run of it.
inline void hand_written_gl_frame(const std::vector<CapturingGL::Quad> &p_quads) {
	Uint32 bound = 0;
	for (const CapturingGL::Quad &quad : p_quads) {
		if (quad.textured && quad.texture != bound) {
			glEnable(GL_TEXTURE_2D);
			glBindTexture(GL_TEXTURE_2D, quad.texture);
			bound = quad.texture;
		}
		glBegin(GL_QUADS);
		glColor4ub(quad.color.r, quad.color.g, quad.color.b, quad.color.a);
		for (int i = 0; i < 4; i++) {
			if (quad.textured)
				glTexCoord2f(quad.uvs[i * 2], quad.uvs[i * 2 + 1]);
			glVertex3f(quad.vertices[i].x, quad.vertices[i].y, quad.vertices[i].z);
		}
		glEnd();
	}
	glFinish();
}

// A GL window whose renderer captures, a painter drawing through it with
// the default skin, and the quads of one frame captured from the painter.
struct GUICaptureWindow {
	int width = 0, height = 0;
	CapturingGL *gl = nullptr; // null when no GL window could be made
	PainterRenderer *painter = nullptr;
	GUI::Skin *skin = nullptr;
	std::vector<CapturingGL::Quad> quads;

	bool open(int p_width, int p_height) {
		if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 || !SDL_SetVideoMode(p_width, p_height, 0, SDL_OPENGL))
			return false;
		width = p_width;
		height = p_height;
		memnew(IAPI_Persist);
		CapturingGL::make_default();
		CapturingGL *renderer = static_cast<CapturingGL *>(Renderer::create());
		if (!renderer)
			return false;
		painter = memnew(PainterRenderer);
		painter->set_screen_size(GUI::Size(p_width, p_height));
		skin = memnew(GUI::Skin);
		gl = renderer;
		return true;
	}

	// Keeps the quads p_draw sends, as the hand-written loop's frame.
	template <class F>
	void capture(F p_draw) {
		gl->capturing = true;
		p_draw();
		gl->capturing = false;
		quads.swap(gl->quads);
	}
};

// Times whole renderer frames, each drawn by p_draw through the window's
// painter and finished on the GPU.
inline void time_painter_frames(benchmark::State &p_state, const GUICaptureWindow &p_window, const std::function<void()> &p_draw) {
	if (!p_window.gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	for (auto _ : p_state) {
		p_window.gl->frame_begin();
		p_draw();
		p_window.gl->frame_end();
		glFinish();
	}
	p_state.counters["quads"] = double(p_window.quads.size());
}

// Times the captured frame drawn by the hand-written loop.
inline void time_hand_written_frames(benchmark::State &p_state, const GUICaptureWindow &p_window) {
	if (!p_window.gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	hand_written_gl_setup(p_window.width, p_window.height);
	for (auto _ : p_state)
		hand_written_gl_frame(p_window.quads);
	p_state.counters["quads"] = double(p_window.quads.size());
}

#endif
