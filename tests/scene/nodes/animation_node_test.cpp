/*
 * Covers the player's interface more than its playback arithmetic: queueing, querying and clearing
 * items per channel, time scales, access by name through the object model, and the links from
 * track names to their targets. Channels run from 0 to 3; a call with a number outside that range
 * is reported and either changes nothing or returns a fixed fallback. find_track_link() gives the
 * cached entry for a track name, shared by the animations that use the name, while queued
 * animations also work from lists that can be dropped and rebuilt. Steps are taken only where a
 * position, a wait, a fade or a relink has to show its effect.
 */
#include "scene/nodes/animation_node_test_support.h"

namespace {

const char *const NODE_FILE = "scene/nodes/animation_node.cpp";
const char *const BAD_CHANNEL = "Index p_channel out of size (MAX_CHANNELS).";

List<Variant> params(std::vector<Variant> p_values) {
	List<Variant> list;
	for (const Variant &v : p_values)
		list.push_back(v);
	return list;
}

TEST_F(AnimationNodeTest, PlayQueueAndTheQueries) {
	add_animation("walk", 2, true);
	add_animation("run", 1);
	set->add_blend_time("walk", "run", 0.5);

	player->play("walk");
	EXPECT_EQ(player->get_queue_size(), 1);
	EXPECT_EQ(str(player->get_animation_name()), "walk");
	EXPECT_EQ(player->get_animation_pos(), 0.0f);
	EXPECT_TRUE(player->is_enabled());
	EXPECT_TRUE(player->is_active());
	player->process_apply(0.25);
	// The name queries answer with the item queued last, the position query with the one that is
	// current, so after this call they speak of different animations.
	player->play("run");
	EXPECT_EQ(player->get_queue_size(), 2);
	EXPECT_EQ(str(player->get_animation_name()), "run");
	EXPECT_EQ(str(player->get_last_animation_name()), "run");
	EXPECT_EQ(player->get_animation_pos(), 0.25f); // run still waits: walk's position
	// The 0.25 read after this step belongs to run, not walk: the step showed run at 0.125 and the
	// next one of that size would show it at 0.25, while walk would have moved on to 0.375.
	player->process_apply(0.125);
	EXPECT_EQ(player->get_animation_pos(), 0.25f); // run fades in: where it shows next
	EXPECT_TRUE(player->is_queued("walk"));
	EXPECT_FALSE(player->is_queued("walk", 1));

	// Refusals leave the queue and the channel as they were.
	player->queue("swim");
	expect_single_report(NODE_FILE, "Condition ' anim.is_null() ' failed.");
	player->queue("walk", -1, 4);
	expect_single_report(NODE_FILE, BAD_CHANNEL);
	EXPECT_EQ(player->get_queue_size(), 2);
	EXPECT_FALSE(player->is_enabled(1));
	// Two negative results are told apart: -2 for a channel that does not exist, with a report,
	// and -1 for a valid channel with nothing queued, without one.
	EXPECT_EQ(player->get_animation_pos(7), -2.0f);
	expect_single_report(NODE_FILE, BAD_CHANNEL);
	EXPECT_EQ(player->get_animation_pos(2), -1.0f);
	EXPECT_EQ(str(player->get_animation_name(2)), "");

	player->set_animation_set(IRef<AnimationSet>());
	EXPECT_FALSE(player->is_queued("walk"));
	expect_single_report(NODE_FILE, "Condition ' animation_set.is_null() ' failed. returned: false");
	player->queue("walk");
	expect_single_report(NODE_FILE, "Condition ' animation_set.is_null() ' failed.");
	expect_no_reports();
}

TEST_F(AnimationNodeTest, ClearQueueForms) {
	add_animation("a", 1);
	for (int i = 0; i < 3; i++)
		player->queue("a", -1, 1);
	// The second argument keeps one item and leaves the channel on. The plain form below empties
	// the queue and puts the weight at 0 straight away, with no steps needed to fade it out.
	player->clear_queue(1, true);
	EXPECT_EQ(player->get_queue_size(1), 1);
	EXPECT_TRUE(player->is_enabled(1));
	player->clear_queue(1);
	EXPECT_EQ(player->get_queue_size(1), 0);
	EXPECT_FALSE(player->is_enabled(1));
	EXPECT_EQ(player->get_channel_weight(1), 0.0f);
	EXPECT_EQ(player->get_animation_pos(1), -1.0f);

	player->play("a");
	player->clear_queue(0);
	EXPECT_EQ(str(player->get_last_animation_name()), "");
	EXPECT_EQ(str(player->get_animation_name(0)), "");
	player->clear_queue(-1);
	expect_single_report(NODE_FILE, BAD_CHANNEL);
}

// in_time defaults to what is queued before the item still has to play.
TEST_F(AnimationNodeTest, ADefaultWaitLastsUntilTheItemsBeforeHavePlayed) {
	add_animation("loop", 2, true);
	add_animation("b", 1);
	add_animation("c", 1);
	player->play("loop");
	// The position has to be set before b is queued, because b's wait is taken from what loop has
	// left: 2 - 0.5 = 1.5 instead of 2.
	player->set_current_animation_time(0.5);
	player->queue("b"); // waits 2 - 0.5
	player->queue("c"); // waits b's length once b is current
	std::vector<int> sizes;
	for (int i = 0; i < 8; i++) {
		player->process_apply(0.5);
		sizes.push_back(player->get_queue_size());
	}
	// b's wait of 1.5 is over in the fourth step (blend 0: it replaces loop
	// at once); c's wait of 1.0 runs out in the sixth, as b ends.
	EXPECT_EQ(sizes, std::vector<int>({ 3, 3, 3, 2, 2, 1, 1, 1 }));
	EXPECT_EQ(str(player->get_animation_name()), "c");
	expect_no_reports();
}

TEST_F(AnimationNodeTest, TimeScales) {
	// Without a channel the scale goes to all of them; with one, as in the next call, the others
	// keep theirs.
	player->set_time_scale(0.5);
	for (int c = 0; c < AnimationNode::MAX_CHANNELS; c++)
		EXPECT_EQ(player->get_time_scale(c), 0.5f);
	player->set_time_scale(2, 2);
	EXPECT_EQ(player->get_time_scale(2), 2.0f);
	EXPECT_EQ(player->get_time_scale(1), 0.5f);
	for (int bad : { 4, -2 }) {
		player->set_time_scale(3, bad);
		expect_single_report(NODE_FILE, BAD_CHANNEL);
	}
	// A bad channel reads as 0, which no channel holds at this point, so the fallback cannot be
	// mistaken for a real scale.
	EXPECT_EQ(player->get_time_scale(4), 0.0f);
	expect_single_report(NODE_FILE, BAD_CHANNEL);
	// Writing the property reaches channel 3 as well, while reading it gives channel 0's value:
	// once channel 0 alone is set to 4, the property reads 4.0.
	player->set("time_scale", 3);
	EXPECT_EQ(player->get_time_scale(3), 3.0f);
	player->set_time_scale(4, 0);
	EXPECT_EQ(player->get("time_scale").get_real(), 4.0);
}

TEST_F(AnimationNodeTest, TheObjectModelFace) {
	add_animation("walk", 1);
	player->call("play:walk", List<Variant>());
	EXPECT_EQ(str(player->get_animation_name(0)), "walk");
	// The form with the name after the colon plays on channel 0. The list form needs all three
	// values, the channel last, and a shorter list is refused before anything is queued.
	player->call("play", params({ "walk", 0.3, 1 }));
	EXPECT_EQ(player->get_queue_size(1), 1);
	player->call("play", params({ "walk", 0.3 }));
	expect_single_report(NODE_FILE, "Condition ' p_params.size()<3 ' failed.");
	EXPECT_EQ(player->get_queue_size(1), 1);

	EXPECT_EQ(player->get("animation_set").get_IOBJ().ptr(), static_cast<IObj *>(set.ptr()));
	// An object of the wrong type does not leave the old set in place: the failed cast ends with
	// the player having no set at all.
	player->set("animation_set", IObjRef(box));
	expect_single_report("types/iapi/iref.h", "Invalid Type Assignment (safe cast failed)");
	EXPECT_TRUE(player->get_animation_set().is_null());
	player->set("animation_set", IObjRef(set));
	EXPECT_EQ(player->get_animation_set().ptr(), set.ptr());

	IAPI::PropertyHint hint = player->get_property_hint("animation_set");
	EXPECT_EQ(hint.type, IAPI::PropertyHint::HINT_IOBJ_TYPE);
	EXPECT_EQ(str(hint.hint), "AnimationSet");
	hint = player->get_property_hint("time_scale");
	EXPECT_EQ(hint.type, IAPI::PropertyHint::HINT_RANGE);
	EXPECT_EQ(str(hint.hint), "0.01,16,0.01");

	List<IAPI::PropertyInfo> properties;
	player->get_property_list(&properties);
	std::vector<std::string> paths;
	for (const List<IAPI::PropertyInfo>::Iterator *E = properties.begin(); E; E = E->next())
		paths.push_back(str(E->get().path));
	// The size is asserted first because end() - 2 is undefined on a shorter vector. Only the last
	// two paths are compared, so whatever the list holds before them does not matter.
	ASSERT_GE(paths.size(), 2u);
	EXPECT_EQ(std::vector<std::string>(paths.end() - 2, paths.end()), std::vector<std::string>({ "animation_set", "time_scale" }));

	List<IAPI::MethodInfo> methods;
	player->get_method_list(&methods);
	ASSERT_GE(methods.size(), 2);
	const IAPI::MethodInfo &play = methods[methods.size() - 1];
	EXPECT_EQ(str(methods[methods.size() - 2].name), "clear_link_cache");
	EXPECT_EQ(str(play.name), "play");
	ASSERT_EQ(play.parameters.size(), 3);
	EXPECT_EQ(play.parameters[1].type, int(Variant::REAL));
	EXPECT_EQ(str(play.parameters[2].name), "channel");
	EXPECT_EQ(player->get_process_flags(), 13);
	expect_no_reports();
}

// Track names resolve against the player's parent.
TEST_F(AnimationNodeTest, TrackNamesResolveToNodesBonesAndProperties) {
	IRef<SkeletonNode> rig = memnew(SkeletonNode);
	rig->set_name("Rig");
	rig->set_bone_count(2);
	rig->add_bone(0, "Shoulder", Matrix4());
	rig->add_bone(1, "Elbow", Matrix4(), 0);
	root->add_child(rig);
	IRef<Node> lamp = make_node("Lamp");
	root->add_child(lamp);
	IRef<Node> arm = make_node("Arm");
	box->add_child(arm);

	IRef<Animation> anim = memnew(Animation);
	// Wing is not a bone of Rig, so that name resolves to nothing although the node exists. In
	// Lamp:a:b only the part between the two colons is kept as the property.
	const char *names[] = { "Rig:Wing", "Rig:Elbow", "Lamp:energy", "Ghost", "Box/Arm", "Box", "Lamp:a:b" };
	for (const char *name : names)
		anim->add_track(name);
	set->add_animation("all", anim);
	player->queue("all");

	struct Case {
		const char *name;
		AnimationNode::TrackLinkType type;
		Node *target;
		const char *property;
		int bone;
	} cases[] = {
		{ "Rig:Wing", AnimationNode::TRACK_LINK_NONE, nullptr, "", 0 },
		{ "Rig:Elbow", AnimationNode::TRACK_LINK_BONE, rig.ptr(), "", 1 },
		{ "Lamp:energy", AnimationNode::TRACK_LINK_PROPERTY, lamp.ptr(), "energy", 0 },
		{ "Ghost", AnimationNode::TRACK_LINK_NONE, nullptr, "", 0 },
		{ "Box/Arm", AnimationNode::TRACK_LINK_NODE, arm.ptr(), "", 0 },
		{ "Box", AnimationNode::TRACK_LINK_NODE, box.ptr(), "", 0 },
		{ "Lamp:a:b", AnimationNode::TRACK_LINK_PROPERTY, lamp.ptr(), "a", 0 },
	};
	for (const Case &c : cases) {
		const AnimationNode::TrackLink *link = player->find_track_link(c.name);
		// A name that resolves to nothing still has an entry, of type TRACK_LINK_NONE, so a null
		// link is a failure in each of these cases.
		ASSERT_TRUE(link) << c.name;
		EXPECT_EQ(link->type, c.type) << c.name;
		// A bone link keeps its target in skeleton_node, the other kinds in node.
		Node *target = link->type == AnimationNode::TRACK_LINK_BONE ? link->skeleton_node.ptr() : link->node.ptr();
		EXPECT_EQ(target, c.target) << c.name;
		EXPECT_EQ(str(link->property), c.property) << c.name;
		EXPECT_EQ(link->bone, c.bone) << c.name;
	}

	// Without a parent nothing resolves.
	IRef<AnimationNode> orphan = memnew(AnimationNode);
	orphan->set_animation_set(set);
	orphan->queue("all");
	for (const char *name : names)
		EXPECT_EQ(orphan->find_track_link(name)->type, AnimationNode::TRACK_LINK_NONE) << name;
	expect_no_reports();
}

// Two animations with a track of one name share its link: re-resolving
// the name for one of them re-resolves it for both.
TEST_F(AnimationNodeTest, AnimationsShareTheLinkOfATrackName) {
	add_animation("a", 1);
	add_animation("b", 1);
	// Separate channels let b stay queued when channel 0 is cleared further down, so b alone shows
	// where the shared link leads.
	player->queue("a", -1, 0);
	player->queue("b", -1, 1);
	const AnimationNode::TrackLink *link = player->find_track_link("Box");
	EXPECT_EQ(link->node.ptr(), box.ptr());
	IRef<Node> other = make_node("Other");
	root->add_child(other);
	// The renaming makes Box mean another node, which the redo below has to pick up, though it is
	// asked for a and not for b.
	box->set_name("Gone");
	other->set_name("Box");
	player->redo_animation_link("a");
	EXPECT_EQ(player->find_track_link("Box"), link); // overwritten in place
	EXPECT_EQ(link->node.ptr(), other.ptr());
	player->clear_queue(0);
	// This step shows b at 0 and moves it to 0.5. Half a second is more than channel 1 needs to
	// fade in, so the next step shows 0.5 at full weight.
	player->process_apply(0.5); // b on channel 1 moves the new Box
	EXPECT_NEAR(other->get_global_matrix().get_translation().x, 0.0, 1e-6);
	player->process_apply(0.5);
	EXPECT_NEAR(other->get_global_matrix().get_translation().x, 0.5, 1e-6);
	EXPECT_NEAR(box_x(), 0.0, 1e-6);

	player->redo_animation_link("swim");
	expect_single_report(NODE_FILE, "Condition ' !anim ' failed.");
	player->set_animation_set(IRef<AnimationSet>());
	player->redo_animation_link("a");
	expect_single_report("types/iapi/iref.h", "Condition ' !shared ' failed. returned: 0");
}

// Dropping the per-animation lists relinks the queued items from the
// cached track links: playback goes on and nothing reads a freed list.
TEST_F(AnimationNodeTest, ClearingTheLinkCacheMidPlayKeepsPlaying) {
	add_animation("a", 2);
	add_animation("b", 2);
	set->add_blend_time("a", "b", 1);
	player->play("a");
	player->process_apply(0.25);
	player->play("b");
	player->process_apply(0.25);
	const AnimationNode::TrackLink *link = player->find_track_link("Box");
	// Only the lists go: the link found before keeps its address, so a pointer to it is still
	// good.
	player->call("clear_link_cache", List<Variant>());
	EXPECT_EQ(player->find_track_link("Box"), link);
	// The fade adds 0.25 a step and has had one step already. Three more show b at 0.5, 0.75 and
	// 1.0, where it takes over; the last three apply before advancing and show 1.0, 1.25 and 1.5.
	for (int i = 0; i < 6; i++)
		player->process_apply(0.25);
	EXPECT_EQ(player->get_queue_size(), 1);
	EXPECT_NEAR(box_x(), 1.5, 1e-5); // b took over at 1.0 and was applied at 1.5

	// Also from inside a step, between two tracks.
	IRef<Animation> both = memnew(Animation);
	// The probe's track has to come first: its key runs the handler that drops the lists while
	// Box's track is still to be visited in the same step.
	int first = both->add_track("Probe");
	both->add_value_key(first, 0, "mark", 1);
	int second = both->add_track("Box");
	both->add_value_key(second, 0, "process_flags", 1);
	both->set_length(1);
	set->add_animation("both", both);
	probe->once_on_set = [&](const std::string &) { player->call("clear_link_cache", List<Variant>()); };
	// With b out of the way the new animation starts at 0 in the very next step, which is where
	// both of its keys lie.
	player->clear_queue(0);
	player->play("both");
	player->process_apply(0.1);
	EXPECT_EQ(probe->take(), std::vector<std::string>({ "mark=1" }));
	EXPECT_EQ(box->get_process_flags(), 1); // the track after the clear still fired
	expect_no_reports();
}

} // namespace
