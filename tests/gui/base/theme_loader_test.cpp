/*
 * Checks how a theme directory's skin.cfg, with its images and .fnt files, ends up in a GUI skin.
 * Each test writes a small theme below a temporary directory, calls the loader's open() with the
 * theme's name, then reads the result back from the skin and the painter. A second skin that is
 * never written serves as the reference for entries that must keep their default. Because open()
 * starts from the defaults, one test can load several themes in a row without one leaking into the
 * next. The painter's load counts show when image files are read again and when they are shared.
 */
#include "gui/gui_tree_test_support.h"
#include "gui/theme_test_support.h"

#include "fileio/config_file.h"
#include "fileio/image_loader_png.h"
#include "gui/base/theme_loader.h"

#include <algorithm>

namespace {

// Stored row by row, so a pixel of the 12 x 12 image maps to index (y / 4) * 3 + x / 4. Pixel (5,
// 9) is in row 2, column 1, which gives index 7. All nine differ, so one sampled pixel tells which
// slice it came from.
const GUI::Color NINE_SLICE[9] = {
	GUI::Color(255, 0, 0), GUI::Color(0, 255, 0), GUI::Color(0, 0, 255),
	GUI::Color(255, 255, 0), GUI::Color(0, 255, 255), GUI::Color(255, 0, 255),
	GUI::Color(128, 0, 0), GUI::Color(0, 128, 0), GUI::Color(0, 0, 128)
};

// Themes below a temporary directory, applied to a root window on a
// painter that loads real PNG files.
class GuiThemeLoader : public EngineTest {
protected:
	TempDir themes;
	FilePainter painter;
	// The root window is built on this skin, and the loader gets only the window, so this is where
	// an opened theme shows up.
	GUI::Skin skin;
	// Must stay unmodified: every "unchanged" check compares against it.
	GUI::Skin defaults;
	GUI::Window *root = nullptr;
	FileAccess *file = nullptr;
	ConfigFile *config = nullptr;
	GUI::ThemeLoader *loader = nullptr;

	void SetUp() override {
		EngineTest::SetUp();
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
		// Both statics outlive the single test: the image loader is registered by address, and
		// SetUp runs again for each test, so the flag keeps it from being registered twice.
		static ImageLoader_PNG png_loader;
		static bool installed = false;
		if (!installed)
			ImageLoader::add_image_format_loader(&png_loader);
		installed = true;
		painter.create_font(10, 8); // font 0, the skin's default
		root = memnew(GUI::Window(&painter, nullptr, &skin));
		file = FileAccess::create();
		config = memnew(ConfigFile(file));
		loader = memnew(GUI::ThemeLoader(config, root));
		loader->set_theme_path(String::from_utf8(themes.get().c_str()));
	}
	void TearDown() override {
		// Reverse order of creation: the loader was built on the config and the root window, and
		// the config on the file. The painter and the skin are members, so they outlive the window
		// that uses them.
		memdelete(loader);
		memdelete(config);
		memdelete(file);
		memdelete(root);
		EngineTest::TearDown();
	}

	// Returns the file's full path and creates the theme's directory on the way. The result of
	// mkdir is ignored because later files of the same theme find the directory already there.
	std::string theme_file(const std::string &p_theme, const std::string &p_name) {
		mkdir((themes / p_theme).c_str(), 0700);
		return themes / (p_theme + "/" + p_name);
	}
	// A theme whose skin.cfg holds p_lines.
	void write_theme(const std::string &p_theme, const std::string &p_lines) {
		write_text(theme_file(p_theme, "skin.cfg"), p_lines);
	}
	// 12 x 12, a 4-pixel square of each of the nine colours.
	void write_nine_slice(const std::string &p_theme, const std::string &p_name) {
		// x and y run from 0 to 11, so both quotients stay within 0 to 2 and the index within 0 to
		// 8.
		write_rgba_png(theme_file(p_theme, p_name), 12, 12, [](int x, int y) { return NINE_SLICE[(y / 4) * 3 + x / 4]; });
	}
	// Glyph blocks 8 and 6 wide, 14 high, in two greys.
	void write_glyphs(const std::string &p_theme) {
		write_rgba_png(theme_file(p_theme, "font.png"), 14, 14, [](int x, int) { return GUI::Color(x < 8 ? 200 : 100); });
	}
	// The theme behind the main test, with one entry of each kind. btn.png is used twice on
	// purpose, by the style box and by ARROW_UP, so that the load count can tell the two paths
	// apart. In small.fnt the keys are character codes (65 is 'A'), followed by x, y, width,
	// height and image; the line for 66 has an extra 1 before the image, which moves that glyph
	// down a pixel.
	void write_dark() {
		write_nine_slice("dark", "btn.png");
		write_glyphs("dark");
		write_text(theme_file("dark", "small.fnt"), "[info]\nheight = 14\nascent = 11\n[characters]\n65 = 0,0,8,14,font.png\n66 = 8,0,6,14,1,font.png\n");
		write_theme("dark",
				"[stylebox]\nname = btn\nmode = bitmap\nbitmaps = 4,4,4,4,btn.png\nmargins = 6,6,6,6\n"
				"[constant_list]\nBUTTON_SEPARATION = 4\n"
				"[color_list]\nBUTTON_FONT = 255,255,255\n"
				"[bitmap_list]\nARROW_UP = btn.png\n"
				"[font_list]\nBUTTON = small.fnt\n"
				"[stylebox_list]\nBUTTON_NORMAL = btn\n");
	}

