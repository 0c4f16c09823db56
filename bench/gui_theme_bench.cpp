// Opening a theme of 20 images of 256 x 256 through GUI::ThemeLoader (the
// configuration reader, the engine's PNG loader and PainterRenderer's
// textures on the OpenGL renderer), against libpng decoding the same files
// straight into glTexImage2D. Needs an X display (run under
// scripts/with-display.sh). The ratio is the peer's time over the loader's:
// 1 means as fast, the target is at least 0.8.

#include "bench_support.h"

#include <GL/glew.h>
#include <SDL/SDL.h>
#include <png.h>

#include <cstdio>
#include <unistd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "drivers/opengl/renderer_gl14.h"
#include "drivers/posix/dir_access_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "fileio/config_file.h"
#include "fileio/image_loader.h"
#include "fileio/image_loader_png.h"
#include "gui/base/theme_loader.h"
#include "gui/base/window.h"
#include "gui/painter_renderer.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int IMAGES = 20, SIDE = 256;

// The trailing comma lets the key list macro expand, name by name, into the string array below.
#define BENCH_KEY_NAME(m_name) #m_name,
// Only the first IMAGES entries are used, so the list needs at least 20 keys.
const char *const BITMAP_KEYS[] = { GUI_BITMAP_KEYS(BENCH_KEY_NAME) };

// Fills one RGBA image with a repeatable pattern. A row is 256 * 4 = 1024 bytes, so i >> 10 is the
// row number, and the seed shifts the values so that files differ. Byte 1024 of image 1 is (7168 +
// 31 + 1) & 0xFF = 32.
void write_png(const std::string &p_path, int p_seed) {
	std::vector<png_byte> pixels(size_t(SIDE) * SIDE * 4);
	for (size_t i = 0; i < pixels.size(); i++)
		pixels[i] = png_byte((i * 7 + p_seed * 31 + (i >> 10)) & 0xFF);
	png_image image = {};
	image.version = PNG_IMAGE_VERSION;
	image.width = SIDE;
	image.height = SIDE;
	image.format = PNG_FORMAT_RGBA;
	// A row stride of 0 tells libpng that the rows are tightly packed.
	png_image_write_to_file(&image, p_path.c_str(), 0, pixels.data(), 0, nullptr);
}

// State shared by both benchmarks. A non-null loader means that open() ran to its end, which is
// what they check before timing.
struct Scene {
	std::string dir;
	std::vector<std::string> files;
	PainterRenderer *painter = nullptr;
	GUI::Skin *skin = nullptr;
	GUI::Window *root = nullptr;
	FileAccess *file = nullptr;
	ConfigFile *config = nullptr;
	GUI::ThemeLoader *loader = nullptr;

	bool write_theme() {
		// mkdtemp writes the chosen name over the X's, so this must be a writable array.
		char pattern[] = "/tmp/gui_theme_bench_XXXXXX";
		if (!mkdtemp(pattern))
			return false;
		dir = pattern;
		mkdir((dir + "/bench").c_str(), 0700);
		std::string cfg = "[bitmap_list]\n";
		for (int i = 0; i < IMAGES; i++) {
			std::string name = "image" + std::to_string(i) + ".png";
			files.push_back(dir + "/bench/" + name);
			write_png(files.back(), i);
			// Drops the key's first seven characters. substr throws if a key is shorter than that.
			cfg += std::string(BITMAP_KEYS[i]).substr(7) + " = " + name + "\n";
		}
		FILE *f = fopen((dir + "/bench/skin.cfg").c_str(), "w");
		if (!f)
			return false;
		fputs(cfg.c_str(), f);
		fclose(f);
		return true;
	}

	// rmdir removes only empty directories, so the files go first, then the inner directory, then
	// the outer one.
	void remove_theme() {
		for (const std::string &path : files)
			remove(path.c_str());
		remove((dir + "/bench/skin.cfg").c_str());
		rmdir((dir + "/bench").c_str());
		rmdir(dir.c_str());
	}

