#ifndef GL_RENDER_TEST_SUPPORT_H
#define GL_RENDER_TEST_SUPPORT_H

#include <GL/glew.h>

#include "drivers/opengl/renderer_gl14.h"
#include "drivers/sdl_display_test_support.h"
#include "fileio/image_loader.h"
#include "fileio/image_loader_png.h"
#include "os/file_test_support.h"
#include "render_test_support.h"

// The OpenGL renderer on the shared X display: one small window for the
// whole process (opened by the first test that needs it), a persistence
// manager and a Renderer_GL14 for each test, the platform files and the
// PNG loader. Without a display the tests are skipped.
class GLRenderTest : public PersistTest {
	Renderer::CreateFunc saved = nullptr;

	class CreateFuncAccess : public Renderer {
	public:
		static CreateFunc get() { return create_func; }
		static void set(CreateFunc p_func) { create_func = p_func; }
	};

	static bool open_window() {
		static bool opened = false;
		if (opened)
			return true;
		init_sdl_once();
		if (!init_sdl_video())
			return false;
		opened = SDL_SetVideoMode(64, 64, 0, SDL_OPENGL) != nullptr;
		static ImageLoader_PNG png_loader;
		ImageLoader::add_image_format_loader(&png_loader);
		return opened;
	}

protected:
	TempDir tmp;
	Renderer *gl = nullptr;

	void SetUp() override {
		PersistTest::SetUp();
		if (!have_display())
			GTEST_SKIP() << "no X display";
		ASSERT_TRUE(open_window()) << SDL_GetError();
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
		saved = CreateFuncAccess::get();
		Renderer_GL14::make_default();
		gl = Renderer::create();
		ASSERT_TRUE(gl);
	}
	void TearDown() override {
		if (gl)
			memdelete(gl);
		CreateFuncAccess::set(saved);
		PersistTest::TearDown();
	}

	String path(const std::string &p_name) const { return String::from_utf8((tmp / p_name).c_str()); }
};

#endif