	// The glyph's top when drawn on the baseline of a line at y 0.
	int glyph_top(int p_font, CharType p_char) {
		// Earlier primitives are dropped so that the last one can only come from this call.
		// Drawing at y = ascent puts the top of the line at 0, so the result is the glyph's own
		// vertical offset; -1 means nothing was drawn.
		painter.primitives.clear();
		painter.draw_char(p_font, GUI::Point(0, painter.get_font_ascent(p_font)), p_char, GUI::Color(255));
		return painter.primitives.empty() ? -1 : painter.primitives.back().rect.pos.y;
	}

	// Every entry but the listed keys equals the default skin's.
	void expect_defaults_except(std::vector<int> p_constants, std::vector<int> p_colors, std::vector<int> p_fonts, std::vector<int> p_bitmaps, std::vector<int> p_styleboxes) {
		// The lists hold the same enum values that index the skin, so a listed key simply exempts
		// its index from the comparison.
		auto listed = [](const std::vector<int> &p_keys, int p_key) { return std::find(p_keys.begin(), p_keys.end(), p_key) != p_keys.end(); };
		for (int i = 0; i < skin.get_constant_count(); i++)
			EXPECT_TRUE(listed(p_constants, i) || skin.get_constant(i) == defaults.get_constant(i)) << "constant " << i;
		for (int i = 0; i < skin.get_color_count(); i++)
			EXPECT_TRUE(listed(p_colors, i) || same_color(skin.get_color(i), defaults.get_color(i))) << "color " << i;
		for (int i = 0; i < skin.get_font_count(); i++)
			EXPECT_TRUE(listed(p_fonts, i) || skin.get_font(i) == defaults.get_font(i)) << "font " << i;
		for (int i = 0; i < skin.get_bitmap_count(); i++)
			EXPECT_TRUE(listed(p_bitmaps, i) || skin.get_bitmap(i) == defaults.get_bitmap(i)) << "bitmap " << i;
		for (int i = 0; i < skin.get_stylebox_count(); i++) {
			const GUI::StyleBox &a = skin.get_stylebox(i), &b = defaults.get_stylebox(i);
			// Two boxes count as equal here when mode, bitmap, flat margin and the first content
			// margin agree.
			EXPECT_TRUE(listed(p_styleboxes, i) || (a.mode == b.mode && a.bitmap == b.bitmap && a.flat.margin == b.flat.margin && a.margins[0] == b.margins[0])) << "stylebox " << i;
		}
	}
};

TEST_F(GuiThemeLoader, DarkThemeFillsStyleBoxConstantColourBitmapAndFont) {
	write_dark();
	loader->open("dark");

	const GUI::StyleBox &button = skin.get_stylebox(GUI::SB_BUTTON_NORMAL);
	EXPECT_EQ(button.mode, GUI::StyleBox::MODE_BITMAP);
	ASSERT_TRUE(painter.is_bitmap_valid(button.bitmap));
	// Row 2, column 1 of the slices, index 7: proof that the real pixels of btn.png arrived.
	EXPECT_TRUE(same_color(painter.get_bitmap_pixel(button.bitmap, GUI::Point(5, 9)), NINE_SLICE[7]));
	for (int side = 0; side < 4; side++) {
		EXPECT_EQ(button.bitmap_margins[side], 4);
		EXPECT_EQ(button.margins[side], 6);
	}
	// Equality with the theme's value is not enough on its own; the comparison at the end also
	// shows that no neighbouring entry moved.
	EXPECT_EQ(skin.get_constant(GUI::C_BUTTON_SEPARATION), 4);
	EXPECT_TRUE(same_color(skin.get_color(GUI::COLOR_BUTTON_FONT), GUI::Color(255, 255, 255, 255)));
	int arrow = skin.get_bitmap(GUI::BITMAP_ARROW_UP);
	EXPECT_TRUE(painter.is_bitmap_valid(arrow));
	EXPECT_NE(arrow, button.bitmap); // the style box bypassed the cache
	EXPECT_EQ(painter.count_loads("/dark/btn.png"), 2);

	int font = skin.get_font(GUI::FONT_BUTTON);
	EXPECT_NE(font, defaults.get_font(GUI::FONT_BUTTON));
	EXPECT_EQ(painter.get_font_height(font), 14);
	EXPECT_EQ(painter.get_font_ascent(font), 11);
	EXPECT_EQ(painter.get_font_char_width(font, 'A'), 8);
	EXPECT_EQ(painter.get_font_char_width(font, 'B'), 6);
	EXPECT_EQ(glyph_top(font, 'A'), 0);
	// The extra 1 in the line for 66; 'A' has no such piece and sits at 0.
	EXPECT_EQ(glyph_top(font, 'B'), 1);
	// Both glyphs come from font.png, yet it is read once.
	EXPECT_EQ(painter.count_loads("/dark/font.png"), 1);

	expect_defaults_except({ GUI::C_BUTTON_SEPARATION }, { GUI::COLOR_BUTTON_FONT }, { GUI::FONT_BUTTON }, { GUI::BITMAP_ARROW_UP }, { GUI::SB_BUTTON_NORMAL });
	expect_no_reports();

	// Opening again starts from the defaults and gives the same skin.
	skin.set_constant(GUI::C_LINE_EDIT_MIN_WIDTH, 999);
	// The 999 set above is not mentioned by the theme, so only a reset to the defaults can remove
	// it.
	loader->open("dark");
	EXPECT_EQ(skin.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), defaults.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH));
	EXPECT_EQ(skin.get_constant(GUI::C_BUTTON_SEPARATION), 4);
	EXPECT_EQ(painter.count_loads("/dark/font.png"), 2); // caches last one open
}

