#include "engine_test.h"
#include "fileio/png_mem_compress.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <set>
#include <string>
#include <tuple>

#include "drivers/sdl_display_test_support.h"
#include "test_paths.h"

// The bundled example game in a window: its own scene main loop checked
// from inside (keys, balls, floor pattern), and the run the README and
// scripts/screenshot.sh start, with the last frame written to a PNG file.

namespace {

const std::string DEMO_DIR = test_data_path("/../../examples/demo");

class GLDemoExample : public ::testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLDemoExample, SpaceDropsABallThatLandsAndTheFloorShowsItsPattern) {
	EngineRun run = run_engine({ test_data_path("/lua/example/demo_run.lua") }, tmp.get());
	expect_all_ok(run, 12);
	EXPECT_NE(run.output.find("Demo ends after 240 frames ("), std::string::npos) << run.output;
	EXPECT_EQ(run.output.find("***ERROR***"), std::string::npos) << run.output;
	EXPECT_EQ(run.errors.find("***ERROR***"), std::string::npos) << run.errors;
}

TEST_F(GLDemoExample, KeysAndMouseDropBallsTurnTheCameraAndQuit) {
	EngineRun run = run_engine({ test_data_path("/lua/example/demo_keys.lua") }, tmp.get());
	expect_all_ok(run, 15);
	EXPECT_EQ(run.output.find("***ERROR***"), std::string::npos) << run.output;
}

// Distinct colours among a grid of the image's pixels.
size_t colours_in(const Image &p_image) {
	std::set<std::tuple<int, int, int> > colours;
	for (int y = 0; y < p_image.get_height(); y += 16) {
		for (int x = 0; x < p_image.get_width(); x += 16) {
			Color c = p_image.get_pixel(x, y);
			colours.insert(std::make_tuple(c.r, c.g, c.b));
		}
	}
	return colours.size();
}

TEST_F(GLDemoExample, ScreenshotRunWritesTheLastFrameAsPng) {
	std::string shot = tmp.get() + "/shot.png";
	EngineRun run = run_engine({ DEMO_DIR, "--frames", "30", "--screenshot", shot }, tmp.get());
	ASSERT_EQ(run.status, 0) << run.output << run.errors;
	EXPECT_NE(run.output.find("Frame written to " + shot + "\n"), std::string::npos) << run.output;
	EXPECT_NE(run.output.find("Demo ends after 30 frames ("), std::string::npos) << run.output;
	ASSERT_TRUE(path_exists(shot));
	Image image = PNG_MemCompress::uncompress(array_of(read_bytes(shot)));
	EXPECT_EQ(image.get_width(), 640);
	EXPECT_EQ(image.get_height(), 480);
	EXPECT_GE(colours_in(image), 8u);
	// Rows run top down: the sky (the clear colour) at the top, the floor
	// at the bottom.
	Color top = image.get_pixel(320, 2);
	EXPECT_EQ(std::make_tuple(int(top.r), int(top.g), int(top.b)), std::make_tuple(80, 80, 100));
	Color bottom = image.get_pixel(320, 477);
	EXPECT_NE(std::make_tuple(int(bottom.r), int(bottom.g), int(bottom.b)), std::make_tuple(80, 80, 100));
}

TEST_F(GLDemoExample, ScreenshotToAFolderThatIsNotThereIsReportedAndTheRunEndsWell) {
	std::string shot = tmp.get() + "/missing/shot.png";
	EngineRun run = run_engine({ DEMO_DIR, "--frames", "3", "--screenshot", shot }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	EXPECT_NE(run.output.find("The frame could not be written to " + shot), std::string::npos) << run.output;
	EXPECT_FALSE(path_exists(shot));
}

// The checked-in floor picture is the one the demo makes, so the demo
// draws the same floor whether it finds the file or writes it first.
TEST(DemoExample, CheckedInFloorPictureIsTheGeneratedCheckerboard) {
	TempDir tmp;
	EngineRun run = run_engine({ test_data_path("/lua/example/floor_png.lua") }, tmp.get());
	expect_all_ok(run, 3);
}

} // namespace
