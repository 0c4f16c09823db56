#include "main/game_folder_support.h"
#include "main/script_run_checks.h"
#include "tools/collada_test_support.h"

#include <cstdlib>

// A game imports a COLLADA document from its folder: the scene is drawn
// through the game's camera in a real window, and the animation, imported
// through an Animation made by type name, plays on an animation node in the
// scene loop.

using namespace Dae;

namespace {

// A 2 m panel with its normals, in the document's Z-up centimetres: it
// stands in the XZ plane and faces -Y, so once the axes turn it stands in
// the engine's XY plane facing +Z, counter-clockwise towards a camera there.
std::string panel_geometry() {
	std::string sources = source("panel-pos", { -100, 0, -100, 100, 0, -100, 100, 0, 100, -100, 0, 100 }, 3) +
			source("panel-nrm", { 0, -1, 0 }, 3);
	std::string inputs = vertex_input("panel") + input("NORMAL", "panel-nrm", 1);
	return geometry("panel", sources, triangles(2, inputs, "0 0 1 0 2 0 0 0 2 0 3 0", "mat"));
}

// "Wall", red, 5 m before the origin along the engine's -Z; "Door", hinged
// 2 m along x, rises and turns about its hinge over two seconds. Its keys
// in engine metres: hinge (2, 0, 0), (2, 3, 0) at 1 s, (2, 3, -1) at 2 s,
// turned 0, 90 and 180 degrees about the up axis.
DaeDocument wall_and_door() {
	DaeDocument doc;
	doc.up_axis = "Z_UP";
	doc.meter = 0.01;
	doc.effects_and_materials = material("red", color("diffuse", { 1, 0, 0, 1 }));
	doc.geometries = panel_geometry();
	doc.nodes = node("Wall", "<translate>0 500 0</translate>" + instance_geometry("panel", "red")) +
			node("Door", "<translate>200 0 0</translate><translate sid=\"lift\">0 0 0</translate>"
						 "<rotate sid=\"turn\">0 0 1 0</rotate>" +
							instance_geometry("panel", "red"));
	doc.animations = channel("rise", "Door/lift", { 0, 1, 2 }, { 0, 0, 0, 0, 0, 300, 0, 100, 300 }, 3) +
			channel("open", "Door/turn.ANGLE", { 0, 1, 2 }, { 0, 90, 180 });
	return doc;
}

class GLColladaGameScript : public GLGameFolderTest {};

TEST_F(GLColladaGameScript, TheImportedSceneIsDrawnAndItsAnimationMovesTheDoor) {
	std::string path = game.get() + "/door.dae";
	write_text(path, wall_and_door().text());
	ASSERT_EQ(system(("xmllint --noout '" + path + "'").c_str()), 0) << wall_and_door().text();
	EngineRun run = run_game({ "check.lua", "animation/collada_game.lua" });
	expect_all_ok(run, 7);
	EXPECT_EQ(run.output.find("Condition"), std::string::npos) << run.output;
}

} // namespace
