/*
 * Checks what playback steps do to their targets: positions, poses, blend weights, value keys and
 * step signals, first on a player stepped by hand, then inside a frame loop. The hand-stepped
 * tests fill the fixture's set, queue animations on the player and call process_apply(); the box's
 * x and the probe's log then show what was applied. Outside a fade, a step applies the current
 * position and advances afterwards, so the pose shown lags one step behind get_animation_pos().
 * Expected reports are consumed where they arise, and many tests end by checking that none is
 * left.
 */
#include "scene/nodes/animation_node_test_support.h"

namespace {

const char *const PLAYBACK_FILE = "scene/nodes/animation_node_playback.cpp";
// The text quotes the failing expression, so changing how that condition is written in the
// playback code breaks the match.
const char *const TARGET_GONE = "Condition ' tl->node.is_null() ' failed. Continuing..:";

// Counts after_process_signal emissions and keeps their times.
struct StepWatch : public SignalTarget {
	std::vector<float> times;
	std::function<void()> on_step;
	void on_after(float p_time) {
		// The time is stored before on_step runs, so a step whose handler drops the node is still
		// counted.
		times.push_back(p_time);
		if (on_step)
			on_step();
	}
	void watch(AnimationNode *p_node) {
		Method1<float> method;
		method.set(this, &StepWatch::on_after);
		p_node->after_process_signal.connect(method);
	}
};

class AnimationPlaybackTest : public AnimationNodeTest {
protected:
	// A pose track on the probe: constant p_from, or from p_from at 0 to
	// p_to at p_length.
	IRef<Animation> add_pose(const char *p_name, float p_length, bool p_loops, const Vector3 &p_from, const Vector3 &p_to) {
		IRef<Animation> anim = memnew(Animation);
		int t = anim->add_track("Probe:pose");
		// Keys at 0 and p_length make the pose at time t a straight mix: from (0,1,0) to (1,1,0)
		// over 1 s, t = 0.1 gives (0.1,1,0).
		anim->add_location_key(t, 0, p_from);
		anim->add_location_key(t, p_length, p_to);
		anim->set_length(p_length);
		anim->set_loop(p_loops);
		set->add_animation(p_name, anim);
		return anim;
	}
	// Value keys "mark" = the key's time in tenths, on the probe.
	IRef<Animation> add_marks(const char *p_name, float p_length, bool p_loops, std::vector<float> p_offsets, const char *p_track = "Probe") {
		IRef<Animation> anim = memnew(Animation);
		int t = anim->add_track(p_track);
		// Rounding guards against a float product just under the whole number: offset 0.5 gives 5
		// and 0.1 gives 1.
		for (float offset : p_offsets)
			anim->add_value_key(t, offset, "mark", int(std::lround(offset * 10)));
		anim->set_length(p_length);
		anim->set_loop(p_loops);
		set->add_animation(p_name, anim);
		return anim;
	}
	// Taking the log after each step gives one row per step, with an empty row for a step that set
	// nothing on the probe.
	std::vector<std::vector<std::string> > run_steps(int p_steps, float p_step) {
		std::vector<std::vector<std::string> > out;
		for (int i = 0; i < p_steps; i++) {
			player->process_apply(p_step);
			out.push_back(probe->take());
		}
		return out;
	}
};

typedef std::vector<std::vector<std::string> > Trace;

TEST_F(AnimationPlaybackTest, ANonLoopingAnimationHoldsItsLastPose) {
	add_animation("a", 1);
	player->play("a");
	std::vector<float> applied;
	// Each step applies, then advances, so steps of 0.4 show 0, 0.4 and 0.8. The third advance
	// would reach 1.2 and is held at the length 1: the player is already inactive while the box
	// still stands at 0.8, and the fourth step shows 1.
	for (int i = 0; i < 5; i++) {
		player->process_apply(0.4);
		applied.push_back(box_x());
		if (i == 2) {
			EXPECT_FALSE(player->is_active());
		}
	}
	std::vector<float> expected = { 0, 0.4, 0.8, 1, 1 };
	for (int i = 0; i < 5; i++)
		EXPECT_NEAR(applied[i], expected[i], 1e-5) << i;
	EXPECT_EQ(player->get_animation_pos(), 1.0f);
	expect_no_reports();
}

TEST_F(AnimationPlaybackTest, LoopsWrapBothWays) {
	add_animation("loop", 1, true);
	player->play("loop");
	player->set_current_animation_time(0.9);
	// 0.9 + 0.25 passes the end at 1, and the position restarts at exactly 0, not at 0.15.
	player->process_apply(0.25);
	EXPECT_EQ(player->get_animation_pos(), 0.0f); // the rest of the step is dropped
	player->set_time_scale(-1);
	player->set_current_animation_time(0.1);
	// 0.1 - 0.25 falls below 0, so the position goes to just under the length, not to 0.85.
	player->process_apply(0.25);
	EXPECT_EQ(player->get_animation_pos(), 1.0f - 0.00001f);
	player->set_time_scale(0);
	player->process_apply(0.25);
	EXPECT_EQ(player->get_animation_pos(), 1.0f - 0.00001f);
	EXPECT_NEAR(box_x(), 0.99999, 1e-5); // still applied
	expect_no_reports();
}

// The trace of a cross-fade of 0.5 s in steps of 0.1 s: the outgoing
// animation holds the probe at the origin, the incoming one moves it along
// (t, 1, 0), so each blended pose reads (t·w, w, 0).
TEST_F(AnimationPlaybackTest, ACrossFadeBlendsTheIncomingAnimationIn) {
	add_pose("rest", 10, true, Vector3(), Vector3());
	add_pose("go", 1, false, Vector3(0, 1, 0), Vector3(1, 1, 0));
	set->add_blend_time("rest", "go", 0.5);
	player->play("rest");
	player->process_apply(0.1);
	EXPECT_EQ(probe->take(), std::vector<std::string>({ "0,0,0" }));
	player->play("go");
	// During a fade the incoming animation advances before it is applied, and its weight grows by
	// 0.1 / 0.5 = 0.2 a step. The first step thus shows t = 0.1 at w = 0.2, which is (0.02, 0.2,
	// 0).
	Trace trace = run_steps(5, 0.1);
	EXPECT_EQ(trace, Trace({
							 { "0,0,0", "0.02,0.2,0" },
							 { "0,0,0", "0.08,0.4,0" },
							 { "0,0,0", "0.18,0.6,0" },
							 { "0,0,0", "0.32,0.8,0" },
							 { "0,0,0", "0.5,1,0" },
					 }));
	EXPECT_EQ(player->get_queue_size(), 1);
	EXPECT_NEAR(player->get_animation_pos(), 0.5, 1e-6);
	// With the fade over, a step again applies before it advances, so 0.5 is shown a second time,
	// now by one animation alone.
	EXPECT_EQ(run_steps(1, 0.1), Trace({ { "0.5,1,0" } }));
	expect_no_reports();
}

TEST_F(AnimationPlaybackTest, WithoutABlendTimeTheNextItemTakesOverAtItsStart) {
	add_animation("loop", 2, true);
	add_animation("b", 1);
	player->play("loop");
	player->process_apply(0.5);
	player->play("b");
	// The step in which b takes over spends none of its 0.25 on b, so b stands at 0; the next step
	// shows b's start and moves it to 0.25.
	player->process_apply(0.25);
	EXPECT_EQ(player->get_queue_size(), 1);
	EXPECT_EQ(player->get_animation_pos(), 0.0f);
	player->process_apply(0.25);
	EXPECT_NEAR(box_x(), 0.0, 1e-6);

	// A finished animation gives way at once to one that still waits.
	add_animation("c", 1);
	// c is given a wait of 5 s, but b goes from 0.25 to 0.65 and then past its end at 1.05, so c
	// starts in that second step with most of its wait left.
	player->queue("c", 5.0);
	for (int i = 0; i < 2; i++)
		player->process_apply(0.4); // b runs from 0.25 past its end
	EXPECT_EQ(player->get_queue_size(), 1);
	EXPECT_EQ(str(player->get_animation_name()), "c");
	EXPECT_EQ(player->get_animation_pos(), 0.0f);
	expect_no_reports();
}

// Steps of 1/64 s fade channel 1 by 10/64 a step (binary-exact numbers).
TEST_F(AnimationPlaybackTest, ChannelsFadeInAndOut) {
	add_pose("lift", 10, true, Vector3(1, 0, 0), Vector3(1, 0, 0));
	player->queue("lift", -1, 1);
	// A step adds 10/64 to the weight: six steps give 60/64, and the seventh, which would reach
	// 70/64, is capped at 1.
	const float step = 1.0 / 64, fade = 10.0 / 64;
	std::vector<float> weights;
	for (int i = 0; i < 8; i++) {
		player->process_apply(step);
		weights.push_back(player->get_channel_weight(1));
	}
	EXPECT_EQ(weights, std::vector<float>({ fade, 2 * fade, 3 * fade, 4 * fade, 5 * fade, 6 * fade, 1, 1 }));
	EXPECT_EQ(probe->log.front(), "0.156,0,0"); // blended in at the first weight
	probe->take();

	// Disabling starts a fade instead of cutting the channel off: six steps leave 4/64 and the
	// seventh stops at 0. By then the queue is empty, the channel is off and its position reads
	// -1.
	player->disable(1);
	player->set_time_scale(-1); // fading runs the same way backwards
	weights.clear();
	for (int i = 0; i < 7; i++) {
		player->process_apply(step);
		weights.push_back(player->get_channel_weight(1));
	}
	EXPECT_EQ(weights, std::vector<float>({ 1 - fade, 1 - 2 * fade, 1 - 3 * fade, 1 - 4 * fade, 1 - 5 * fade, 1 - 6 * fade, 0 }));
	EXPECT_EQ(player->get_queue_size(1), 0);
	EXPECT_FALSE(player->is_enabled(1));
	EXPECT_EQ(player->get_animation_pos(1), -1.0f);

	// Channel 0 cannot be disabled in effect; a time scale of 0 holds it.
	add_animation("a", 2, true);
	player->set_time_scale(1);
	player->play("a");
	player->process_apply(0.5);
	player->disable(0);
	player->set_time_scale(0, 0);
	// The step before this one applied position 0 and moved on to 0.5. The box reaching 0.5 here
	// shows that a held channel still applies its pose.
	player->process_apply(0.5);
	EXPECT_TRUE(player->is_enabled(0));
	EXPECT_EQ(player->get_channel_weight(0), 1.0f);
	EXPECT_EQ(player->get_animation_pos(), 0.5f);
	EXPECT_NEAR(box_x(), 0.5, 1e-6);
	expect_no_reports();
}

TEST_F(AnimationPlaybackTest, ADeletedTargetIsReportedEveryStepWhileTheOthersPlay) {
	IRef<Animation> anim = memnew(Animation);
	// Box comes first, so the step has to get past the missing target to reach the probe's track.
	for (const char *track : { "Box", "Probe:pose" }) {
		int t = anim->add_track(track);
		anim->add_location_key(t, 0, Vector3(0, 0, 0));
		anim->add_location_key(t, 1, Vector3(1, 0, 0));
	}
	anim->set_length(1);
	set->add_animation("a", anim);
	player->play("a");
	player->process_apply(0.25);
	// The parent's reference and the fixture's own must both go, or the node would live on.
	root->remove_child(box);
	box = IRef<Node>();
	for (int i = 0; i < 2; i++) {
		player->process_apply(0.25);
		expect_single_report(PLAYBACK_FILE, TARGET_GONE);
	}
	EXPECT_EQ(probe->take(), std::vector<std::string>({ "0,0,0", "0.25,0,0", "0.5,0,0" }));
}

TEST_F(AnimationPlaybackTest, ValueKeysFireOncePerPass) {
	// Playing forwards, a step fires the keys from its start up to but not including its end,
	// except that reaching the end of the animation takes in the key there. With steps of 0.25 the
	// key at 0.5 fires in the third step, not the second, and the key at 1 in the fourth.
	struct Case {
		const char *name;
		bool loops;
		float scale, step;
		int steps;
		// One row per step. Backwards, the first step wraps from 0 to just under 1, below the key
		// at 1, which therefore does not fire. The later positions lie a little under 0.75, 0.5
		// and 0.25, so the third step passes the key at 0.5 and the fifth the key at 0. A step of
		// 0 fires nothing, not even the key it stands on.
		Trace marks;
	} cases[] = {
		{ "forward", false, 1, 0.25, 6, { { "mark=0" }, {}, { "mark=5" }, { "mark=10" }, {}, {} } },
		{ "looping", true, 1, 0.25, 6, { { "mark=0" }, {}, { "mark=5" }, { "mark=10" }, { "mark=0" }, {} } },
		{ "backward", true, -1, 0.25, 5, { {}, {}, { "mark=5" }, {}, { "mark=0" } } },
		{ "long step", false, 1, 5, 2, { { "mark=0", "mark=5", "mark=10" }, {} } },
		{ "still", false, 1, 0, 2, { {}, {} } },
	};
	for (const Case &c : cases) {
		add_marks(c.name, 1, c.loops, { 0, 0.5, 1 });
		player->set_time_scale(c.scale);
		player->play(c.name);
		EXPECT_EQ(run_steps(c.steps, c.step), c.marks) << c.name;
		// Without this the next case's animation would queue up behind the current one.
		player->clear_queue(0);
	}
	expect_no_reports();
}

TEST_F(AnimationPlaybackTest, ValueKeysOnPropertiesBonesAndSwitchedOffTracks) {
	IRef<SkeletonNode> rig = memnew(SkeletonNode);
	rig->set_name("Rig");
	rig->set_bone_count(1);
	rig->add_bone(0, "Elbow", Matrix4());
	root->add_child(rig);
	IRef<Animation> anim = memnew(Animation);
	int energy = anim->add_track("Probe:energy");
	anim->add_value_key(energy, 0, "ignored", 3);
	anim->set_on(energy, false); // value keys fire all the same
	// A value key on a bone is reported and sets nothing on the probe. It lies at 0 and is passed
	// once, hence the single report.
	int bone = anim->add_track("Rig:Elbow");
	anim->add_value_key(bone, 0, "mark", 1);
	anim->set_length(1);
	set->add_animation("a", anim);
	player->play("a");
	player->process_apply(0.1);
	EXPECT_EQ(probe->take(), std::vector<std::string>({ "energy=3" }));
	expect_single_report(PLAYBACK_FILE, "Condition ' true ' failed. Continuing..:");
}

TEST_F(AnimationPlaybackTest, BonesTakeThePose) {
	IRef<SkeletonNode> rig = memnew(SkeletonNode);
	rig->set_name("Rig");
	rig->set_bone_count(2);
	rig->add_bone(0, "Shoulder", Matrix4());
	rig->add_bone(1, "Elbow", Matrix4(), 0);
	root->add_child(rig);
	IRef<Animation> anim = memnew(Animation);
	int t = anim->add_track("Rig:Elbow");
	anim->add_location_key(t, 0, Vector3(0, 1, 0));
	anim->add_rotation_key(t, 0, Quat(Vector3(0, 0, 1), 0.5));
	anim->add_scale_key(t, 0, Vector3(2, 2, 2));
	anim->set_length(1);
	set->add_animation("a", anim);
	player->play("a");
	player->process_apply(0.1);
	Matrix4 scale;
	scale.load_scale(2, 2, 2);
	// The pose is translation times rotation times scale, so the location itself is neither turned
	// nor scaled.
	Matrix4 expected = translation(0, 1, 0) * Matrix4(Quat(Vector3(0, 0, 1), 0.5)) * scale;
	Matrix4 pose = rig->get_bone_pose(1);
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(pose.m[i], expected.m[i], 1e-5) << i;
	EXPECT_TRUE(rig->get_bone_pose(0).is_identity());
	expect_no_reports();
}

TEST_F(AnimationPlaybackTest, StepsOfZeroAndSettingTheTime) {
	StepWatch watch;
	watch.watch(player.ptr());
	IRef<Animation> anim = add_animation("a", 2);
	int t = anim->add_track("Probe");
	anim->add_value_key(t, 0.5, "mark", 5);
	player->play("a");
	player->process_apply(0.25);
	// A step of 0 still applies the pose and emits the signal. Position 0.25 was reached by the
	// step before but is shown only now.
	player->process_apply(0);
	EXPECT_EQ(player->get_animation_pos(), 0.25f);
	EXPECT_NEAR(box_x(), 0.25, 1e-6);
	EXPECT_EQ(watch.times, std::vector<float>({ 0.25, 0 }));
	// Setting the time applies the pose at once but does not count as a step: nothing is emitted,
	// and the key at 0.5, between 0.25 and 1.0, does not fire.
	player->set_current_animation_time(1.0);
	EXPECT_EQ(player->get_animation_pos(), 1.0f);
	EXPECT_NEAR(box_x(), 1.0, 1e-6);
	EXPECT_EQ(watch.times.size(), 2u);
	EXPECT_EQ(probe->take(), std::vector<std::string>()); // no key passed
	player->set_current_animation_time(0.5, 5);
	expect_single_report(PLAYBACK_FILE, "Index p_channel out of size (MAX_CHANNELS).");
}

TEST_F(AnimationPlaybackTest, ForcingAnAnimationShowsItAtOnce) {
	StepWatch watch;
	watch.watch(player.ptr());
	add_animation("a", 2);
	add_pose("lift", 1, false, Vector3(1, 0, 0), Vector3(2, 0, 0));
	player->play("a");
	player->process_apply(0.5);
	// Forcing skips the channel's fade and applies the start of the animation at once. The watch
	// sees it as one emission with time 0, so this call and the one for "a" below give the two
	// zeros after 0.5.
	player->force_animation("lift", 1);
	EXPECT_EQ(player->get_channel_weight(1), 1.0f);
	EXPECT_EQ(probe->take(), std::vector<std::string>({ "1,0,0" })); // at full weight
	// lift queues behind a on channel 0, so the forced call has two items to replace by one.
	player->play("lift");
	player->force_animation("a");
	EXPECT_EQ(player->get_queue_size(), 1);
	EXPECT_EQ(str(player->get_animation_name()), "a");
	EXPECT_EQ(str(player->get_last_animation_name()), "");
	EXPECT_NEAR(box_x(), 0.0, 1e-6);
	EXPECT_EQ(watch.times, std::vector<float>({ 0.5, 0, 0 }));

	player->force_animation("swim");
	expect_single_report(PLAYBACK_FILE, "Condition ' anim.is_null() ' failed.");
	player->force_animation("a", 4);
	expect_single_report(PLAYBACK_FILE, "Index p_channel out of size (MAX_CHANNELS).");
	player->set_animation_set(IRef<AnimationSet>());
	player->force_animation("a");
	expect_single_report("types/iapi/iref.h", "Condition ' !shared ' failed. returned: 0");
}

// Handlers run by a step may clear queues, delete targets or drop the
// node; the step never reads what they freed.
TEST_F(AnimationPlaybackTest, HandlersMayPullTheStepApart) {
	// The keys at 0 and 0.1 both fall into one step of 0.25, so an action run from the first key
	// still has part of the step ahead of it.
	IRef<Animation> anim = add_marks("a", 1, true, { 0, 0.1 });
	int t = anim->add_track("Box");
	anim->add_location_key(t, 0, Vector3(1, 0, 0));
	add_marks("b", 1, true, { 0 });
	set->add_blend_time("a", "b", 0.5);
	struct Case {
		const char *name;
		std::function<void()> action;
	} cases[] = {
		{ "clear", [&] { player->clear_queue(0); } },
		{ "clear and drop the set", [&] {
			 player->clear_queue(0);
			 player->set_animation_set(IRef<AnimationSet>());
			 set->clear();
		 } },
		{ "delete the target", [&] {
			 root->remove_child(box);
			 box = IRef<Node>();
		 } },
		{ "replay", [&] { player->play("b"); } },
		{ "force", [&] { player->force_animation("b"); } },
		{ "drop the node", [&] {
			 root->remove_child(player);
			 player = IRef<AnimationNode>();
		 } },
	};
	for (const Case &c : cases) {
		// This reference keeps the node alive through the case that drops it, so that it can be
		// put back afterwards.
		IRef<AnimationNode> node = player;
		// An earlier case may have taken the set away from the node.
		node->set_animation_set(set);
		node->play("a");
		node->play("b");
		probe->once_on_set = [&](const std::string &) { c.action(); };
		node->process_apply(0.25);
		node->process_apply(0.25);
		// An action may make the step report something; this loop only asks that the step
		// survives, so the reports are thrown away.
		take_reports();
		if (player.is_null()) {
			player = node;
			root->add_child(player);
		}
		if (box.is_null()) {
			box = make_node("Box");
			root->add_child(box);
		}
		node = IRef<AnimationNode>();
		// An action may have emptied the set, so both animations are built anew for the next case.
		set->clear();
		anim = add_marks("a", 1, true, { 0, 0.1 });
		add_marks("b", 1, true, { 0 });
		player->clear_queue(0);
	}
	StepWatch watch;
	watch.watch(player.ptr());
	watch.on_step = [&] {
		root->remove_child(player);
		player = IRef<AnimationNode>();
	};
	// A plain pointer holds no reference, so on_step gives up the test's last one while
	// process_apply is still running. The pointer must not be used after that call.
	AnimationNode *raw = player.ptr();
	raw->process_apply(0.1); // the node goes when the step is over
	EXPECT_TRUE(player.is_null());
}

// What a game script does, through the object model alone: an animation
// of length 1 moving "Box" from (0,0,0) to (0,2,0) with a value key at
// 0.25 setting "process_flags" to 1, a set holding it as "slide", and an
// animation node beside Box under a scene node, in a game-mode loop.
TEST_F(SceneTest, AnimationPlaysInTheFrameLoop) {
	persist->register_type("Animation", Animation::IAPI_DEFAULT_INSTANCE_FUNC, true);
	persist->register_type("AnimationSet", [](const String &, const Table<String, Variant> &) { return IAPIRef(memnew(AnimationSet)); }, true);
	persist->register_type("AnimationNode", [](const String &, const Table<String, Variant> &) { return IAPIRef(memnew(AnimationNode)); }, false);
	persist->register_type("DummyNode", [](const String &, const Table<String, Variant> &) { return IAPIRef(memnew(DummyNode)); }, false);
	Variant names(Variant::STRING_ARRAY, 1);
	names.array_set_string(0, "Box");
	Table<String, Variant> params;
	params.set("track_names", names);
	IAPIRef anim = persist->instance_type("Animation", params);
	ASSERT_FALSE(anim.is_null());
	anim->set("length", 1.0);
	Variant loc(Variant::REAL_ARRAY, 8);
	// Two keys of four numbers each, the time and then x, y, z: (0,0,0) at 0 and (0,2,0) at 1.
	const double keys[] = { 0, 0, 0, 0, 1, 0, 2, 0 };
	for (int i = 0; i < 8; i++)
		loc.array_set_real(i, keys[i]);
	anim->set("tracks/0/loc_keys", loc);
	// Value keys are laid out flat as well, three entries to a key: time, property name, value.
	Variant values(Variant::VARIANT_ARRAY, 3);
	values.array_set(0, 0.25);
	values.array_set(1, "process_flags");
	values.array_set(2, 1);
	anim->set("tracks/0/value_keys", values);
	IAPIRef set = persist->instance_type("AnimationSet");
	set->set("set/slide", IObjRef(anim));
	IAPIRef player = persist->instance_type("AnimationNode");
	player->set("animation_set", IObjRef(set));
	IAPIRef box = persist->instance_type("DummyNode");
	box->set("name", "Box");

	IRef<SceneNode> scene = make_scene("scene");
	scene->add_child(IRef<Node>(player));
	scene->add_child(IRef<Node>(box));
	loop->set_scene_tree(scene);
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	// Both nodes are under the scene by now, so the track name Box can be found beside the player.
	player->call("play:slide", List<Variant>());
	// The five frames show positions 0, 0.1, 0.2, 0.3 and 0.4, so y ends at 0.4 * 2 = 0.8. The
	// third frame, from 0.2 to 0.3, passes the value key at 0.25.
	for (int i = 0; i < 5; i++)
		EXPECT_FALSE(loop->iteration(0.1));
	Vector3 position = box->get("matrix/position").get_vector3();
	EXPECT_NEAR(position.x, 0, 1e-5);
	EXPECT_NEAR(position.y, 0.8, 1e-5);
	EXPECT_NEAR(position.z, 0, 1e-5);
	EXPECT_EQ(box->get("process_flags").get_int(), 1);
	// The scene is released before the last check, so that reports made while it is torn down
	// count as well.
	loop->set_scene_tree(IRef<SceneNode>());
	expect_no_reports();
}

} // namespace