	bool open() {
		if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 || !SDL_SetVideoMode(64, 64, 0, SDL_OPENGL))
			return false;
		memnew(IAPI_Persist);
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
		// Static, so that the registered address stays valid after open() returns.
		static ImageLoader_PNG png_loader;
		ImageLoader::add_image_format_loader(&png_loader);
		Renderer_GL14::make_default();
		// Both need the steps above: the renderer a current GL context, and the theme is written
		// only once the renderer exists.
		if (!Renderer::create() || !write_theme())
			return false;
		painter = memnew(PainterRenderer);
		skin = memnew(GUI::Skin);
		root = memnew(GUI::Window(painter, nullptr, skin));
		file = FileAccess::create();
		config = memnew(ConfigFile(file));
		loader = memnew(GUI::ThemeLoader(config, root));
		loader->set_theme_path(String::from_utf8(dir.c_str()));
		return true;
	}

	// The painter shares the texture of a path it holds: the bitmaps of the
	// last open go, so the next one decodes and uploads again.
	void drop_theme_bitmaps(const std::set<int> &p_before) {
		for (int id = 0; id < PainterRenderer::MAX_BITMAPS; id++) {
			if (painter->is_bitmap_valid(id) && !p_before.count(id))
				painter->remove_bitmap(id);
		}
	}
	// Taken before the timed loop, this set tells drop_theme_bitmaps which ids to spare.
	std::set<int> valid_bitmaps() {
		std::set<int> ids;
		for (int id = 0; id < PainterRenderer::MAX_BITMAPS; id++) {
			if (painter->is_bitmap_valid(id))
				ids.insert(id);
		}
		return ids;
	}
};

Scene &scene() {
	static Scene s;
	return s;
}

void BM_ThemeOpen_ThemeLoader(benchmark::State &p_state) {
	Scene &s = scene();
	if (!s.loader) {
		p_state.SkipWithError("no GL window");
		return;
	}
	std::set<int> before = s.valid_bitmaps();
	for (auto _ : p_state) {
		s.loader->open("bench");
		// GL may queue uploads, so waiting here puts their completion inside the timed part. The
		// peer does the same.
		glFinish();
		p_state.PauseTiming();
		s.drop_theme_bitmaps(before);
		p_state.ResumeTiming();
	}
}
BENCHMARK(BM_ThemeOpen_ThemeLoader)->Unit(benchmark::kMillisecond);

// libpng's simplified reader into RGBA, then one texture per image.
void BM_ThemeOpen_LibpngAndGL(benchmark::State &p_state) {
	Scene &s = scene();
	if (!s.loader) {
		p_state.SkipWithError("no GL window");
		return;
	}
	// Kept outside the loop so that its storage is reused from image to image.
	std::vector<png_byte> pixels;
	std::vector<GLuint> textures(IMAGES);
	for (auto _ : p_state) {
		glGenTextures(IMAGES, textures.data());
		for (int i = 0; i < IMAGES; i++) {
			png_image image = {};
			image.version = PNG_IMAGE_VERSION;
			if (!png_image_begin_read_from_file(&image, s.files[i].c_str()))
				continue;
			// Must be set between the two read calls: it selects the conversion and the size
			// computed next, 256 * 256 * 4 = 262144 bytes.
			image.format = PNG_FORMAT_RGBA;
			pixels.resize(PNG_IMAGE_SIZE(image));
			png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
			glBindTexture(GL_TEXTURE_2D, textures[i]);
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		}
		glFinish();
		p_state.PauseTiming();
		glDeleteTextures(IMAGES, textures.data());
		p_state.ResumeTiming();
	}
}
BENCHMARK(BM_ThemeOpen_LibpngAndGL)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	// Comes before scene().open(), which allocates with memnew.
	bench_install_pools();
	scene().open();
	// Real time also counts the waiting in glFinish, which CPU time can miss.
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter);
	// The peer comes first: 8 ms against the loader's 10 ms gives 0.8.
	reporter.print_ratio("theme open speed ThemeLoader/libpng+glTexImage2D", "BM_ThemeOpen_LibpngAndGL", "BM_ThemeOpen_ThemeLoader");
	// Every iteration reads the files again, so they can go only after bench_run.
	scene().remove_theme();
	return 0;
}
