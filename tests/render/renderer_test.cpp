#include "engine_test.h"

#include "drivers/opengl/renderer_gl14.h"
#include "os/memory.h"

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
	Renderer_GL14::make_default();
	Renderer *renderer = Renderer::create();
	ASSERT_TRUE(renderer);
	EXPECT_EQ(Renderer::get_singleton(), renderer);
	EXPECT_EQ(Renderer::create(), nullptr);
	expect_single_report("render/renderer.cpp", "Condition ' singleton ' failed. returned: 0");
	EXPECT_TRUE(renderer->can_render());
	EXPECT_EQ(std::string(renderer->get_name().utf8().get_data()), "OpenGL");
	memdelete(renderer);
	EXPECT_EQ(Renderer::get_singleton(), nullptr);
}

} // namespace
