#include "fileio/png_mem_compress.h"
#include "game3/floor_lod_atlas.h"
#include "main/game_folder_support.h"

#include <sys/stat.h>

#include <string>

// A game plays a level loaded from a file under a level renderer: the
// window shows the box theme's model from near and its atlas tile from far,
// a dropped sphere rests on a box, and the helpers find the level.

namespace {

class GLLevelScript : public GLGameFolderTest {
protected:
	// The catalogue loads its floor LOD atlas from the game folder when made.
	void SetUp() override {
		GLGameFolderTest::SetUp();
		if (IsSkipped())
			return;
		ASSERT_EQ(::mkdir((game.get() + "/textures").c_str(), 0700), 0);
		write_bytes(game.get() + "/textures/floor_lod.png", to_bytes(PNG_MemCompress::compress(floor_lod_atlas(5))));
	}
};

TEST_F(GLLevelScript, ALoadedLevelIsDrawnCollidesAndIsFoundByTheHelpers) {
	EngineRun run = run_game({ "game/box_pack.lua", "game/level_end_to_end.lua" });
	EXPECT_EQ(run.status, 0) << run.errors;
	// The box spans y -1..1 on floor 0: a sphere of radius 0.5 rests at 1.5.
	// No report: the level has no items, whose empty lists are stored as nil.
	EXPECT_EQ(run.output,
			"saved 0\n"
			"loaded 0\n"
			"sphere rests at 1.50\n"
			"get_map is the level true\n"
			"centre from near: model\n"
			"centre from far: atlas tile\n"
			"done\n");
}

} // namespace