TEST_F(GuiThemeLoader, EntriesByKind) {
	// Each case gives the text of skin.cfg and the two values expected afterwards. The entry a
	// case does not touch is expected at its default, which also shows that nothing carries over
	// from the case before.
	struct Case {
		const char *lines;
		int constant;
		GUI::Color label;
	} cases[] = {
		{ "[constant_list]\nLINE_EDIT_MIN_WIDTH = 90\nFOO = 3\n", 90, defaults.get_color(GUI::COLOR_LABEL_FONT) },
		{ "[constant_list]\nLINE_EDIT_MIN_WIDTH = 2.9\n", 2, defaults.get_color(GUI::COLOR_LABEL_FONT) },
		{ "[constant_list]\nLINE_EDIT_MIN_WIDTH = -2.9\n", -2, defaults.get_color(GUI::COLOR_LABEL_FONT) },
		{ "[color_list]\nLABEL_FONT = 255,0,0\n", defaults.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), GUI::Color(255, 0, 0, 255) },
		{ "[color_list]\nLABEL_FONT = 128\n", defaults.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), GUI::Color(128, 128, 128, 255) },
		{ "[color_list]\nLABEL_FONT = 1,2\n", defaults.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), GUI::Color(0, 0, 0, 255) },
		{ "[color_list]\nLABEL_FONT = 1,2,3,4\n", defaults.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), GUI::Color(1, 2, 3, 4) },
		{ "[color_list]\nLABEL_FONT = 257,-1,3\n", defaults.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), GUI::Color(1, 255, 3, 255) },
		// Names are compared exactly, in case too.
		{ "[Constant_List]\nLINE_EDIT_MIN_WIDTH = 90\n", defaults.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), defaults.get_color(GUI::COLOR_LABEL_FONT) },
		{ "[constant_list]\nline_edit_min_width = 90\n", defaults.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), defaults.get_color(GUI::COLOR_LABEL_FONT) },
		// Entries under a section the loader does not know are ignored.
		{ "[colours]\nLABEL_FONT = 255,0,0\n", defaults.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), defaults.get_color(GUI::COLOR_LABEL_FONT) },
	};
	// All cases reuse the theme "t", so each one rewrites the same skin.cfg before opening it.
	// Constants are cut towards zero (2.9 gives 2, -2.9 gives -2), while colour parts wrap to a
	// byte (257 gives 1, -1 gives 255). One part makes a grey, two make opaque black, and alpha is
	// 255 unless a fourth part sets it.
	for (const Case &c : cases) {
		write_theme("t", c.lines);
		loader->open("t");
		EXPECT_EQ(skin.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), c.constant) << c.lines;
		EXPECT_TRUE(same_color(skin.get_color(GUI::COLOR_LABEL_FONT), c.label)) << c.lines;
	}
	// Unknown keys and sections, such as FOO and [colours], are skipped silently.
	expect_no_reports();
}

