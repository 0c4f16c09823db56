/*
 * Checks the static Main::create() without making a driver: a recording create function notes the
 * mode it is handed, and the fixture saves and restores the registered function around each test.
 */
#include "engine_test.h"

#include "main/main_driver.h"

namespace {

// Reaches the registered create function, as set-up does.
class MainCreateFunc : public Main {
public:
	static CreateFunc get() { return create_func; }
	static void set(CreateFunc p_func) { create_func = p_func; }
};

// Starts as the opposite of the expected defaults (0x0, fullscreen, not resizable), so the first
// checks cannot pass unless record_mode really stored a mode.
VideoMode requested_mode(0, 0, true, false);
int create_calls = 0;

// Returning null means that no driver comes into being, so the tests have nothing to delete.
Main *record_mode(const VideoMode &p_mode) {
	requested_mode = p_mode;
	create_calls++;
	return nullptr;
}

class MainDriver : public EngineTest {
	Main::CreateFunc saved = nullptr;

protected:
	void SetUp() override {
		EngineTest::SetUp();
		saved = MainCreateFunc::get();
	}
	void TearDown() override {
		MainCreateFunc::set(saved);
		EngineTest::TearDown();
	}
};

TEST_F(MainDriver, CreateWithoutCreateFunctionReports) {
	MainCreateFunc::set(nullptr);
	EXPECT_EQ(Main::create(), nullptr);
	expect_single_report("main/main_driver.cpp", "Condition ' !create_func ' failed. returned: 0");
}

TEST_F(MainDriver, CreatePassesTheModeDefaulting640x480WindowedResizable) {
	MainCreateFunc::set(record_mode);
	Main::create();
	EXPECT_EQ(create_calls, 1);
	EXPECT_EQ(requested_mode.width, 640);
	EXPECT_EQ(requested_mode.height, 480);
	EXPECT_FALSE(requested_mode.fullscreen);
	EXPECT_TRUE(requested_mode.resizable);
	Main::create(VideoMode(1024, 768, true, false));
	EXPECT_EQ(requested_mode.width, 1024);
	EXPECT_EQ(requested_mode.height, 768);
	EXPECT_TRUE(requested_mode.fullscreen);
	EXPECT_FALSE(requested_mode.resizable);
	EXPECT_FLOAT_EQ(requested_mode.get_aspect(), 1024.0f / 768.0f);
	expect_no_reports();
}

} // namespace
