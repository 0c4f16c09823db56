#include "lua/lua_test_support.h"

#include "drivers/posix/time_posix.h"
#include "drivers/sdl/main_sdl.h"
#include "render/recording_renderer.h"
#include "scene/main/main_loop.h"
#include "types/script_lending.h"

// The driver borrows its main loop: while installed the loop is lent (a
// script's delete is refused) and kept from collection; a loop destroyed by
// engine code is let go, and the driver never reaches it again.

namespace {

const char *const REFUSED = "Condition ' engine_owned_and_lent ' failed.";
const char *const NO_LOOP = "Condition ' !main_loop ' failed.";

class CountingLoop : public MainLoop {
public:
	int frames = 0;
	void event(const InputEvent &p_event) override {}
	void request_quit() override {}
	void init() override {}
	bool iteration(float p_time) override { return ++frames >= 1; }
	void draw() override {}
	void finish() override {}
};

// A driver without a window (a renderer is present before it), whose frames
// run without drawing.
class MainSDLBorrowing : public LuaTest {
protected:
	TimePosix *own_time = nullptr;
	Renderer *renderer = nullptr;
	Main_SDL *driver = nullptr;

	void SetUp() override {
		LuaTest::SetUp();
		if (!Time::get_singleton())
			own_time = memnew(TimePosix);
		renderer = memnew(RecordingRenderer);
		driver = memnew(Main_SDL(VideoMode()));
		take_reports(); // the renderer was there first
	}

	void TearDown() override {
		if (driver)
			memdelete(driver);
		memdelete(renderer);
		if (own_time)
			memdelete(own_time);
		take_reports();
		LuaTest::TearDown();
	}

	static bool is_lent(MainLoop *p_loop) { return script_is_lent(script_lending_address(p_loop)); }
};

// A loop destroyed while installed leaves the driver without one: run
// reports, and the next loop installed is the driver's own again.
TEST_F(MainSDLBorrowing, DestroyedLoopIsLetGo) {
	CountingLoop *doomed = memnew(CountingLoop);
	driver->set_main_loop(doomed);
	EXPECT_TRUE(is_lent(doomed));
	memdelete(doomed);
	EXPECT_EQ(driver->get_main_loop(), nullptr);

	driver->run();
	expect_single_report("drivers/sdl/main_sdl.cpp", NO_LOOP);

	CountingLoop next;
	driver->set_main_loop(&next);
	EXPECT_EQ(driver->get_main_loop(), &next);
	EXPECT_TRUE(is_lent(&next));
	driver->run();
	EXPECT_EQ(next.frames, 1);
	take_reports(); // no window to draw into

	memdelete(driver);
	driver = nullptr;
	EXPECT_FALSE(is_lent(&next));
}

// A script's loop, installed and then dropped by the script, survives
// collection; the script cannot delete it while it is installed, and may
// once the driver is gone.
TEST_F(MainSDLBorrowing, ScriptLoopIsKeptAndCannotBeDeleted) {
	ASSERT_EQ(run("loop = Lua__MainLoop() "
				  "Main:get_singleton():set_main_loop(loop) "
				  "loop = nil"),
			"");
	collect();
	MainLoop *installed = driver->get_main_loop();
	ASSERT_NE(installed, nullptr);
	EXPECT_TRUE(is_lent(installed));
	EXPECT_EQ(eval("tolua.type(Main:get_singleton():get_main_loop())"), "Lua__MainLoop");

	ASSERT_EQ(run("Main:get_singleton():get_main_loop():delete()"), "");
	expect_single_report("lua/lua_object_boxes.h", REFUSED);
	EXPECT_EQ(driver->get_main_loop(), installed);

	memdelete(driver);
	driver = nullptr;
	EXPECT_FALSE(is_lent(installed));
	collect(); // no longer kept: Lua owns it and frees it
	expect_no_reports();
}

// Closing the script state frees a script's loop that the driver still
// holds: the driver lets go of it instead of keeping a dangling pointer.
TEST_F(MainSDLBorrowing, LoopFreedWithItsScriptStateIsLetGo) {
	ASSERT_EQ(run("Main:get_singleton():set_main_loop(Lua__MainLoop())"), "");
	ASSERT_NE(driver->get_main_loop(), nullptr);
	lua_close(L);
	L = luaL_newstate();
	EXPECT_EQ(driver->get_main_loop(), nullptr);
	driver->run();
	expect_single_report("drivers/sdl/main_sdl.cpp", NO_LOOP);
}

} // namespace
