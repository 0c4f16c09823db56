#include "engine_test.h"

#include "drivers/opengl/renderer_gl14.h"
#include "os/memory.h"
#include "recording_renderer.h"

namespace {

// Reaches the registered create function, as set-up does.
class RendererCreateFunc : public Renderer {
public:
	static CreateFunc get() { return create_func; }
	static void set(CreateFunc p_func) { create_func = p_func; }
};

class RendererTest : public EngineTest {
	Renderer::CreateFunc saved = nullptr;

protected:
	void SetUp() override {
		EngineTest::SetUp();
		saved = RendererCreateFunc::get();
	}
	void TearDown() override {
		RendererCreateFunc::set(saved);
		EngineTest::TearDown();
	}
};

TEST_F(RendererTest, CreateWithoutCreateFunctionReports) {
	RendererCreateFunc::set(nullptr);
	EXPECT_EQ(Renderer::create(), nullptr);
	expect_single_report("render/renderer.cpp", "Condition ' !create_func ' failed. returned: 0");
	EXPECT_EQ(Renderer::get_singleton(), nullptr);
}

TEST_F(RendererTest, OneRendererAtATime) {
	{
		RecordingRenderer::Install renderer;
		ASSERT_TRUE(renderer.get());
		EXPECT_EQ(Renderer::get_singleton(), renderer.get());
		EXPECT_EQ(Renderer::create(), nullptr);
		expect_single_report("render/renderer.cpp", "Condition ' singleton ' failed. returned: 0");
		EXPECT_TRUE(renderer->can_render());

		// A second one made directly exists but does not take over, and
		// deleting it leaves the first in place.
		RecordingRenderer *second = memnew(RecordingRenderer);
		expect_single_report("render/renderer.cpp", "Condition ' singleton && singleton!=this ' failed.");
		EXPECT_EQ(Renderer::get_singleton(), renderer.get());
		memdelete(second);
		EXPECT_EQ(Renderer::get_singleton(), renderer.get());
	}
	EXPECT_EQ(Renderer::get_singleton(), nullptr);
}

// Without a window there is no GL context and no GL entry point: the
// OpenGL renderer does not start, and create() deletes it.
TEST_F(RendererTest, OpenGLRendererWithoutContextIsNotHandedOut) {
	Renderer_GL14::make_default();
	EXPECT_EQ(Renderer::create(), nullptr);
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' err!=0 ' failed.", "Condition ' !renderer ' failed. returned: 0" }));
	EXPECT_EQ(reports()[0].file, "drivers/opengl/renderer_gl14.cpp");
	EXPECT_EQ(Renderer::get_singleton(), nullptr);
	EXPECT_EQ(Renderer_GL14::get_singleton(), nullptr);
}

} // namespace
