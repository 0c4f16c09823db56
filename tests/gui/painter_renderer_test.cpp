/*
 * Tests the GUI painter that draws through the renderer, by catching each primitive as a quad with
 * its corners, colour, texture coordinates and current texture. The fixture installs the recorder
 * before a test makes its painter, because the painter's constructor already creates bitmaps
 * through the renderer. A painter then needs a screen size and a reset of its local rect stack
 * before its drawing shows. The built-in font and cursor take bitmap ids 0 and 1, so the first id
 * a test gets is 2.
 */
#include <cstring>

#include "engine_test.h"
#include "scoped_create_func.h"
#include "fileio/image_loader.h"
#include "gui/painter_renderer.h"
#include "render/recording_renderer.h"
#include "types/iapi/iapi_test_support.h"

namespace {

using GUI::Point;
using GUI::Rect;
using GUI::Size;

// A recording renderer that also keeps each primitive's numbers and the
// texture current when it came.
class PrimitiveRecorder : public RecordingRenderer {
	static Renderer *create_recorder() { return memnew(PrimitiveRecorder); }

public:
	// The uvs are four u, v pairs in vertex order and stay zero for a plain fill. The texture is a
	// bare pointer that keeps nothing alive, so it may be followed only while a bitmap still holds
	// that texture.
	struct Quad {
		float x[4], y[4];
		::Color color;
		bool has_uvs;
		float uvs[8];
		const Texture *texture;
	};
	std::vector<Quad> quads;
	// Clearing quads does not reset this: a draw that sets no texture is recorded with the last
	// one set.
	const Texture *current = nullptr;
	int texture_changes = 0;

	void render_primitive_change_texture(const IRef<Texture> &p_texture) override {
		RecordingRenderer::render_primitive_change_texture(p_texture);
		current = p_texture.is_null() ? nullptr : p_texture.operator->();
		// Counts each call, even one that sets the same texture again.
		texture_changes++;
	}

	void render_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Vector3 *p_tangents, const Color *p_colors, const float *p_uvs) override {
		RecordingRenderer::render_primitive(p_points, p_vertices, p_normals, p_tangents, p_colors, p_uvs);
		// The fixed arrays below need exactly four points. A failed assertion returns at once, so
		// such a primitive is left out of quads.
		ASSERT_EQ(p_points, 4);
		EXPECT_EQ(p_normals, nullptr);
		Quad quad = {};
		for (int i = 0; i < 4; i++) {
			quad.x[i] = p_vertices[i].x;
			quad.y[i] = p_vertices[i].y;
			EXPECT_EQ(p_vertices[i].z, 0);
		}
		// Only the first vertex's colour is kept; the other three are not compared with it.
		quad.color = p_colors[0];
		quad.has_uvs = p_uvs != nullptr;
		if (p_uvs)
			memcpy(quad.uvs, p_uvs, sizeof(quad.uvs));
		quad.texture = current;
		quads.push_back(quad);
	}

	// Makes a PrimitiveRecorder the renderer for the guard's life.
	class Install {
		CreateFunc saved;
		PrimitiveRecorder *renderer;

	public:
		PrimitiveRecorder *operator->() const { return renderer; }
		Install() :
				saved(create_func) {
			// The hook must be in place before Renderer::create() is called, since that is what
			// makes it build a PrimitiveRecorder. The cast relies on this.
			create_func = create_recorder;
			renderer = static_cast<PrimitiveRecorder *>(Renderer::create());
		}
		~Install() {
			if (renderer)
				memdelete(renderer);
			// Puts back the function found at installation, so that later tests get their usual
			// renderer.
			create_func = saved;
		}
	};
};

// Textures are engine objects: a persistence manager owns their references
// while the recorder lives.
class GUIPainterRendererTest : public PersistTest {
protected:
	// Held by pointer to control its lifetime: it is made after PersistTest::SetUp and deleted
	// before PersistTest::TearDown, so the persistence manager is there for as long as the
	// recorder is.
	PrimitiveRecorder::Install *renderer = nullptr;

	void SetUp() override {
		PersistTest::SetUp();
		renderer = new PrimitiveRecorder::Install;
	}
	void TearDown() override {
		delete renderer;
		PersistTest::TearDown();
	}
	PrimitiveRecorder *recorder() const { return renderer->operator->(); }

