#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"
#include "tools/collada_test_support.h"

#include <cstdlib>
#include <string>

#include "drivers/sdl_display_test_support.h"
#include "test_paths.h"

// Game scripts build, sample and extend keyframe animations and their sets,
// and import COLLADA documents, run by the engine program. Each script
// prints one "ok" or "FAIL" line per check and "done" at its end.

namespace {

const std::string SCRIPTS = test_data_path("/lua/animation/");

class AnimationBindingsScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const char *p_name, const std::vector<std::string> &p_args = {}) {
		std::vector<std::string> args = { std::string(SCRIPTS) + p_name };
		args.insert(args.end(), p_args.begin(), p_args.end());
		return run_engine(args, tmp.get());
	}
};

TEST_F(AnimationBindingsScript, TracksKeysSamplingAndArgumentRules) {
	EngineRun run = run_script("animation.lua");
	expect_all_ok(run, 59);
	expect_reported(run, { "Condition ' p_length<0 ' failed.",
								 "Condition ' p_time<0 ' failed. returned: ERR_INVALID_PARAMETER",
								 "Index p_frame out of size (t.value_keys.size())." });
}

TEST_F(AnimationBindingsScript, ScriptClassesOverrideAndSurviveTheirErrors) {
	EngineRun run = run_script("wrappers.lua");
	expect_all_ok(run, 19);
	expect_reported(run, { "Condition ' override_gave_no_hint ' failed. returned: IAPI::PropertyHint()" });
}

// A slot's error raised while the script changes a set comes out of the
// script's call to its pcall, printed nowhere; the emission it left ended
// (the set is destroyed afterwards without the report of a signal deleted
// in the middle of a call).
TEST_F(AnimationBindingsScript, ASlotErrorReachesTheScriptAndLeavesTheSetWhole) {
	EngineRun run = run_script("slot_errors.lua");
	expect_all_ok(run, 15);
	EXPECT_EQ(run.output.find("DO NOT DELETE A SIGNAL"), std::string::npos) << run.output;
}

TEST_F(AnimationBindingsScript, SetsBlendTimesListsAndSharedReferences) {
	EngineRun run = run_script("sets.lua");
	expect_all_ok(run, 26);
	expect_reported(run, { "Invalid Type Assignment (safe cast failed)", "Condition ' p_animation.is_null() ' failed.",
								 "Condition ' p_time<0 ' failed." });
}

// A triangle under a node, and a node whose translate two keys move.
DaeDocument triangle_document() {
	DaeDocument doc;
	doc.geometries = Dae::triangle_geometry("tri");
	doc.nodes = Dae::node("Holder", Dae::instance_geometry("tri"));
	return doc;
}

DaeDocument translate_document() {
	DaeDocument doc;
	doc.nodes = Dae::node("Door", "<translate sid=\"t\">0 0 0</translate>");
	doc.animations = "<animation id=\"move\">" + Dae::source("move-in", { 0, 1 }, 1) +
			Dae::source("move-out", { 0, 0, 0, 2, 0, 0 }, 3) +
			"<sampler id=\"move-s\"><input semantic=\"INPUT\" source=\"#move-in\"/>"
			"<input semantic=\"OUTPUT\" source=\"#move-out\"/></sampler>"
			"<channel source=\"#move-s\" target=\"Door/t\"/></animation>";
	return doc;
}

class GLAnimationBindingsScript : public AnimationBindingsScript {
protected:
	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}

	void write_document(const char *p_name, const DaeDocument &p_doc) {
		std::string path = tmp / p_name;
		write_text(path, p_doc.text());
		if (system("command -v xmllint >/dev/null 2>&1") == 0) {
			EXPECT_EQ(system(("xmllint --noout '" + path + "'").c_str()), 0) << p_doc.text();
		}
	}
};

TEST_F(GLAnimationBindingsScript, ScenesAndAnimationsImportFromDocuments) {
	write_document("triangle.dae", triangle_document());
	write_document("translate.dae", translate_document());
	EngineRun run = run_script("collada.lua", { tmp.get() });
	expect_all_ok(run, 19);
	expect_reported(run, { "Condition ' !load_success ' failed. returned: IRef<Animation>()",
								 "Condition ' !load_success ' failed. returned: IRef<SceneNode>()",
								 "Invalid Type Assignment (safe cast failed)" });
}

} // namespace
