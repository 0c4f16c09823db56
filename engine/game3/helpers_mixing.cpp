// Gameplay helpers: tinting and compositing textures, images and GUI
// bitmaps.
#include "game3/helpers.h"

#include "gui/base/painter.h"
#include "render/renderer.h"

namespace {

// The texture mixer: the picture being composed, its tint and how many
// layers it has. The image is made on first use and kept for the process;
// layers are added only between a begin and its end.
struct TextureMixer {
	Image *image = nullptr;
	Color tint = Color(0, 0, 0, 255);
	int layers = 0;
	bool begun = false;
};

TextureMixer mixer;

const Uint32 MIXED_TEXTURE_FLAGS = 22;

// Scales a tint channel by a grey of 0 to 255, rounding down: channel 200 at grey 128 gives 25600
// / 255 = 100. Grey 255 returns the channel unchanged.
Uint8 tinted(Uint8 p_channel, int p_grey) {
	return Uint8(p_channel * p_grey / 255);
}

// The sum is taken as int, so it can reach 765 without wrapping. The average is 255 only when all
// three channels are 255: 255, 255, 254 gives 764 / 3 = 254.
int grey_of(Uint8 p_r, Uint8 p_g, Uint8 p_b) {
	return (p_r + p_g + p_b) / 3;
}

// Alpha 255 gives p_over, 0 gives p_under. Over 200, under 100 at alpha 64: (12800 + 19100) / 255
// = 125.
Uint8 blended(Uint8 p_over, Uint8 p_under, int p_alpha) {
	return Uint8((p_alpha * p_over + (255 - p_alpha) * p_under) / 255);
}

// The first layer is the texture's grey tinted; later ones are laid over
// by their alpha.
Color mixed_pixel(const Color &p_layer, const Color &p_under, bool p_first) {
	// Neither p_under nor the layer's own alpha counts here, so a transparent pixel of the first
	// layer still lends its colour.
	if (p_first) {
		int grey = grey_of(p_layer.r, p_layer.g, p_layer.b);
		return Color(tinted(mixer.tint.r, grey), tinted(mixer.tint.g, grey), tinted(mixer.tint.b, grey), 255);
	}
	return Color(blended(p_layer.r, p_under.r, p_layer.a), blended(p_layer.g, p_under.g, p_layer.a), blended(p_layer.b, p_under.b, p_layer.a), 255);
}

} // namespace

void HelpersC::mix_textures_begin(int p_width, int p_height, const Color &p_color) {
	ERR_FAIL_COND(p_width < 1 || p_height < 1 || p_width > Image::MAX_WIDTH || p_height > Image::MAX_HEIGHT);
	if (!mixer.image)
		mixer.image = memnew(Image);
	mixer.image->create(p_width, p_height, Image::FORMAT_RGB);
	mixer.tint = p_color;
	// With the count at 0 the next texture becomes the base and overwrites every pixel, so nothing
	// of an earlier picture shows through.
	mixer.layers = 0;
	mixer.begun = true;
}

void HelpersC::mix_textures_add(const IRef<Texture> &p_texture) {
	// begun is set only after the image exists, so passing this check also means mixer.image is
	// not null.
	ERR_FAIL_COND(!mixer.begun);
	// A null or zero-sized texture is skipped without being counted; the next usable one can still
	// become the base.
	if (p_texture.is_null())
		return;
	int width = p_texture->get_width(), height = p_texture->get_height();
	if (width == 0 || height == 0)
		return;
	Image &target = *mixer.image;
	Image layer(width, height, Image::FORMAT_RGBA);
	p_texture->copy_area(0, 0, target.get_width(), target.get_height(), layer, true);
	// Stretching the layer to the target's size, whatever its proportions, lets the loop use the
	// same x and y for both.
	layer.resize(target.get_width(), target.get_height(), Image::INTERPOLATE_BILINEAR);
	bool first = mixer.layers == 0;
	for (int y = 0; y < target.get_height(); y++) {
		for (int x = 0; x < target.get_width(); x++)
			target.put_pixel(x, y, mixed_pixel(layer.get_pixel(x, y), target.get_pixel(x, y), first));
	}
	mixer.layers++;
}

IRef<Texture> HelpersC::mix_textures_end() {
	ERR_FAIL_COND_V(!mixer.begun, IRef<Texture>());
	// Cleared before the renderer is asked, so a failure below also closes the composition and
	// further layers need a new begin.
	mixer.begun = false;
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND_V(!renderer, IRef<Texture>());
	IRef<Texture> texture = renderer->create_texture();
	if (texture.is_null())
		return texture;
	texture->create(mixer.image->get_width(), mixer.image->get_height(), Image::FORMAT_RGB, MIXED_TEXTURE_FLAGS);
	texture->paste_area(0, 0, *mixer.image);
	return texture;
}

// Pure white stays white; every pixel ends opaque.
void HelpersC::mix_bitmap_color(GUI::Painter *p_painter, int p_bitmap, const GUI::Color &p_color) {
	ERR_FAIL_COND(!p_painter);
	GUI::Size size = p_painter->get_bitmap_size(p_bitmap);
	for (int y = 0; y < size.height; y++) {
		for (int x = 0; x < size.width; x++) {
			GUI::Point position(x, y);
			GUI::Color pixel = p_painter->get_bitmap_pixel(p_bitmap, position);
			int grey = grey_of(pixel.r, pixel.g, pixel.b);
			if (grey < 255)
				pixel = GUI::Color(tinted(p_color.r, grey), tinted(p_color.g, grey), tinted(p_color.b, grey));
			pixel.a = 255;
			p_painter->set_bitmap_pixel(p_bitmap, position, pixel, 255);
		}
	}
}

// The tint's alpha is passed along but has no effect, as the other overload writes 255 for every
// pixel.
void HelpersC::mix_bitmap_color(GUI::Painter *p_painter, int p_bitmap, const Color &p_color) {
	mix_bitmap_color(p_painter, p_bitmap, GUI::Color(p_color.r, p_color.g, p_color.b, p_color.a));
}

// Unlike the bitmap version, this tints white too and keeps each pixel's alpha. Pixel (90, 120,
// 150, 40) has grey 120; with tint (255, 128, 0) it becomes (120, 60, 0, 40).
Image HelpersC::mix_image_color(const Image &p_image, const Color &p_color) {
	Image result(p_image.get_width(), p_image.get_height(), p_image.get_format());
	for (int y = 0; y < p_image.get_height(); y++) {
		for (int x = 0; x < p_image.get_width(); x++) {
			Color pixel = p_image.get_pixel(x, y);
			int grey = grey_of(pixel.r, pixel.g, pixel.b);
			result.put_pixel(x, y, Color(tinted(p_color.r, grey), tinted(p_color.g, grey), tinted(p_color.b, grey), pixel.a));
		}
	}
	return result;
}
