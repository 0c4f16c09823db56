#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <string>

#include "drivers/sdl_display_test_support.h"
#include "test_paths.h"

// The script API of Main, MainLoop and VideoMode through the engine program:
// a script with a window checks the values and errors a game script meets.

namespace {

class GLMainBindingsScript : public ::testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLMainBindingsScript, ScriptSeesTheDriverLoopAndModes) {
	EngineRun run = run_engine({ test_data_path("/engine/scripts/main_bindings.lua") }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.output;
	for (const char *fragment : {
				 "default: 640 | 480 | false | true\n",
				 "width only: 800 | 480 | false | true\n",
				 "fullscreen: 800 | 600 | true | true\n",
				 "width 1023.9: 1023\n",
				 "width '12': 12\n",
				 "fullscreen nil: false\n",
				 "width table: false | invalid type in variable assignment.\n",
				 "aspect: 1.3333333730697632\n",
				 "mouse pos: 2\n",
				 "mouse pos without arguments: false | ",
				 "error in function 'get_mouse_pos'.\n     argument #2 is '[no object]'; 'number' expected.\n",
				 "installed loop kept: Lua__MainLoop | true\n",
				 "iterations until 0: 3\n",
				 "done\n",
		 })
		EXPECT_NE(run.output.find(fragment), std::string::npos) << "missing: " << fragment << "\nin:\n"
																 << run.output;
}

} // namespace