	// Compares only the bounding box, so the order of the vertices is free. The second corner is
	// the far edge, position plus size, and the exact comparison suits whole pixel coordinates.
	void expect_quad(const PrimitiveRecorder::Quad &p_quad, float p_x0, float p_y0, float p_x1, float p_y1) {
		EXPECT_EQ(*std::min_element(p_quad.x, p_quad.x + 4), p_x0);
		EXPECT_EQ(*std::max_element(p_quad.x, p_quad.x + 4), p_x1);
		EXPECT_EQ(*std::min_element(p_quad.y, p_quad.y + 4), p_y0);
		EXPECT_EQ(*std::max_element(p_quad.y, p_quad.y + 4), p_y1);
	}
};

TEST_F(GUIPainterRendererTest, NewPainterHasTheBuiltInFontAndCursor) {
	PainterRenderer painter;
	EXPECT_TRUE(painter.is_bitmap_valid(0));
	EXPECT_TRUE(painter.is_bitmap_valid(1));
	EXPECT_FALSE(painter.is_bitmap_valid(2));
	EXPECT_TRUE(painter.is_font_valid(0));
	EXPECT_EQ(painter.get_font_height(0), 16);
	EXPECT_EQ(painter.get_font_ascent(0), 13);
	EXPECT_TRUE(painter.get_bitmap_size(0) == Size(256, 256));
	EXPECT_TRUE(painter.get_bitmap_size(1) == Size(32, 32));
	EXPECT_TRUE(painter.get_display_size() == Size(0, 0));
	// Only a lower bound, so the exact glyph widths are not pinned here.
	EXPECT_GT(painter.get_font_string_width(0, "Hello"), 20);
	expect_no_reports();
}

TEST_F(GUIPainterRendererTest, FillsAreClippedToTheScreen) {
	PainterRenderer painter;
	painter.draw_fill_rect(Point(0, 0), Size(20, 20), GUI::Color(255, 0, 0, 128));
	// With no screen size set the clip area is empty: the fill vanishes without a report.
	EXPECT_TRUE(recorder()->quads.empty());

	painter.set_screen_size(Size(640, 480));
	painter.reset_local_rect_stack();
	painter.draw_fill_rect(Point(630, 470), Size(20, 20), GUI::Color(255, 0, 0, 128));
	ASSERT_EQ(recorder()->quads.size(), 1u);
	const PrimitiveRecorder::Quad &quad = recorder()->quads[0];
	// The fill would reach 650 and 490, and is cut at the screen's right and bottom edges.
	expect_quad(quad, 630, 470, 640, 480);
	EXPECT_FALSE(quad.has_uvs);
	EXPECT_EQ(quad.color.r, 255);
	EXPECT_EQ(quad.color.a, 128);
	EXPECT_EQ(recorder()->texture_changes, 0); // fills keep the current texture

	recorder()->quads.clear();
	// The local rect moves the origin to (100, 100), and the clip rect is given relative to it, so
	// it starts at 110 on both axes. Its width of 10 ends at 120; its height of 100 would end at
	// 210, but the local rect stops it at 150.
	painter.push_local_rect(Rect(Point(100, 100), Size(50, 50)));
	painter.push_clip_rect(Rect(Point(10, 10), Size(10, 100)));
	painter.draw_fill_rect(Point(0, 0), Size(100, 100), GUI::Color(0));
	ASSERT_EQ(recorder()->quads.size(), 1u);
	expect_quad(recorder()->quads[0], 110, 110, 120, 150);
	// A rect without width is skipped quietly, so the count stays at 1.
	painter.draw_rect(Point(0, 0), Size(0, 5), GUI::Color(0));
	EXPECT_EQ(recorder()->quads.size(), 1u);
	expect_no_reports();
}