TEST_F(GuiThemeLoader, StyleBoxesAreDefinedBeforeTheyAreListed) {
	const std::string flat = "[stylebox]\nname = btn\nmode = flat\ncolor_upleft = 255\ncolor_downright = 0\ncolor_center = 200\n"
							 "flat_margin = 2\nmargins = 4,4,4,4\ndraw_center = true\n";
	write_theme("flat", flat + "[stylebox_list]\nBUTTON_NORMAL = btn\n");
	loader->open("flat");
	const GUI::StyleBox &box = skin.get_stylebox(GUI::SB_BUTTON_NORMAL);
	EXPECT_EQ(box.mode, GUI::StyleBox::MODE_FLAT);
	EXPECT_EQ(box.flat.margin, 2);
	EXPECT_TRUE(same_color(box.flat.border_upleft, GUI::Color(255)));
	EXPECT_TRUE(same_color(box.flat.border_downright, GUI::Color(0)));
	EXPECT_TRUE(same_color(box.flat.center, GUI::Color(200)));
	// The theme sets no blend, so the flag stays off.
	EXPECT_FALSE(box.flat.blend);
	EXPECT_TRUE(box.draw_center);
	for (int side = 0; side < 4; side++)
		EXPECT_EQ(box.margins[side], 4);

	// Same sections in the opposite order: "btn" does not exist yet when BUTTON_NORMAL asks for
	// it, so the default box stays.
	write_theme("late", "[stylebox_list]\nBUTTON_NORMAL = btn\n" + flat);
	loader->open("late");
	EXPECT_EQ(skin.get_stylebox(GUI::SB_BUTTON_NORMAL).mode, defaults.get_stylebox(GUI::SB_BUTTON_NORMAL).mode);
	EXPECT_EQ(skin.get_stylebox(GUI::SB_BUTTON_NORMAL).flat.margin, defaults.get_stylebox(GUI::SB_BUTTON_NORMAL).flat.margin);

	// A missing image leaves the box's bitmap alone; so do bad piece counts.
	write_theme("broken", "[stylebox]\nname = btn\nmode = bitmap\nbitmaps = 4,4,4,4,button.png\nmargins = 1,2,3\n"
						  "[stylebox_list]\nBUTTON_NORMAL = btn\n");
	loader->open("broken");
	const GUI::StyleBox &broken = skin.get_stylebox(GUI::SB_BUTTON_NORMAL);
	// The box is still listed although its image is missing. Its bitmap margins stay 0 even though
	// the four 4s are well formed, and three margins instead of four are dropped as a whole, which
	// leaves all sides at -1.
	EXPECT_EQ(broken.bitmap, -1);
	for (int side = 0; side < 4; side++) {
		EXPECT_EQ(broken.bitmap_margins[side], 0);
		EXPECT_EQ(broken.margins[side], -1);
	}
}

