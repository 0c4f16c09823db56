/*
 * Drives one AnimationNode from Lua, with C++ supplying its animation set and checking what comes
 * back. The fixture puts both into script globals, and each case then evaluates a Lua expression
 * and compares the resulting text and, where listed, the engine reports it causes. Rows of one
 * expect_cases list share the node, so a row often relies on what earlier rows did to it. Setters
 * return nothing, so `setter or getter` runs the setter and then yields the getter's value.
 */
#include <gtest/gtest.h>

#include "animation/animation_set.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_test_support.h"

// An animation node's four channels as scripts drive them, on an animation
// set of two one-second animations ("walk" and "run") made here and handed
// to the script as the global `set`.

namespace {

class SceneAnimationBindings : public LuaTest {
protected:
	void SetUp() override {
		LuaTest::SetUp();
		IRef<AnimationSet> set = memnew(AnimationSet);
		for (const char *name : { "walk", "run" }) {
			IRef<Animation> animation = memnew(Animation);
			// One second long, so the 0.5 that a test seeks to lies inside the animation.
			animation->set_length(1);
			set->add_animation(name, animation);
		}
		lua_push_iref(L, set, "AnimationSet");
		lua_setglobal(L, "set");
		ASSERT_EQ(run("node = AnimationNode:new() node:set_animation_set(set)"), "");
	}

	void TearDown() override {
		// The script made the node with new(), so the script deletes it, while L can still run
		// code.
		EXPECT_EQ(run("node:delete()"), "");
		LuaTest::TearDown();
	}

	// eval's text of an expression that must fail, holding p_part.
	void expect_error(const std::string &p_expression, const std::string &p_part) {
		std::string got = eval(p_expression);
		// rfind from position 0 can match at the start alone, so this is a prefix test.
		EXPECT_EQ(got.rfind("error: ", 0), 0u) << p_expression << " gave " << got;
		EXPECT_NE(got.find(p_part), std::string::npos) << p_expression << " gave " << got;
	}
};

const char *const OUT_OF_CHANNELS = "Index p_channel out of size (MAX_CHANNELS).";
const char *const CAST_FAILED = "Invalid Type Assignment (safe cast failed)";

TEST_F(SceneAnimationBindings, PlayQueueAndClearUseChannelZeroByDefault) {
	// Playing counts as one queue entry, so play then queue gives 2. "run10" joins the name "run",
	// size 1 on channel 2 and size 0 on the cleared channel 0.
	expect_cases({
			{ "node:get_animation_set() == set", "true" },
			{ "node:play('walk') or node:get_animation_name(0)", "walk" },
			{ "node:is_active() and node:get_last_animation_name()", "walk" },
			{ "node:queue('run') or node:get_queue_size(0)", "2" },
			{ "node:is_queued('run', 0) and not node:is_queued('run', 1)", "true" },
			{ "node:get_animation_name()", "walk" },
			{ "node:clear_queue() or node:get_queue_size()", "0" },
			{ "node:get_animation_name(1)", "" },
			{ "node:get_animation_name(0)", "walk" },
			{ "node:play('run', 2) or node:get_animation_name(2) .. node:get_queue_size(2) .. node:get_queue_size(0)", "run10" },
			{ "node:set_current_animation_time(0.5, 2) or node:get_animation_pos(2)", "0.5" },
			{ "node:force_animation('walk', 3) or node:get_animation_name(3)", "walk" },
			{ "node:disable(2) or node:is_enabled(2)", "false" },
			{ "node:play('missing', 1) or node:get_queue_size(1)", "0", { "Condition ' anim.is_null() ' failed." } },
	});
}

TEST_F(SceneAnimationBindings, TimeScalesPositionsAndChannelRange) {
	// Without a channel the scale goes to all four, hence "2222"; with channel 1 it changes that
	// one, hence "32". A position of -1 means an idle channel and -2 one out of range. Both
	// reports of the last row come from play, as the getter reads channel 0.
	expect_cases({
			{ "node:set_time_scale(2) or node:get_time_scale(0) .. node:get_time_scale(1) .. node:get_time_scale(2) .. node:get_time_scale(3)", "2222" },
			{ "node:get_time_scale()", "2" },
			{ "node:set_time_scale(3, 1) or node:get_time_scale(1) .. node:get_time_scale(0)", "32" },
			{ "node:get_animation_pos(1)", "-1" },
			{ "node:get_animation_pos(4)", "-2", { OUT_OF_CHANNELS } },
			{ "node:get_time_scale(-1)", "0", { OUT_OF_CHANNELS } },
			{ "node:play('walk', 4) or node:get_animation_name()", "", { OUT_OF_CHANNELS, OUT_OF_CHANNELS } },
	});
}

TEST_F(SceneAnimationBindings, ApplyingEmitsAfterProcessWithAZeroStep) {
	ASSERT_EQ(run("steps = {} node.after_process_signal:connect({}, function(p_self, p_time) table.insert(steps, p_time) end)"), "");
	expect_cases({
			{ "node:play('walk') or node:process_apply() or table.concat(steps, ' ')", "0" },
			{ "node:redo_animation_link('walk') or node:get_animation_name()", "walk" },
	});
}

TEST_F(SceneAnimationBindings, WrongArgumentsAndSetsAreRefused) {
	// The refused Node still costs the node the set given in SetUp: the failed cast arrives as
	// null.
	expect_cases({
			{ "node:set_animation_set(Node()) or node:get_animation_set()", "nil", { CAST_FAILED } },
			{ "node:set_animation_set(set) or node:set_animation_set(nil) or node:get_animation_set()", "nil" },
	});
	// Self counts as argument #1, so the first argument a script writes is #2.
	expect_error("node:disable()", "argument #2 is '[no object]'; 'number' expected.");
	expect_error("node:process_apply(1)", "argument #2 is 'number'; '[no object]' expected.");
	expect_error("AnimationNode.play(nil, 'walk')", "invalid 'self' in function 'play'");
}

// The signal variable is a view into its node: it goes with the node.
TEST_F(SceneAnimationBindings, KeptSignalIsDetachedWithItsNode) {
	ASSERT_EQ(run("kept = AnimationNode:new() signal = kept.after_process_signal kept:delete()"), "");
	expect_error("signal:connect({}, print)", "invalid 'self'");
}

} // namespace