TEST_F(GUIPainterRendererTest, ImagesArePaddedToPowersOfTwo) {
	PainterRenderer painter;
	painter.set_screen_size(Size(640, 480));
	painter.reset_local_rect_stack();
	const int bitmap = painter.create_bitmap_from_image(Image(100, 60, Image::FORMAT_RGBA), "");
	ASSERT_EQ(bitmap, 2);
	// The bitmap reports the size of its image, not that of the 128 by 64 texture holding it.
	EXPECT_TRUE(painter.get_bitmap_size(bitmap) == Size(100, 60));
	painter.draw_bitmap(bitmap, Point(10, 20), GUI::Color(255));
	ASSERT_EQ(recorder()->quads.size(), 1u);
	const PrimitiveRecorder::Quad &quad = recorder()->quads[0];
	ASSERT_TRUE(quad.texture);
	EXPECT_EQ(quad.texture->get_width(), 128);
	EXPECT_EQ(quad.texture->get_height(), 64);
	expect_quad(quad, 10, 20, 110, 80);
	// The pairs go from the top left to the top right, bottom right and bottom left. They end at
	// 100/128 and 60/64, so the padding is never sampled.
	const float expected[8] = { 0, 0, 100.0f / 128, 0, 100.0f / 128, 60.0f / 64, 0, 60.0f / 64 };
	for (int i = 0; i < 8; i++)
		EXPECT_FLOAT_EQ(quad.uvs[i], expected[i]) << i;

	// Cut on the left and top: the source moves with the cut.
	recorder()->quads.clear();
	// 28 columns and 4 rows fall off the screen, so u starts at 28/128 = 0.21875 and v at 4/64 =
	// 0.0625 instead of 0.
	painter.draw_bitmap(bitmap, Point(-28, -4), GUI::Color(255));
	ASSERT_EQ(recorder()->quads.size(), 1u);
	EXPECT_FLOAT_EQ(recorder()->quads[0].uvs[0], 28.0f / 128);
	EXPECT_FLOAT_EQ(recorder()->quads[0].uvs[1], 4.0f / 64);
	expect_no_reports();
}

TEST_F(GUIPainterRendererTest, BitmapIdsAndPixels) {
	PainterRenderer painter;
	const int bitmap = painter.create_bitmap(Size(3, 2), GUI::MODE_PIXMAP, true);
	ASSERT_EQ(bitmap, 2);
	// Alpha is passed apart from the colour, but comes back inside it when the pixel is read.
	painter.set_bitmap_pixel(bitmap, Point(2, 1), GUI::Color(10, 20, 30), 40);
	const GUI::Color pixel = painter.get_bitmap_pixel(bitmap, Point(2, 1));
	EXPECT_EQ(pixel.r, 10);
	EXPECT_EQ(pixel.b, 30);
	EXPECT_EQ(pixel.a, 40);
	painter.remove_bitmap(bitmap);
	EXPECT_FALSE(painter.is_bitmap_valid(bitmap));
	// Asking for the size of a freed id is no error, unlike reading its pixels or drawing it.
	EXPECT_TRUE(painter.get_bitmap_size(bitmap) == Size(0, 0));
	EXPECT_EQ(painter.create_bitmap(Size(1, 1), GUI::MODE_PIXMAP, false), bitmap); // lowest free id
	expect_no_reports();

	// -1 is the id a failed creation returns, so it is quietly invalid. An id past the end of the
	// table is reported as well.
	EXPECT_FALSE(painter.is_bitmap_valid(-1));
	expect_no_reports();
	EXPECT_FALSE(painter.is_bitmap_valid(40960));
	expect_single_report("gui/painter_renderer.cpp", "Index p_bitmap out of size (MAX_BITMAPS).");
	painter.remove_bitmap(7);
	// The report quotes the condition just as the source spells it, spaces included, so
	// reformatting that check in the painter breaks this comparison.
	expect_single_report("gui/painter_renderer.cpp", "Condition ' !is_bitmap_valid( p_bitmap ) ' failed.");
	painter.get_bitmap_pixel(7, Point());
	expect_single_report("gui/painter_renderer.cpp", "Condition ' !is_bitmap_valid(p_bitmap) ' failed. returned: GUI::Color()");
	painter.draw_bitmap(7, Point(), GUI::Color(0));
	expect_single_report("gui/painter_renderer.cpp", "Condition ' !is_bitmap_valid(p_bitmap) ' failed.");
}