namespace {

// A handler of the node's own step, run from the scene loop's process
// emission, takes the node out of the scene and drops the last reference:
// the emission goes on to the other nodes and the node goes once its step
// is over (ASan sees no use after free).
TEST_F(SceneTest, NodeDroppedDuringTheLoopsProcessEmissionGoesAfterItsStep) {
	IRef<Animation> anim = memnew(Animation);
	int track = anim->add_track("Box");
	anim->add_location_key(track, 0, Vector3());
	anim->add_location_key(track, 1, Vector3(0, 2, 0));
	anim->set_length(1);
	anim->set_loop(true);
	IRef<AnimationSet> set = memnew(AnimationSet);
	set->add_animation("slide", anim);

	IRef<SceneNode> scene = make_scene("scene");
	IRef<Node> box = memnew(DummyNode);
	box->set_name("Box");
	scene->add_child(box);
	IRef<AnimationNode> doomed = memnew(AnimationNode);
	IRef<AnimationNode> survivor = memnew(AnimationNode);
	// The copies in this list end with the loop, which leaves doomed as the only reference the
	// test itself holds to that node besides the scene's.
	for (IRef<AnimationNode> node : { doomed, survivor }) {
		node->set_animation_set(set);
		scene->add_child(IRef<Node>(node));
		node->play("slide");
	}
	StepWatch doomed_watch, survivor_watch;
	doomed_watch.watch(doomed.ptr());
	survivor_watch.watch(survivor.ptr());
	// A weak reference tells when the node is gone without keeping it alive.
	WeakRef<AnimationNode> watched(doomed);
	doomed_watch.on_step = [&] {
		scene->remove_child(doomed);
		doomed = IRef<AnimationNode>();
	};
	loop->set_scene_tree(scene);
	loop->set_process_flags(Node::MODE_FLAG_GAME);

	loop->iteration(0.1);
	// The first frame drops doomed after its watch has noted the time, so that watch stays at one
	// entry. This second frame steps only survivor, which ends with two.
	loop->iteration(0.1);
	EXPECT_TRUE(watched.is_null());
	EXPECT_EQ(doomed_watch.times.size(), 1u);
	EXPECT_EQ(survivor_watch.times.size(), 2u);
	loop->set_scene_tree(IRef<SceneNode>());
	expect_no_reports();
}

} // namespace
