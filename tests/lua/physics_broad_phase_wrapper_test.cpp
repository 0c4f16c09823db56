#include "collision/physics_test_fixture.h"
#include "lua/lua_test_support.h"

#include "collision/sphere_volume.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"

#include <algorithm>
#include <string>

// Broad phases written in Lua, as a world made by engine code gets one: the
// create function asks the script's global make_broad_phase. The steps run
// from C++, inside a protected call where a Lua error may leave them, or
// outside any Lua call, where a missing method can only be reported.

namespace {

// The create function of the tests; BroadPhaseBasic's is put back after
// each.
class ScriptBroadPhases : public BroadPhase {
	static lua_State *state;

	static BroadPhase *from_script() {
		lua_getglobal(state, "make_broad_phase");
		lua_call(state, 0, 1);
		BroadPhase *made = (BroadPhase *)tolua_tousertype(state, -1, nullptr);
		lua_pop(state, 1);
		return made;
	}

public:
	static void install(lua_State *L) {
		state = L;
		create_func = from_script;
	}
};

lua_State *ScriptBroadPhases::state = nullptr;

// Every method but those the case leaves out or replaces. The pair list is
// the basic broad phase's, which the script keeps.
const char *const SCRIPT_BROAD_PHASE = R"(
class("ScriptPhase", Lua__BroadPhase)
function ScriptPhase:get_volume_separator_manager() return nil end
function ScriptPhase:register_body(p_body) self.registered = (self.registered or 0) + 1 end
function ScriptPhase:remove_body(p_body) end
function ScriptPhase:get_narrow_pair_list() return nil end
function ScriptPhase:pre_process(p_step) end
function ScriptPhase:process(p_step) steps = (steps or 0) + 1 end
function ScriptPhase:intersect_segment() return nil end
function ScriptPhase:intersect_volume_and_fetch_contacts() end
function ScriptPhase:intersect_volumes_fetch() return 1 end
function ScriptPhase:clear_narrow_pair_list() end
function ScriptPhase:intersect_volumes_next() return nil end
)";

class BroadPhaseWrapperTest : public LuaTest {
	StillClock clock;

protected:
	void SetUp() override {
		LuaTest::SetUp();
		ScriptBroadPhases::install(L);
		ASSERT_EQ(run(SCRIPT_BROAD_PHASE), "");
	}

	void TearDown() override {
		BroadPhaseBasic::make_default();
		LuaTest::TearDown();
	}

	static int step_world(lua_State *L) {
		static_cast<Physics *>(lua_touserdata(L, 1))->process(1.0f / 60);
		return 0;
	}

	// The error a step raised, or "".
	std::string protected_step(Physics *p_world) {
		if (lua_cpcall(L, step_world, p_world) == 0)
			return "";
		std::string message = lua_tostring(L, -1);
		lua_pop(L, 1);
		return message;
	}
};

TEST_F(BroadPhaseWrapperTest, ABoundScriptWithoutProcessRaisesOutOfTheStep) {
	ASSERT_EQ(run("ScriptPhase.process = nil function make_broad_phase() return ScriptPhase:new() end"), "");
	Physics *world = memnew(Physics);
	ASSERT_NE(world->get_broad_phase(), nullptr);
	std::string error = protected_step(world);
	EXPECT_NE(error.find("pure-virtual method BroadPhase::process not implemented."), std::string::npos) << error;
	memdelete(world);
}

TEST_F(BroadPhaseWrapperTest, AnUnboundOneReportsAndTheStepGoesOn) {
	ASSERT_EQ(run("function make_broad_phase() return Lua__BroadPhase:new() end"), "");
	Physics *world = memnew(Physics);
	take_reports();
	world->process(1.0f / 60); // outside any Lua call: nothing can raise
	std::vector<std::string> reports = report_messages();
	for (const char *method : { "get_narrow_pair_list", "pre_process", "process" }) {
		std::string expected = std::string("pure-virtual method BroadPhase::") + method + " called with no lua_state. Aborting";
		EXPECT_NE(std::find(reports.begin(), reports.end(), expected), reports.end()) << expected;
	}
	take_reports();
	memdelete(world);
}

// A pair list of nil, or of another type, skips the pair phases with a
// report; the bodies still move and the broad phase still ends the step.
TEST_F(BroadPhaseWrapperTest, NoPairListSkipsThePairPhases) {
	struct Case {
		const char *pair_list;
		std::vector<std::string> reports;
	};
	const std::string skipped = "Condition ' !pairs ' failed. Pair phases skipped.";
	for (const Case &c : std::vector<Case>{
				 { "nil", { skipped } },
				 { "Vector3()", { "Condition ' wrong_result_type ' failed. returned: nullptr", skipped } },
		 }) {
		ASSERT_EQ(run(std::string("steps = 0 function ScriptPhase:get_narrow_pair_list() return ") + c.pair_list
							  + " end function make_broad_phase() return ScriptPhase:new() end"),
				"");
		Physics *world = memnew(Physics);
		RigidBody *ball = memnew(RigidBody(1, memnew(SphereVolume(1))));
		world->register_body(ball);
		take_reports();
		EXPECT_EQ(protected_step(world), "") << c.pair_list;
		EXPECT_EQ(report_messages(), c.reports) << c.pair_list;
		EXPECT_LT(ball->get_linear_velocity().y, 0) << c.pair_list;
		EXPECT_EQ(eval("steps"), "1") << c.pair_list;
		take_reports();
		memdelete(world);
		memdelete(ball);
	}
}

// The script's answers to the world's queries reach the engine only as far
// as the records the engine handed: the first one, and a count of at most 1.
TEST_F(BroadPhaseWrapperTest, AScriptVolumeQueryFillsTheFirstRecordAtMost) {
	ASSERT_EQ(run(R"(
		function ScriptPhase:intersect_volume_and_fetch_contacts(p_volume, p_transform, p_vector, p_first, p_count, p_max, p_flags)
			seen = { type(p_count), p_max, p_flags }
			if p_first then
				p_first.dir = Vector3(0, 2, 0)
			end
			return 7
		end
		function make_broad_phase() return ScriptPhase:new() end)"),
			"");
	Physics *world = memnew(Physics);
	BroadPhase::ContactData contacts[3];
	int count = -1;
	world->intersect_volume_and_fetch_contacts(memnew(SphereVolume(1)), Matrix4(), Vector3(), contacts, &count, 3, 5);
	EXPECT_EQ(count, 1);
	EXPECT_VEC_NEAR(contacts[0].dir, 0, 2, 0, 1e-6);
	EXPECT_EQ(eval("seen[1] .. ' ' .. seen[2] .. ' ' .. seen[3]"), "userdata 3 5");
	world->intersect_volume_and_fetch_contacts(memnew(SphereVolume(1)), Matrix4(), Vector3(), nullptr, &count, 3, 5);
	EXPECT_EQ(count, 0);
	expect_no_reports();
	memdelete(world);
}

} // namespace
