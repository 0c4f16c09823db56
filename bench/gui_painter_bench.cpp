// Frames per second of one GUI frame (500 default buttons and 5,000 glyphs
// of the built-in font) drawn through PainterRenderer and the OpenGL
// renderer, against a hand-written OpenGL loop drawing the same quads with
// the same textures (captured from the painter once). The ratio is painter
// frames per second over the hand-written loop's; the target is 0.5 or
// more. Needs an X display (run under scripts/with-display.sh).
//
// Until the renderer replays primitives, Renderer_GL14 draws nothing for
// them, so the painter's side measures only its own work and the renderer's
// bookkeeping; the ratio means the whole road once replay is in.

#include <benchmark/benchmark.h>

#include <vector>

#include <GL/glew.h>
#include <SDL/SDL.h>

#include "bench_support.h"
#include "drivers/opengl/renderer_gl14.h"
#include "drivers/opengl/texture_gl.h"
#include "gui/base/skin.h"
#include "gui/painter_renderer.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int WIDTH = 640, HEIGHT = 480;
const int BOXES = 500, GLYPHS = 5000;

// The OpenGL renderer, also keeping the quads it is sent while capturing.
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

struct Scene {
	CapturingGL *gl = nullptr;
	PainterRenderer *painter = nullptr;
	GUI::Skin *skin = nullptr;
	String line; // 50 glyphs
	std::vector<CapturingGL::Quad> quads; // one frame, as the painter sends it

	bool open() {
		if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 || !SDL_SetVideoMode(WIDTH, HEIGHT, 0, SDL_OPENGL))
			return false;
		memnew(IAPI_Persist);
		CapturingGL::make_default();
		gl = static_cast<CapturingGL *>(Renderer::create());
		if (!gl)
			return false;
		painter = memnew(PainterRenderer);
		painter->set_screen_size(GUI::Size(WIDTH, HEIGHT));
		painter->reset_local_rect_stack();
		skin = memnew(GUI::Skin);
		for (int i = 0; i < 50; i++)
			line += CharType('A' + i % 26);
		gl->capturing = true;
		draw_gui();
		gl->capturing = false;
		quads.swap(gl->quads);
		return true;
	}

	void draw_gui() {
		const GUI::StyleBox &button = skin->get_stylebox(GUI::SB_BUTTON_NORMAL);
		for (int i = 0; i < BOXES; i++)
			painter->draw_stylebox(button, GUI::Point((i % 20) * 32, (i / 20) * 19), GUI::Size(30, 18));
		for (int i = 0; i < GLYPHS / 50; i++)
			painter->draw_text(0, GUI::Point(2, 13 + (i % 30) * 16), line, GUI::Color(0), -1);
	}
};

Scene &scene() {
	static Scene s;
	return s;
}

void BM_GUIFrame_PainterRenderer(benchmark::State &p_state) {
	Scene &s = scene();
	if (!s.gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	for (auto _ : p_state) {
		s.gl->frame_begin();
		s.draw_gui();
		s.gl->frame_end();
		glFinish();
	}
}
BENCHMARK(BM_GUIFrame_PainterRenderer)->Unit(benchmark::kMillisecond);

// Immediate-mode quads in display pixels, as a renderer would draw them.
void BM_GUIFrame_HandWrittenGL(benchmark::State &p_state) {
	Scene &s = scene();
	if (!s.gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	const std::vector<CapturingGL::Quad> &quads = s.quads;

	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glOrtho(0, WIDTH, HEIGHT, 0, -1, 1);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	for (auto _ : p_state) {
		Uint32 bound = 0;
		for (const CapturingGL::Quad &quad : quads) {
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
	p_state.counters["quads"] = double(quads.size());
}
BENCHMARK(BM_GUIFrame_HandWrittenGL)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	scene().open();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter);
	// Frames per second are inverse times: the loop's time over the painter's.
	reporter.print_ratio("GUI frame fps PainterRenderer/hand-written GL", "BM_GUIFrame_HandWrittenGL", "BM_GUIFrame_PainterRenderer");
	return 0;
}