TEST_F(GUIPainterRendererTest, SizesOutsideImageLimitsAreRefused) {
	PainterRenderer painter;
	// Covers a zero side, a negative side, one side too long and both too long; each gives -1 and
	// a single report.
	const Size sizes[] = { Size(0, 5), Size(5, 0), Size(-1, 1), Size(4097, 1), Size(5000, 5000) };
	for (const Size &size : sizes) {
		EXPECT_EQ(painter.create_bitmap(size, GUI::MODE_PIXMAP, true), -1);
		expect_single_report("gui/painter_renderer.cpp", "Bitmap size out of range");
	}
	EXPECT_EQ(painter.create_bitmap_from_image(Image(), "empty"), -1);
	expect_single_report("gui/painter_renderer.cpp", "Bitmap size out of range");
	// The XPM header asks for 5000 by 5000 pixels in one colour. The array holds no pixel rows, so
	// the size has to be refused before any row is read.
	const char *xpm[] = { "5000 5000 1 1", "a c #000000" };
	EXPECT_EQ(painter.load_xpm(xpm, 2), -1);
	EXPECT_EQ(report_messages().size(), 1u);
}

TEST_F(GUIPainterRendererTest, Cursor) {
	PainterRenderer painter;
	painter.set_screen_size(Size(640, 480));
	painter.reset_local_rect_stack();
	painter.draw_cursor(Point(100, 100));
	ASSERT_EQ(recorder()->quads.size(), 1u);
	// The built-in arrow is 32 by 32 with its hot spot at its top left corner, so the quad starts
	// right at the mouse.
	expect_quad(recorder()->quads[0], 100, 100, 132, 132);
	const Texture *arrow = recorder()->quads[0].texture;
	EXPECT_EQ(recorder()->quads[0].color.r, 255);

	const int custom = painter.create_bitmap(Size(8, 8), GUI::MODE_PIXMAP, true);
	painter.set_cursor_bitmap(custom, Point(3, 4));
	recorder()->quads.clear();
	painter.draw_cursor(Point(100, 100));
	ASSERT_EQ(recorder()->quads.size(), 1u);
	// The hot spot is subtracted from the mouse position: 100 - 3 = 97 and 100 - 4 = 96. Adding
	// the 8 pixel size gives 105 and 104.
	expect_quad(recorder()->quads[0], 97, 96, 105, 104);
	EXPECT_NE(recorder()->quads[0].texture, arrow);

	// Drops the custom cursor, so that the default one is drawn again.
	painter.set_cursor_bitmap(-1, Point());
	painter.set_default_cursor_bitmap(custom, Point(1, 1));
	// The hot spot passed along with -1 is ignored; if it were used, the quad below would start at
	// 5 instead of 10.
	painter.set_default_cursor_bitmap(-1, Point(5, 5)); // back to the arrow at (0, 0)
	recorder()->quads.clear();
	painter.draw_cursor(Point(10, 10));
	ASSERT_EQ(recorder()->quads.size(), 1u);
	expect_quad(recorder()->quads[0], 10, 10, 42, 42);
	EXPECT_EQ(recorder()->quads[0].texture, arrow);

	painter.set_cursor_visible(false);
	recorder()->quads.clear();
	painter.draw_cursor(Point(10, 10));
	EXPECT_TRUE(recorder()->quads.empty());
	expect_no_reports();
}

TEST_F(GUIPainterRendererTest, TextDrawsGlyphQuadsAndRefusesTurnedText) {
	PainterRenderer painter;
	painter.set_screen_size(Size(640, 480));
	painter.reset_local_rect_stack();
	painter.draw_text(0, Point(10, 30), "Hi", GUI::Color(0), -1);
	ASSERT_EQ(recorder()->quads.size(), 2u);
	for (const PrimitiveRecorder::Quad &quad : recorder()->quads) {
		// The y given to draw_text is the baseline. With an ascent of 13, letters that do not
		// reach below it lie between 17 and 30.
		EXPECT_GE(*std::min_element(quad.y, quad.y + 4), 30 - 13);
		EXPECT_LE(*std::max_element(quad.y, quad.y + 4), 30);
		EXPECT_EQ(quad.texture->get_width(), 256);
	}
	recorder()->quads.clear();
	painter.draw_text(0, Point(10, 30), "Hi", GUI::DOWN, GUI::Color(0), -1);
	EXPECT_TRUE(recorder()->quads.empty());
	// The two-letter text leaves two reports and no quads.
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Method/Function Failed.", "Method/Function Failed." }));
}