TEST_F(GuiThemeLoader, ImagesLoadOncePerOpenAndFontsNeedInfoFirst) {
	write_nine_slice("shared", "a.png");
	write_glyphs("shared");
	write_text(theme_file("shared", "info_only.fnt"), "[info]\nheight = 16\nascent = 12\n");
	// Four glyph lines for four outcomes: 'A' is plain, 'B' has an offset of 2, 'C' has width 0
	// and 'D' lacks one number.
	write_text(theme_file("shared", "big.fnt"), "[info]\nheight = 16\nascent = 12\n[characters]\n65 = 0,0,8,14,font.png\n66 = 8,0,6,14,2,font.png\n67 = 0,0,0,14,font.png\n68 = 0,0,8,font.png\n");
	write_theme("shared", "[bitmap_list]\nARROW_UP = a.png\nARROW_DOWN = a.png\n[font_list]\nBUTTON = info_only.fnt\nLABEL = big.fnt\n");
	loader->open("shared");
	// Two entries name a.png in a single open, so the second takes the bitmap of the first and
	// both hold the same id.
	EXPECT_EQ(painter.count_loads("/shared/a.png"), 1);
	EXPECT_EQ(skin.get_bitmap(GUI::BITMAP_ARROW_UP), skin.get_bitmap(GUI::BITMAP_ARROW_DOWN));
	EXPECT_EQ(skin.get_font(GUI::FONT_BUTTON), defaults.get_font(GUI::FONT_BUTTON)); // no font made
	int font = skin.get_font(GUI::FONT_LABEL);
	EXPECT_EQ(painter.get_font_height(font), 16);
	EXPECT_EQ(glyph_top(font, 'A'), 0);
	EXPECT_EQ(glyph_top(font, 'B'), 2);
	EXPECT_EQ(painter.get_font_char_width(font, 'C'), 0); // no width: not added
	EXPECT_EQ(painter.get_font_char_width(font, 'D'), 0); // four pieces: ignored
}

TEST_F(GuiThemeLoader, MissingSkinLeavesTheDefaults) {
	// Both entries are moved off their defaults first; otherwise the test would pass even if
	// open() returned early without resetting the skin.
	skin.set_constant(GUI::C_BUTTON_SEPARATION, 77);
	skin.set_color(GUI::COLOR_LABEL_FONT, GUI::Color(1, 2, 3));
	loader->open("absent");
	take_reports(); // the reader reports the file it cannot open
	expect_defaults_except({}, {}, {}, {}, {});
}

TEST_F(GuiThemeLoader, BadInputLeavesEntriesUnchanged) {
	// The length is given because the literal contains NUL bytes, at which a plain C string would
	// end.
	write_text(theme_file("bad", "garbage.fnt"), std::string("\x89PNG\r\n\x1a\n\0\0\xff[info\n=\n[[[\n", 22));
	// A key of 1,048,576 characters, to show that the length of a line does not upset the reader.
	std::string long_key(1 << 20, 'K');
	// Each line fails in its own way: an entry before any section, a line without "=", an empty
	// key, five colour parts, an undefined style box, unusable files, an unknown bitmap key and a
	// style box without a name.
	write_theme("bad", "BUTTON_SEPARATION = 5\n"
					   "[constant_list]\n" + long_key + " = 3\nLINE_EDIT_MIN_WIDTH\n= 4\n" +
					   "[color_list]\nLABEL_FONT = 1,2,3,4,5\n" +
					   "[stylebox_list]\nBUTTON_NORMAL = nothing\n" +
					   "[font_list]\nBUTTON = garbage.fnt\nLABEL = missing.fnt\n" +
					   "[bitmap_list]\nARROW_UP = missing.png\nNOT_A_KEY = a.png\n" +
					   "[stylebox]\nmode = flat\nbitmaps = 1,2,btn.png\n");
	loader->open("bad");
	take_reports(); // the painter and the reader report the missing files
	// Empty lists exempt nothing, so the whole skin is compared.
	expect_defaults_except({}, {}, {}, {}, {});

	// A number past int is clamped into the constant, never wrapped.
	write_theme("huge", "[constant_list]\nBUTTON_SEPARATION = " + std::string(400, '9') + "\nLINE_EDIT_MIN_WIDTH = -" + std::string(400, '9') + "\n");
	loader->open("huge");
	// 400 nines are far beyond int, and each sign ends at its own limit. Colour parts, by
	// contrast, wrap.
	EXPECT_EQ(skin.get_constant(GUI::C_BUTTON_SEPARATION), INT_MAX);
	EXPECT_EQ(skin.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), INT_MIN);
}

} // namespace
