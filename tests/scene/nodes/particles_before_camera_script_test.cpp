#include "main/game_folder_support.h"
#include "main/script_run_checks.h"

// A game makes a particle system by type name, sets its descriptor through
// IAPI and places it before its current camera: after a second of frames
// red particles cover the centre of the window, and hiding the node leaves
// the clear colour there.

namespace {

class GLParticlesBeforeCameraScript : public GLGameFolderTest {};

TEST_F(GLParticlesBeforeCameraScript, ParticlesShowNearTheCentreUntilHidden) {
	EngineRun run = run_game({ "check.lua", "scene/particles_before_camera.lua" });
	expect_all_ok(run, 8);
	EXPECT_EQ(run.output.find("***ERROR***"), std::string::npos) << run.output; // nothing reported
}

} // namespace