// Recognises only its own made-up extension, so other loads are untouched.
class TestImageLoader : public ImageFormatLoader {
public:
	// Tells a shared texture from a second load. Tests compare it with an earlier reading, not
	// with zero, because the trial load in install() raises it too.
	static inline int loads = 0;
	Error load_image(String p_path, Image *p_image, FileAccess *) override {
		if (p_path.find(".gui_test_image") < 0)
			return ERR_FILE_UNRECOGNIZED;
		loads++;
		const bool grey = p_path.find("grey") >= 0;
		*p_image = Image(3, 2, grey ? Image::FORMAT_GRAYSCALE : Image::FORMAT_RGBA);
		// The single pixel that the mask test reads back; its level of 77 should return as alpha.
		if (grey)
			p_image->put_pixel(2, 1, ::Color(77, 77, 77, 255));
		return OK;
	}
	// The registry is the process's and keeps eight loaders for good: a test
	// run earlier in the same process (the registry's own) may have filled
	// it. True when this loader answers through the registry.
	static bool install() {
		// Static, since the registry holds on to this address for the rest of the process. The
		// flag below keeps repeated calls from using up another of its places.
		static TestImageLoader loader;
		static bool added = false;
		if (!added)
			ImageLoader::add_image_format_loader(&loader);
		added = true;
		Image probe;
		// A trial load is the proof of registration: if the registry was already full, no loader
		// knows this extension and the load fails.
		return ImageLoader::load_image("probe.gui_test_image", &probe) == OK;
	}
};

// The image registry makes a file object for each look-up; the test's
// loader never reads it.
struct MemoryFiles {
	static FileAccess *create_memory() { return memnew(FileAccessMemory); }
	// The replacement lasts as long as this object, so a test declares it before its first image
	// load.
	ScopedCreateFunc<FileAccess> swap{ create_memory };
};

TEST_F(GUIPainterRendererTest, OnePathLoadedTwiceSharesItsTexture) {
	MemoryFiles files;
	if (!TestImageLoader::install())
		GTEST_SKIP() << "the image registry is full: another test in this process registered eight loaders for good";
	PainterRenderer painter;
	painter.set_screen_size(Size(640, 480));
	painter.reset_local_rect_stack();
	const int loads = TestImageLoader::loads;
	const int first = painter.load_bitmap("a.gui_test_image");
	const int second = painter.load_bitmap("a.gui_test_image");
	// The second call got an id of its own but found the path already loaded, so the loader ran
	// only once.
	EXPECT_EQ(TestImageLoader::loads, loads + 1);
	ASSERT_GE(first, 0);
	ASSERT_GE(second, 0);
	EXPECT_NE(first, second);
	painter.draw_bitmap(first, Point(), GUI::Color(255));
	painter.draw_bitmap(second, Point(), GUI::Color(255));
	ASSERT_EQ(recorder()->quads.size(), 2u);
	EXPECT_EQ(recorder()->quads[0].texture, recorder()->quads[1].texture);
	// Each id holds the shared texture by itself, so removing one leaves the other usable.
	painter.remove_bitmap(first);
	EXPECT_TRUE(painter.is_bitmap_valid(second));

	// A grey image becomes a white alpha mask.
	const int mask = painter.load_bitmap("grey.gui_test_image");
	const GUI::Color texel = painter.get_bitmap_pixel(mask, Point(2, 1));
	EXPECT_EQ(texel.r, 255);
	EXPECT_EQ(texel.a, 77);
	expect_no_reports();

	EXPECT_EQ(painter.load_bitmap(""), -1);
	// A failed load leaves two messages: one naming the path, and one from the check on the error
	// code.
	std::vector<std::string> messages = report_messages();
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[0], "can't load: ");
	EXPECT_EQ(messages[1], "Condition ' err != OK ' failed. returned: GUI::INVALID_BITMAP_ID");
}

