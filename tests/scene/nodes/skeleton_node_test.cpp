/*
 * Checks how a SkeletonNode combines rests and poses into bone matrices, guards its bone data and
 * moves or draws what depends on it. Tests set up bones, change poses or properties, and call
 * process or run the loop before reading matrices, as these are computed there. A bone's parent
 * has a lower index, so one pass in index order finds each parent ready. Refused input must leave
 * one report and unchanged data, so most checks come in such pairs.
 */
#include "scene/drawn_node_test_support.h"
#include "scene/nodes/skeleton_node.h"

namespace {

const char *const SKELETON_FILE = "scene/nodes/skeleton_node.cpp";
// Shared by the calls that take a bone index and find it out of range.
const char *const BAD_BONE = "Index p_bone out of size (bones.size()).";

// Compares with a tolerance, because products and inverses of rotations are not exact in floats.
void expect_matrix(const Matrix4 &p_actual, const Matrix4 &p_expected) {
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(p_actual.m[i], p_expected.m[i], 1e-4) << "element " << i;
}

Matrix4 rotation(const Vector3 &p_axis, float p_angle) {
	Matrix4 m;
	m.load_rotate(p_axis, p_angle);
	return m;
}

class SkeletonNodeTest : public DrawnNodeTest {
protected:
	// Makes the bone slots but leaves them unset; add_bone fills a slot and does not add one.
	IRef<SkeletonNode> make_skeleton(int p_bones) {
		IRef<SkeletonNode> skeleton = memnew(SkeletonNode);
		skeleton->set_name("skeleton");
		skeleton->set_bone_count(p_bones);
		return skeleton;
	}
	// A chain: bone i hangs below bone i - 1, one unit up and turned a little.
	IRef<SkeletonNode> make_chain(int p_bones) {
		IRef<SkeletonNode> skeleton = make_skeleton(p_bones);
		// Bone 0 gets parent -1, which means no parent. Its turn is 0, so it sits at (0,1,0) and
		// bone 1 at (0,2,0).
		for (int i = 0; i < p_bones; i++) {
			Matrix4 rest = translation(0, 1, 0) * rotation(Vector3(1, 0, 0), 0.1 * i);
			skeleton->add_bone(i, String("b") + String::num(i), rest, i - 1);
		}
		return skeleton;
	}
};

TEST_F(SkeletonNodeTest, OneBoneComposesRestAndPose) {
	IRef<SkeletonNode> skeleton = make_skeleton(1);
	root->add_child(skeleton);
	// The node is moved so that matrices in skeleton space can be told from the final one, the
	// only one here that includes the node's place.
	skeleton->set_local_matrix(translation(5, 0, 0));
	Matrix4 rest = translation(0, 2, 0) * rotation(Vector3(0, 0, 1), 0.3);
	Matrix4 pose = rotation(Vector3(1, 0, 0), 0.7);
	EXPECT_EQ(skeleton->add_bone(0, "root", rest), 0);
	skeleton->set_bone_pose(0, pose);
	skeleton->process();
	expect_matrix(skeleton->get_bone_skel_global(0), rest * pose);
	// The inverse rest comes last: it takes a vertex from the rest position into the bone's space
	// before the posed bone places it. With an identity pose the product would be the identity.
	expect_matrix(skeleton->get_skeleton()->get_bone_matrix(0), rest * pose * rest.inverse());
	expect_matrix(skeleton->get_skeleton_bone_matrix(0), rest * pose * rest.inverse());
	expect_matrix(skeleton->get_bone_final(0), translation(5, 0, 0) * rest * pose);

	// A rest given with set_bone_rest alone leaves the inverse rest alone.
	IRef<SkeletonNode> plain = make_skeleton(1);
	plain->set_bone_rest(0, rest);
	plain->set_bone_pose(0, pose);
	plain->process();
	// The inverse rest is still the identity, so the factor rest.inverse() seen above is missing
	// here.
	expect_matrix(plain->get_skeleton_bone_matrix(0), rest * pose);
	expect_no_reports();
}

TEST_F(SkeletonNodeTest, ADisabledBoneIgnoresItsPoseItsChildrenKeepTheirs) {
	IRef<SkeletonNode> skeleton = make_chain(2);
	Matrix4 bend = rotation(Vector3(0, 0, 1), 0.4);
	skeleton->set_bone_pose(0, bend);
	skeleton->set_bone_pose(1, bend);
	skeleton->set_bone_enabled(0, false);
	skeleton->process();
	Matrix4 rest0 = skeleton->get_bone_rest(0), rest1 = skeleton->get_bone_rest(1);
	expect_matrix(skeleton->get_bone_skel_global(0), rest0);
	// Bone 1 hangs from bone 0 at rest, without the bend of bone 0, yet keeps its own bend.
	expect_matrix(skeleton->get_bone_skel_global(1), rest0 * rest1 * bend);
	EXPECT_FALSE(skeleton->is_bone_enabled(0));
	expect_no_reports();
}

TEST_F(SkeletonNodeTest, RefusalsChangeNothing) {
	IRef<SkeletonNode> skeleton = make_chain(4);
	skeleton->set_bone_parent(2, 2);
	expect_single_report(SKELETON_FILE, "Condition ' p_parent >= p_bone ' failed.");
	skeleton->set_bone_parent(1, 3);
	expect_single_report(SKELETON_FILE, "Condition ' p_parent >= p_bone ' failed.");
	// 9 would also fail the order check, so this report shows that the range is checked first.
	skeleton->set_bone_parent(1, 9);
	expect_single_report(SKELETON_FILE, "Index p_parent out of size (bones.size()).");
	EXPECT_EQ(skeleton->get_bone_parent(1), 0);
	EXPECT_EQ(skeleton->get_bone_parent(2), 1);

	// Bone 1 already has this name, and names must be unique because bones are looked up by them.
	EXPECT_EQ(skeleton->add_bone(3, "b1", Matrix4()), -1);
	expect_single_report(SKELETON_FILE, "Condition ' get_bone_id(p_name) != -1 ' failed. returned: -1");
	EXPECT_EQ(skeleton->add_bone(2, "new", Matrix4(), 7), -1);
	expect_single_report(SKELETON_FILE, "Index p_parent out of size (bones.size()).");
	// 4 is one past the last slot; adding there must not grow the skeleton.
	EXPECT_EQ(skeleton->add_bone(4, "new", Matrix4()), -1);
	expect_single_report(SKELETON_FILE, "Index p_index out of size (bones.size()).");
	EXPECT_EQ(skeleton->add_bone(-1, "new", Matrix4()), -1);
	expect_single_report(SKELETON_FILE, "Index p_index out of size (bones.size()).");
	EXPECT_EQ(skeleton->get_bone_count(), 4);
	// None of the refused calls may leave its name behind.
	EXPECT_EQ(skeleton->get_bone_id("new"), -1);

	IRef<SkeletonNode> empty = make_skeleton(0);
	// Without bones, any parent but -1 is refused, and before the index is looked at.
	EXPECT_EQ(empty->add_bone(0, "a", Matrix4(), 0), -1);
	expect_single_report(SKELETON_FILE, "Condition ' bones.size() == 0 && p_parent != -1 ' failed. returned: -1");
	// The default parent passes that first check, so now the index is what fails.
	EXPECT_EQ(empty->add_bone(0, "a", Matrix4()), -1);
	expect_single_report(SKELETON_FILE, "Index p_index out of size (bones.size()).");
	EXPECT_EQ(empty->get_bone_count(), 0);
}

TEST_F(SkeletonNodeTest, GettersOfABadBoneReportAndGiveNeutralValues) {
	IRef<SkeletonNode> skeleton = make_chain(2);
	// A pose other than the identity, so that a neutral answer can't come from the last bone by
	// accident.
	skeleton->set_bone_pose(1, translation(1, 1, 1));
	skeleton->process();
	// The nearest indices outside the valid range of 0 to 1.
	for (int bad : { -1, 2 }) {
		SCOPED_TRACE(bad);
		EXPECT_TRUE(skeleton->get_bone_rest(bad).is_identity());
		EXPECT_TRUE(skeleton->get_bone_pose(bad).is_identity());
		EXPECT_TRUE(skeleton->get_bone_skel_global(bad).is_identity());
		EXPECT_TRUE(skeleton->get_bone_rest_global_inverse(bad).is_identity());
		EXPECT_TRUE(skeleton->get_bone_final(bad).is_identity());
		EXPECT_EQ(skeleton->get_bone_parent(bad), -1);
		EXPECT_EQ(str(skeleton->get_bone_name(bad)), "");
		EXPECT_FALSE(skeleton->is_bone_enabled(bad));
		// One report from each of the eight getters above.
		EXPECT_EQ(report_messages(), std::vector<std::string>(8, BAD_BONE));
		take_reports();
	}
}

TEST_F(SkeletonNodeTest, BoneCountFromStoredDataIsBounded) {
	IRef<SkeletonNode> skeleton = make_chain(2);
	// Too small, one too many and far too many; each must leave the two bones in place.
	for (int count : { -1, Skeleton::MAX_BONES + 1, 100000 }) {
		skeleton->set("bone_count", count);
		expect_single_report(SKELETON_FILE, "Condition ' p_count<0 || p_count>Skeleton::MAX_BONES ' failed.");
		EXPECT_EQ(skeleton->get_bone_count(), 2);
	}
	// The limit itself is allowed, and the Skeleton behind the node has to be resized along with
	// it.
	skeleton->set("bone_count", int(Skeleton::MAX_BONES));
	EXPECT_EQ(skeleton->get_bone_count(), int(Skeleton::MAX_BONES));
	EXPECT_EQ(skeleton->get_skeleton()->get_bone_count(), int(Skeleton::MAX_BONES));
	expect_no_reports();
}

TEST_F(SkeletonNodeTest, BonePathsReportMalformedOnes) {
	IRef<SkeletonNode> skeleton = make_chain(5);
	// A property path and the report that both writing and reading it must give.
	struct Case {
		const char *path;
		const char *report; // null: silently ignored
	};
	// The parts are checked from the outside in: the slash, the closing bracket, the variable
	// name, then the bone index. An unknown variable or prefix is not an error, since the path may
	// simply be meant for something else.
	const Case cases[] = {
		{ "bones[2]name", "Condition ' sep==-1 ' failed." },
		{ "bones[2/name", "Condition ' closepos==-1 ' failed." },
		{ "bones[2]/", "Condition ' var.empty() ' failed." },
		{ "bones[7]/rest", "Index bone out of size (get_bone_count())." },
		{ "bones[-1]/rest", "Index bone out of size (get_bone_count())." },
		{ "bones[2]/colour", nullptr },
		{ "bonez[2]/name", nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		// The value hardly matters for the malformed paths, which are refused because of the path
		// itself.
		skeleton->set(c.path, "x");
		if (c.report)
			expect_single_report(SKELETON_FILE, c.report);
		Variant got = skeleton->get(c.path);
		EXPECT_TRUE(got.is_nil());
		if (c.report)
			expect_single_report(SKELETON_FILE, c.report);
		expect_no_reports();
	}
	EXPECT_EQ(str(skeleton->get_bone_name(2)), "b2");
	// The index is cut to a whole number, so 2.9 reaches bone 2 and not bone 3.
	skeleton->set("bones[2.9]/name", "renamed");
	EXPECT_EQ(str(skeleton->get("bones[2]/name").get_string()), "renamed");
	expect_no_reports();
}

TEST_F(SkeletonNodeTest, PropertiesCopiedInListOrderReproduceTheSkeleton) {
	IRef<SkeletonNode> original = make_chain(4);
	original->set_bone_pose(2, rotation(Vector3(0, 1, 0), 0.9));
	original->set_bone_enabled(3, false);
	// Bone 3 now skips bone 2: its chain of rests is 0, 1, 3, which is the product expected of the
	// copy below.
	original->set_bone_parent(3, 1);
	original->set_bone_rest(1, translation(2, 0, 0)); // the inverse rests keep the old value
	List<IAPI::PropertyInfo> list;
	original->get_property_list(&list);

	IRef<SkeletonNode> copy = memnew(SkeletonNode);
	// Order matters: the copy starts without bones, and a path to a bone that does not exist yet
	// is refused, so the count has to come before the bones.
	for (const List<IAPI::PropertyInfo>::Iterator *e = list.begin(); e; e = e->next())
		copy->set(e->get().path, original->get(e->get().path));
	ASSERT_EQ(copy->get_bone_count(), 4);
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(str(copy->get_bone_name(i)), str(original->get_bone_name(i)));
		EXPECT_EQ(copy->get_bone_parent(i), original->get_bone_parent(i));
		EXPECT_EQ(copy->is_bone_enabled(i), original->is_bone_enabled(i));
		expect_matrix(copy->get_bone_rest(i), original->get_bone_rest(i));
		expect_matrix(copy->get_bone_pose(i), original->get_bone_pose(i));
	}
	// Rebuilt from the final rests, parents first.
	expect_matrix(copy->get_bone_rest_global_inverse(3), (translation(0, 1, 0) * translation(2, 0, 0) * original->get_bone_rest(3)).inverse());
	EXPECT_EQ(copy->get_property_hint("bones[3]/parent_idx").type, IAPI::PropertyHint::HINT_RANGE);
	// The range starts at -1 so that a bone without a parent can be entered.
	EXPECT_EQ(str(copy->get_property_hint("bones[3]/parent_idx").hint), "-1,256");
	expect_no_reports();
}

TEST_F(SkeletonNodeTest, OnlyResetPoseIsAMethod) {
	IRef<SkeletonNode> skeleton = make_chain(2);
	skeleton->set_bone_pose(1, translation(3, 0, 0));
	List<IAPI::MethodInfo> methods;
	skeleton->get_method_list(&methods);
	ASSERT_EQ(methods.size(), 1);
	EXPECT_EQ(str(methods.begin()->get().name), "reset_pose");
	// Both calls return nil, so only the pose shows that the unknown name did nothing and
	// reset_pose did its work.
	EXPECT_TRUE(skeleton->call("set_as_current", List<Variant>()).is_nil());
	EXPECT_FALSE(skeleton->get_bone_pose(1).is_identity());
	EXPECT_TRUE(skeleton->call("reset_pose", List<Variant>()).is_nil());
	EXPECT_TRUE(skeleton->get_bone_pose(1).is_identity());
	expect_no_reports();
}

// A child that died is dropped with one report; the others still follow
// their bones, every frame after.
TEST_F(SkeletonNodeTest, DeadBoundChildIsDroppedOnceAndTheOthersStillMove) {
	IRef<SkeletonNode> skeleton = make_chain(2);
	root->add_child(skeleton);
	IRef<Node> doomed = make_node("doomed");
	IRef<Node> follower = make_node("follower");
	skeleton->add_child(doomed);
	skeleton->add_child(follower);
	// The doomed child is bound first, so dropping it while the bindings are walked could make the
	// walk skip the follower behind it.
	skeleton->bind_child_to_bone("doomed", "b0");
	skeleton->bind_child_to_bone(follower, 1);
	skeleton->take_child(doomed);
	// Releases the last reference. The binding must not keep the node alive, or the report below
	// would not come.
	doomed = IRef<Node>();

	for (float angle : { 0.3f, 0.6f }) {
		skeleton->set_bone_pose(1, rotation(Vector3(0, 0, 1), angle));
		loop->set_process_flags(Node::MODE_FLAG_GAME);
		loop->iteration(0.01);
		// Checked in both frames, so the follower must move even in the one where the dead binding
		// is dropped.
		expect_matrix(follower->get_pose_matrix(), skeleton->get_bone_skel_global(1));
	}
	// Two frames have run, yet only one report is there.
	expect_single_report(SKELETON_FILE, "Condition ' bound_childs[i].child.is_null() ' failed.");
}

TEST_F(SkeletonNodeTest, BindingRefusals) {
	IRef<SkeletonNode> skeleton = make_chain(2);
	// Has no parent, so it can't be bound although the node itself is valid.
	IRef<Node> stranger = make_node("stranger");
	skeleton->add_child(make_node("child"));
	skeleton->bind_child_to_bone("nobody", "b0");
	expect_single_report(SKELETON_FILE, "Condition ' !node ' failed.");
	skeleton->bind_child_to_bone("child", "nobone");
	expect_single_report(SKELETON_FILE, "Condition ' bone == -1 ' failed.");
	skeleton->bind_child_to_bone(stranger, 0);
	expect_single_report(SKELETON_FILE, "Condition ' !has_child(p_child->get_name()) ' failed.");
	// The child is fine here; index 2 is one past the last bone.
	skeleton->bind_child_to_bone(skeleton->get_child("child"), 2);
	expect_single_report(SKELETON_FILE, BAD_BONE);
}

TEST_F(SkeletonNodeTest, DebugDisplayComesAndGoes) {
	IRef<SkeletonNode> skeleton = make_chain(2);
	root->add_child(skeleton);
	// Computes the bone positions that the lines are drawn from.
	skeleton->process();
	skeleton->set("display", true);
	ListIndexer::Object *first = object_of(skeleton);
	ASSERT_TRUE(first);
	expect_box(first->box, Vector3(-1, -1, -1), Vector3(2, 2, 2));
	skeleton->set_local_matrix(translation(3, 0, 0));
	// Moving the node by 3 shifts the same object's box from -1 to 2 along x, without switching
	// the display again.
	expect_box(first->box, Vector3(2, -1, -1), Vector3(2, 2, 2));

	std::vector<std::string> calls = render_from();
	// Per bone: the line to its parent and three arms of a cross.
	std::vector<std::string> lines;
	for (const std::string &call : calls) {
		if (call.rfind("render_primitive 2", 0) == 0)
			lines.push_back(call);
	}
	ASSERT_EQ(lines.size(), 8u);
	// A bone without a parent has its line drawn from its own position to itself.
	EXPECT_EQ(lines[0], "render_primitive 2 (0,1,0) (0,1,0) (255,100,255,255) (255,100,255,255)");
	// The arms reach 0.02 to each side of the bone.
	EXPECT_EQ(lines[1], "render_primitive 2 (0.02,1,0) (-0.02,1,0) (255,100,255,255) (255,100,255,255)");
	// Entry 4 is the first of bone 1, as each bone takes four lines; it runs down to bone 0.
	EXPECT_EQ(lines[4], "render_primitive 2 (0,2,0) (0,1,0) (255,100,255,255) (255,100,255,255)");

	skeleton->set("display", false);
	EXPECT_TRUE(indexer().objects.empty());
	skeleton->set("display", true);
	EXPECT_EQ(indexer().objects.size(), 1u);
	EXPECT_TRUE(skeleton->get("display").get_bool());
	skeleton = IRef<SkeletonNode>(); // destroyed with the display on
	// The tree held the last reference, so removal destroys the node, and its display object has
	// to go with it.
	root->remove_child(root->get_child("skeleton"));
	EXPECT_TRUE(indexer().objects.empty());
	expect_no_reports();
}

// A node no reference holds must not be taken over (and destroyed) by a
// reference made for its display.
TEST_F(SkeletonNodeTest, DebugDisplayOfAnUnreferencedNode) {
	SkeletonNode *raw = memnew(SkeletonNode);
	raw->set_bone_count(1);
	raw->set("display", true);
	ASSERT_EQ(indexer().objects.size(), 1u);
	// With no reference to share, the display object has no owner, and drawing must cope with
	// that.
	EXPECT_TRUE(indexer().objects[0]->owner.is_null());
	render_from();
	EXPECT_EQ(raw->get_bone_count(), 1);
	// Nothing counts references to this node, so it is deleted by hand.
	memdelete(raw);
	EXPECT_TRUE(indexer().objects.empty());
	expect_no_reports();
}

TEST_F(SkeletonNodeTest, DebugDisplayWithoutAnObjectReports) {
	IRef<SkeletonNode> skeleton = make_chain(1);
	renderer->indexer.refuse_objects = true;
	skeleton->set("display", true);
	expect_single_report(SKELETON_FILE, "Condition ' !visual_debug ' failed.");
	// First the indexer refused to make an object, now there is no indexer at all; both have to
	// end in the same report.
	renderer->has_indexer = false;
	// Switching off with no object made must be silent, since only the report of the second
	// attempt is expected.
	skeleton->set("display", false);
	skeleton->set("display", true);
	expect_single_report(SKELETON_FILE, "Condition ' !visual_debug ' failed.");
	skeleton = IRef<SkeletonNode>();
	expect_no_reports();
}

} // namespace
