#include "main/game_folder_support.h"

// A game saves a PNG texture, a material and a mesh in its object store in
// one run; the next run loads them by path and prints them as the first
// printed what it saved.

namespace {

class GLResourceRoundTripScript : public GLGameFolderTest {};

TEST_F(GLResourceRoundTripScript, ResourcesSavedInOneRunLoadEqualInTheNext) {
	EngineRun saving = run_game({ "render/describe_resources.lua", "render/resources_save.lua" });
	ASSERT_EQ(saving.status, 0) << saving.output << saving.errors;
	const std::string described = "texture checker.png 4x2 flags 22\n"
								  "material 10,20,30,255 shaded false texture checker.png\n"
								  "mesh surfaces 1, vertices 204, material blue 30\n";
	EXPECT_EQ(saving.output, "load 0\n" + described + "save 0 0 0\n");

	EngineRun loading = run_game({ "render/describe_resources.lua", "render/resources_load.lua" });
	EXPECT_EQ(loading.status, 0) << loading.errors;
	EXPECT_EQ(loading.output, described);
}

} // namespace
