#include "main/game_folder_support.h"

// A game stacks three boxes on a floor and saves a box volume and a mesh
// volume in its object store; the next run loads both with the properties
// the first one had.

namespace {

class GLStackedBoxesScript : public GLGameFolderTest {};

TEST_F(GLStackedBoxesScript, TheStackStandsAndSavedVolumesLoadEqual) {
	EngineRun saving = run_game({ "physics/describe_volume.lua", "physics/stack_save.lua" });
	ASSERT_EQ(saving.status, 0) << saving.output << saving.errors;
	const std::string head = "top box at 2.50\nsave 0 0\n";
	ASSERT_EQ(saving.output.compare(0, head.size(), head), 0) << saving.output;
	std::string described = saving.output.substr(head.size());
	// The box constructor bounds y by the vector's x and x by its y.
	EXPECT_NE(described.find("box verts/7 = -1, -0.5, -2\n"), std::string::npos) << described;
	EXPECT_NE(described.find("ramp triangles = (0, 0, 0, 2, 0, 0, 0, 1, 2, 2, 0, 0, 2, 1, 2, 0, 1, 2)\n"), std::string::npos)
			<< described;

	EngineRun loading = run_game({ "physics/describe_volume.lua", "physics/stack_load.lua" });
	EXPECT_EQ(loading.status, 0) << loading.errors;
	EXPECT_EQ(loading.output, described);
}

} // namespace
