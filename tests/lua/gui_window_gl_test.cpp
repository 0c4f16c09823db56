#include "engine_test.h"
#include "main/engine_run_support.h"
#include "main/game_folder_support.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <string>
#include <sys/stat.h>

#include "drivers/sdl_display_test_support.h"
#include "test_paths.h"

// A GUI shown by the engine program in a window: a script builds the root
// window on the engine painter, timer and a skin, feeds it input through
// the event translator, loads a theme, and reads the pixels it drew; games
// build a form of everyday widgets with load_gui, and menus, a dialog and a
// tree, on one shared screen set-up and use them the same way.

namespace {

class GLGuiWindowScript : public ::testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLGuiWindowScript, ScriptGuiIsDrawnTakesInputAndThemes) {
	// A theme that paints the root container green.
	ASSERT_EQ(mkdir((tmp.get() + "/themes").c_str(), 0700), 0);
	ASSERT_EQ(mkdir((tmp.get() + "/themes/t1").c_str(), 0700), 0);
	write_text(tmp.get() + "/themes/t1/skin.cfg",
			"[stylebox]\nname = bg\nmode = flat\ncolor_upleft = 0,255,0\ncolor_downright = 0,255,0\n"
			"color_center = 0,255,0\ndraw_center = true\n[stylebox_list]\nROOT_CONTAINER = bg\n");
	EngineRun run = run_engine({ test_data_path("/lua/gui/window_on_screen.lua"), tmp.get() + "/themes" }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	expect_all_ok(run, 12);
	// A material is no texture.
	EXPECT_NE(run.output.find("Invalid Type Assignment (safe cast failed)"), std::string::npos) << run.output;
	// The one refused delete: the painter the root window still held.
	EXPECT_NE(run.output.find("Condition ' engine_owned_and_lent ' failed."), std::string::npos) << run.output;
}

// The form: a button, a line edit and a list; the skin's button and list
// boxes show their states in the pixels drawn.
class GLGuiWidgetsScript : public GLGameFolderTest {};

TEST_F(GLGuiWidgetsScript, AFormBuiltWithLoadGuiTakesClicksAndKeysAndShowsItsStates) {
	EngineRun run = run_game({ "check.lua", "gui/on_screen.lua", "gui/widgets_on_screen.lua" });
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	expect_all_ok(run, 9);
}

// A popup menu, a string dialog and a tree on the same screen: the menu
// hides before it reports the item's user data and ID, the dialog hides
// before it reports the text typed, and a clicked row is the selection.
class GLGuiMenusTreesScript : public GLGameFolderTest {};

TEST_F(GLGuiMenusTreesScript, AMenuItemADialogsTextAndATreeRowChosenAsAPlayerWould) {
	EngineRun run = run_game({ "check.lua", "gui/on_screen.lua", "gui/menus_trees_on_screen.lua" });
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	expect_all_ok(run, 16);
}

// The painter's drawing read back from the frame buffer: the default
// button box, a blended fill, a glyph of the built-in font and the cursor.
class GLGuiPainterScript : public GLGameFolderTest {};

TEST_F(GLGuiPainterScript, BoxesFillsTextAndTheCursorReachTheScreen) {
	EngineRun run = run_game({ "check.lua", "gui/on_screen.lua", "gui/painter_on_screen.lua" });
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	expect_all_ok(run, 7);
}

} // namespace
