/*
 * Checks how a GUI window is drawn through the renderer: the mapping from display pixels to clip
 * space, the state set before painting, and the primitives a frame leaves behind. The later two
 * tests read the recording renderer's call log as text, so both the order and the wording of its
 * entries matter. They clear that log once their setup is done, so that index 0 is the first call
 * made by the code under test.
 */
#include "gui/gui_render_host.h"
#include "gui/base/window.h"
#include "gui/containers/fixed_container.h"
#include "os/memory.h"
#include "gui/painter_renderer.h"
#include "render/render_test_support.h"

namespace {

class GUIRenderHostTest : public RenderTest {};

// Where the column-stored matrix sends a display point in clip space.
Vector3 to_clip(const Matrix4 &p_m, real_t p_x, real_t p_y) {
	// The point is taken with z 0 and w 1, so the third column drops out and the fourth is added
	// whole. The returned z carries w, not depth; x and y need no division as long as it is 1.
	return Vector3(p_m.m[0] * p_x + p_m.m[4] * p_y + p_m.m[12], p_m.m[1] * p_x + p_m.m[5] * p_y + p_m.m[13], p_m.m[15]);
}

TEST_F(GUIRenderHostTest, DisplayPixelsFillClipSpaceWithYDown) {
	const Matrix4 projection = GUIRenderHost::display_projection(GUI::Size(640, 480));
	// Three corners and the centre pin down scale, offset and flip: x rises from -1 to 1 over 640
	// pixels while y falls from 1 to -1 over 480.
	const struct {
		real_t x, y, clip_x, clip_y;
	} points[] = { { 0, 0, -1, 1 }, { 640, 480, 1, -1 }, { 320, 240, 0, 0 }, { 640, 0, 1, 1 } };
	for (const auto &p : points) {
		Vector3 clip = to_clip(projection, p.x, p.y);
		EXPECT_FLOAT_EQ(clip.x, p.clip_x);
		EXPECT_FLOAT_EQ(clip.y, p.clip_y);
		EXPECT_FLOAT_EQ(clip.z, 1); // w
	}
}

TEST_F(GUIRenderHostTest, BeginSetsMatricesAndTheGUIMaterialOutsideScenes) {
	PainterRenderer painter;
	painter.set_screen_size(GUI::Size(640, 480));
	painter.reset_local_rect_stack();
	renderer->get()->calls.clear();
	GUIRenderHost::begin(GUI::Size(640, 480));
	painter.draw_fill_rect(GUI::Point(1, 2), GUI::Size(3, 4), GUI::Color(9));
	const std::vector<std::string> &calls = renderer->get()->calls;
	// The count is exact: three matrices, one material and one quad. An extra state call in begin
	// or a texture change in the fill would fail here.
	ASSERT_EQ(calls.size(), 5u);
	EXPECT_EQ(calls[0], "render_set_matrix 0");
	EXPECT_EQ(calls[1], "render_set_matrix 1");
	EXPECT_EQ(calls[2], "render_set_matrix 2");
	EXPECT_EQ(calls[3], "render_primitive_set_material");
	// Searching backwards from position 0 can only match at the start, so this is a prefix test
	// and the later vertices stay unchecked.
	EXPECT_EQ(calls[4].rfind("render_primitive 4 (1,2,0)", 0), 0u) << calls[4];
	EXPECT_TRUE(r()->render_get_matrix(Renderer::MATRIX_CAMERA).is_identity());
	EXPECT_TRUE(r()->render_get_matrix(Renderer::MATRIX_WORLD).is_identity());
	EXPECT_TRUE(r()->render_get_matrix(Renderer::MATRIX_PROJECTION).cmp(GUIRenderHost::display_projection(GUI::Size(640, 480))));
	expect_no_reports();

	GUIRenderHost::begin(GUI::Size(0, 480));
	expect_single_report("gui/gui_render_host.cpp", "Condition ' p_display.width < 1 || p_display.height < 1 ' failed.");
}

std::vector<std::string> primitives_of(const std::vector<std::string> &p_calls) {
	std::vector<std::string> primitives;
	for (const std::string &call : p_calls) {
		// The trailing space keeps out longer call names such as render_primitive_set_material.
		if (call.rfind("render_primitive ", 0) == 0)
			primitives.push_back(call);
	}
	return primitives;
}

// Every frame draws the whole window and then the cursor where the mouse
// was last seen; repaint requests in between are dropped, not queued.
TEST_F(GUIRenderHostTest, FrameDrawsTheWholeWindowThenTheCursor) {
	PainterRenderer painter;
	painter.set_screen_size(GUI::Size(200, 100));
	GUI::Skin skin;
	GUI::Window *root = memnew(GUI::Window(&painter, nullptr, &skin));
	GUIRenderHost::set_frame_drawing(root);
	GUI::FixedContainer *content = memnew(GUI::FixedContainer);
	root->set_root_frame(content);
	root->set_size(GUI::Size(200, 100));
	// draw_frame is given no mouse position, so the window has to remember this one for the
	// cursor.
	root->mouse_motion(GUI::Point(30, 40), GUI::Point(), 0);

	std::vector<std::string> &calls = renderer->get()->calls;
	calls.clear();
	GUIRenderHost::draw_frame(root, &painter);
	ASSERT_GE(calls.size(), 4u);
	EXPECT_EQ(calls[0], "render_set_matrix 0");
	EXPECT_EQ(calls[3], "render_primitive_set_material");
	std::vector<std::string> first = primitives_of(calls);
	ASSERT_GE(first.size(), 2u); // the background, then the cursor
	EXPECT_EQ(first.back().rfind("render_primitive 4 (30,40,0)", 0), 0u) << first.back();
	EXPECT_EQ(content->get_size_cache(), GUI::Size(200, 100));

	// If this request were queued, the second frame would hold more primitives than the first.
	root->update(GUI::Rect(GUI::Point(), GUI::Size(10, 10)));
	root->mouse_motion(GUI::Point(50, 60), GUI::Point(), 0);
	calls.clear();
	GUIRenderHost::draw_frame(root, &painter);
	std::vector<std::string> second = primitives_of(calls);
	EXPECT_EQ(second.size(), first.size()); // the same whole window, no extra repaint
	EXPECT_EQ(second.back().rfind("render_primitive 4 (50,60,0)", 0), 0u) << second.back();
	expect_no_reports();
	memdelete(root);
}

} // namespace
