#ifndef THEME_TEST_SUPPORT_H
#define THEME_TEST_SUPPORT_H

#include <string>
#include <sys/stat.h>
#include <vector>

#include "fileio/image_loader.h"
#include "fileio/png_test_support.h"
#include "gui/recording_painter.h"
#include "os/file_test_support.h"
#include "types/image/image.h"

// An RGBA PNG of p_width x p_height whose pixel (x, y) is p_color(x, y).
template <class F>
void write_rgba_png(const std::string &p_path, int p_width, int p_height, F p_color) {
	PngShape shape = { p_width, p_height, PNG_COLOR_TYPE_RGB_ALPHA, 8, false };
	PngBytes rows;
	for (int y = 0; y < p_height; y++) {
		for (int x = 0; x < p_width; x++) {
			GUI::Color c = p_color(x, y);
			rows.insert(rows.end(), { c.r, c.g, c.b, c.a });
		}
	}
	PngBytes file = encode_png(shape, rows);
	write_bytes(p_path, Bytes(file.begin(), file.end()));
}

// A recording painter that loads its bitmaps from image files through the
// engine's image loaders, and keeps the paths it was asked to load.
class FilePainter : public RecordingPainter {
public:
	std::vector<std::string> loads;

	int load_bitmap(const String &p_path) override {
		loads.push_back(p_path.utf8().get_data());
		Image image;
		if (ImageLoader::load_image(p_path, &image) != OK)
			return GUI::INVALID_BITMAP_ID;
		int id = add_bitmap(GUI::Size(image.get_width(), image.get_height()), GUI::Color());
		for (int y = 0; y < image.get_height(); y++) {
			for (int x = 0; x < image.get_width(); x++) {
				::Color c = image.get_pixel(x, y);
				set_bitmap_pixel(id, GUI::Point(x, y), GUI::Color(c.r, c.g, c.b), c.a);
			}
		}
		return id;
	}
	int count_loads(const std::string &p_suffix) const {
		int count = 0;
		for (const std::string &path : loads)
			count += path.size() >= p_suffix.size() && path.compare(path.size() - p_suffix.size(), p_suffix.size(), p_suffix) == 0;
		return count;
	}
};

#endif