// The searches for a free id and for a loaded path stop after the last
// entry in use; freeing entries at the end moves that limit back, freeing
// one in the middle does not.
TEST_F(GUIPainterRendererTest, FreedIdsAreReusedLowestFirstAndLoadedPathsStayFound) {
	PainterRenderer painter;
	IRef<Texture> texture = Renderer::get_singleton()->create_texture();
	ASSERT_EQ(texture->create(4, 4, Image::FORMAT_RGBA, 0), OK);
	// A size of (-1, -1) takes the texture's own size, 4 by 4 here. The path is stored with the
	// entry, where load_bitmap can later find it.
	auto add = [&](const char *p_path) { return painter.create_bitmap_from_texture(texture, Size(-1, -1), p_path); };
	EXPECT_EQ(add(""), 2);
	EXPECT_EQ(add("far"), 3);
	EXPECT_EQ(add(""), 4);
	EXPECT_EQ(add(""), 5);
	// Removing 5 and then 4 moves the limit back to just after 3. Removing 2 only leaves a hole
	// below it, so the search must still reach "far" at 3.
	painter.remove_bitmap(5);
	painter.remove_bitmap(4);
	painter.remove_bitmap(2);
	// No image is read: the path is found on entry 3, and the new entry goes into the hole at 2.
	EXPECT_EQ(painter.load_bitmap("far"), 2); // shares the texture of 3
	EXPECT_EQ(add(""), 4);
	painter.remove_bitmap(4);
	// The entry at 2 carries the same path, so "far" can still be found once its first holder is
	// gone.
	painter.remove_bitmap(3);
	EXPECT_EQ(painter.load_bitmap("far"), 3); // found at 2 now
	EXPECT_EQ(add(""), 4);
	EXPECT_TRUE(painter.get_bitmap_size(3) == Size(4, 4));
	expect_no_reports();
}

TEST_F(GUIPainterRendererTest, FullBitmapTable) {
	PainterRenderer painter;
	IRef<Texture> texture = Renderer::get_singleton()->create_texture();
	ASSERT_EQ(texture->create(4, 4, Image::FORMAT_RGBA, 0), OK);
	// Fills the table from 2 up to its last id, 40959. All entries share one small texture, which
	// keeps this cheap.
	for (int i = 2; i < PainterRenderer::MAX_BITMAPS; i++)
		ASSERT_EQ(painter.create_bitmap_from_texture(texture, Size(-1, -1), "t"), i);
	EXPECT_TRUE(painter.get_bitmap_size(40959) == Size(4, 4));
	EXPECT_EQ(painter.create_bitmap_from_texture(texture, Size(2, 2), ""), -1);
	expect_single_report("gui/painter_renderer.cpp", "Bitmap array full!");
	// The path is loaded and its texture could be shared, but there is no free id for another
	// entry. The report adds the path.
	EXPECT_EQ(painter.load_bitmap("t"), -1);
	expect_single_report("gui/painter_renderer.cpp", "Bitmap array full! t");
}

// Without a renderer nothing can be made or drawn; each failure is
// reported once and nothing breaks.
class GUIPainterRendererWithoutRendererTest : public EngineTest {};

TEST_F(GUIPainterRendererWithoutRendererTest, ReportsAndDrawsNothing) {
	// The test means nothing if an earlier one left a renderer behind, so this is checked first.
	ASSERT_EQ(Renderer::get_singleton(), nullptr);
	PainterRenderer painter;
	// One report for each built-in bitmap, the font's and the cursor's. The font itself is still
	// registered, though its bitmap is not valid.
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Condition ' !renderer ' failed. returned: GUI::INVALID_BITMAP_ID", "Condition ' !renderer ' failed. returned: GUI::INVALID_BITMAP_ID" }));
	take_reports();
	EXPECT_TRUE(painter.is_font_valid(0));
	EXPECT_FALSE(painter.is_bitmap_valid(0));
	// Without a screen size the fill would be clipped away before reaching the renderer check, and
	// nothing would be reported.
	painter.set_screen_size(Size(10, 10));
	painter.reset_local_rect_stack();
	painter.draw_fill_rect(Point(), Size(5, 5), GUI::Color(0));
	expect_single_report("gui/painter_renderer.cpp", "Condition ' !renderer ' failed.");
	EXPECT_EQ(painter.create_bitmap(Size(4, 4), GUI::MODE_PIXMAP, false), -1);
	expect_single_report("gui/painter_renderer.cpp", "Condition ' !renderer ' failed. returned: GUI::INVALID_BITMAP_ID");
}

} // namespace
