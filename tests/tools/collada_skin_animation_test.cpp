/*
 * Checks skins and animations: the order of bones, the packing of vertex weights, and the names
 * and keys of the tracks an animation import yields. The helpers at the top write controller XML
 * from short lists, and rig() combines them into a small skeleton that several tests share or
 * alter. The weight packing is called directly, while the other tests go through a whole document.
 * The animation tests sample tracks as matrices with key_matrix(), so they compare where things
 * end up and not how the keys are stored.
 */
#include "collada_test_support.h"

#include <algorithm>

#include "scene/nodes/skeleton_node.h"

using namespace Dae;

namespace {

// Separates the numbers by single spaces, also between matrices, because skin() counts spaces to
// learn how many values there are.
std::string identity_rows(int p_count) {
	std::string out;
	for (int i = 0; i < p_count; i++)
		out += std::string(i ? " " : "") + "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
	return out;
}

// A skin of geometry "g" over the joints (sids), identity inverse binds
// unless given, and the vertex weights as written.
std::string skin(const std::string &p_id, const std::vector<std::string> &p_joints, const std::string &p_vcount, const std::string &p_v,
		const std::vector<double> &p_weights, const std::string &p_binds = "") {
	std::string names;
	for (const std::string &j : p_joints)
		names += (names.empty() ? "" : " ") + j;
	int count = int(p_joints.size());
	std::string binds = p_binds.empty() ? identity_rows(count) : p_binds;
	// One more than the number of spaces: two identity matrices have 31 spaces, so 32 values, and
	// dividing by 16 below gives an accessor count of 2. The lists must therefore be separated by
	// single spaces. The count follows the binds given, not the joints, which lets a test state a
	// mismatch.
	std::string bind_values = std::to_string(std::count(binds.begin(), binds.end(), ' ') + 1);
	std::string vcount_count = std::to_string(std::count(p_vcount.begin(), p_vcount.end(), ' ') + 1);
	return "<controller id=\"" + p_id + "\"><skin source=\"#g\">"
		"<source id=\"" + p_id + "-b\"><float_array id=\"" + p_id + "-ba\" count=\"" + bind_values + "\">" + binds +
		"</float_array><technique_common><accessor source=\"#" + p_id + "-ba\" count=\"" + std::to_string(std::stoi(bind_values) / 16) + "\" stride=\"16\"/></technique_common></source>"
		"<source id=\"" + p_id + "-j\"><Name_array id=\"" + p_id + "-ja\" count=\"" + std::to_string(count) + "\">" + names +
		"</Name_array><technique_common><accessor source=\"#" + p_id + "-ja\" count=\"" + std::to_string(count) + "\"/></technique_common></source>" +
		source(p_id + "-w", p_weights, 1) +
		"<joints><input semantic=\"JOINT\" source=\"#" + p_id + "-j\"/><input semantic=\"INV_BIND_MATRIX\" source=\"#" + p_id + "-b\"/></joints>"
		"<vertex_weights count=\"" + vcount_count + "\"><input semantic=\"JOINT\" source=\"#" + p_id + "-j\" offset=\"0\"/>"
		"<input semantic=\"WEIGHT\" source=\"#" + p_id + "-w\" offset=\"1\"/><vcount>" + p_vcount + "</vcount><v>" + p_v + "</v></vertex_weights></skin></controller>";
}

std::string instance_controller(const std::string &p_id, const std::string &p_skeleton) {
	return "<instance_controller url=\"#" + p_id + "\"><skeleton>#" + p_skeleton + "</skeleton></instance_controller>";
}

// Armature holds Hip (Spine (Head), Leg); Body is skinned to them in the
// joint order Hip, Spine, Leg, Head.
DaeDocument rig() {
	DaeDocument doc;
	doc.geometries = triangle_geometry("g");
	// The pairs in the last list tie vertex 0 to Hip, vertex 1 to Spine and vertex 2 to Leg, each
	// with the one weight of 1. Head influences no vertex but is still a joint of the skin.
	doc.controllers = skin("skin", { "Hip", "Spine", "Leg", "Head" }, "1 1 1", "0 0 1 0 2 0", { 1 });
	doc.nodes = node("Armature", joint("Hip", "<translate>0 1 0</translate>" + joint("Spine", joint("Head", "")) + joint("Leg", ""))) +
			node("Body", instance_controller("skin", "Hip"));
	return doc;
}

struct WeightCase {
	const char *name;
	std::vector<ColladaInfluence> influences;
	// Four pairs of bone and weight bytes, the strongest first.
	std::vector<int> record;
};

} // namespace

TEST_F(ColladaTest, BonesFollowTheirParentsDepthFirstInJointOrder) {
	IRef<SkeletonNode> body = child_named(import(rig()), "Body");
	ASSERT_FALSE(body.is_null());
	expect_no_reports();
	std::vector<std::pair<std::string, int> > bones;
	for (int i = 0; i < body->get_bone_count(); i++)
		bones.push_back({ str(body->get_bone_name(i)), body->get_bone_parent(i) });
	// A parent has to stand before its children, as each bone names its parent by index. So Head
	// follows Spine directly, although the skin lists it after Leg, and Leg then points back to
	// bone 0.
	EXPECT_EQ(bones, (std::vector<std::pair<std::string, int> >{ { "Hip", -1 }, { "Spine", 0 }, { "Head", 1 }, { "Leg", 0 } }));
}

TEST_F(ColladaTest, JointsOfTheSameNameEnterTheBoneListOnce) {
	DaeDocument doc;
	doc.geometries = triangle_geometry("g");
	doc.controllers = skin("skin", { "A1", "A2" }, "1 1 1", "0 0 1 0 0 0", { 1 });
	// The joints differ in id and sid but share the name "A". A2 can be reached twice, as a child
	// of A1 and through the skin's own joint list, and the count of 2 below shows that each joint
	// is entered once.
	doc.nodes = node("Top", "<node id=\"A1\" name=\"A\" sid=\"A1\" type=\"JOINT\"><node id=\"A2\" name=\"A\" sid=\"A2\" type=\"JOINT\"/></node>") +
			node("Body", instance_controller("skin", "A1"));
	IRef<SkeletonNode> body = child_named(import(doc), "Body");
	ASSERT_FALSE(body.is_null());
	EXPECT_EQ(body->get_bone_count(), 2);
	EXPECT_EQ(str(body->get_bone_name(0)), "A");
	EXPECT_EQ(body->get_bone_parent(0), -1);
	take_reports(); // the skeleton refuses the second bone of the same name
}

// Weights are clamped to 0..1, sorted with the strongest first and cut to bytes. With five
// influences the four kept add up to 0.95 and are scaled by it: 0.5 / 0.95 * 255 is 134.2, stored
// as 134. Of the two that tie at 0.05, bone 5 stays and bone 4 goes. Two weights of 0.6 are not
// scaled down: 0.6 * 255 = 153 each. A bone index keeps its low byte, so 300 becomes 44.
TEST_F(ColladaTest, InfluencesPackIntoFourStrongestBytePairs) {
	WeightCase cases[] = {
		{ "five influences", { { 1, 0.5 }, { 2, 0.3 }, { 3, 0.1 }, { 4, 0.05 }, { 5, 0.05 } }, { 1, 134, 2, 80, 3, 26, 5, 13 } },
		{ "sum above one", { { 1, 0.6 }, { 2, 0.6 } }, { 1, 153, 2, 153, 0, 0, 0, 0 } },
		{ "clamped", { { 1, -0.2 }, { 2, 1.5 } }, { 2, 255, 1, 0, 0, 0, 0, 0 } },
		{ "low bone bits", { { 300, 1 } }, { 44, 255, 0, 0, 0, 0, 0, 0 } },
		{ "zero sum stays zero", { { 1, 0 }, { 2, 0 } }, { 1, 0, 2, 0, 0, 0, 0, 0 } },
		{ "equal weights keep order", { { 7, 0.25 }, { 8, 0.25 }, { 9, 0.25 }, { 6, 0.25 } }, { 7, 63, 8, 63, 9, 63, 6, 63 } },
	};
	for (const WeightCase &c : cases) {
		Uint8 record[Surface::MAX_WEIGHT_BYTES];
		// The result is true even when the weights add up to zero; it is false for an empty list,
		// as checked below.
		EXPECT_TRUE(ColladaSkin::pack_weights(c.influences.data(), int(c.influences.size()), record)) << c.name;
		EXPECT_EQ(std::vector<int>(record, record + 8), c.record) << c.name;
	}
	// Filled with nines so that the zeros expected afterwards must have been written by the call.
	Uint8 none[Surface::MAX_WEIGHT_BYTES] = { 9, 9, 9, 9, 9, 9, 9, 9 };
	EXPECT_FALSE(ColladaSkin::pack_weights(nullptr, 0, none));
	EXPECT_EQ(std::vector<int>(none, none + 8), std::vector<int>(8, 0));
}

// With one joint and one weight, index 1 is already past the end of either list. "short v" asks
// for 1 + 1 + 2 = 4 influences of 2 numbers, 8 in all, and gives 6. The last case is milder:
// weights for two of the three vertices raise a report but keep the mesh. In each case the
// skeleton node and its mesh node are still created.
TEST_F(ColladaTest, MalformedSkinsAreRefused) {
	struct Case {
		const char *name;
		std::string controller;
		const char *report;
		bool mesh;
	} cases[] = {
		{ "joint past the list", skin("skin", { "Bone" }, "1 1 1", "0 0 1 0 0 0", { 1 }), "Condition ' joint < 0 || joint >= joint_names.size() ' failed. returned: false", false },
		{ "weight past the source", skin("skin", { "Bone" }, "1 1 1", "0 0 0 1 0 0", { 1 }), "Condition ' weight < 0 || weight >= weight_values.count ' failed. returned: false", false },
		{ "short v", skin("skin", { "Bone" }, "1 1 2", "0 0 0 0 0 0", { 1 }), "Condition ' total * stride > v.size() ' failed. returned: false", false },
		{ "bind count", skin("skin", { "Bone" }, "1 1 1", "0 0 0 0 0 0", { 1 }, identity_rows(2)), "Condition ' binds.stride != 16 || binds.count != joint_names.size() ' failed. returned: false", false },
		{ "no skin", "<controller id=\"skin\"><morph/></controller>", "Condition ' !skin ' failed. returned: false", false },
		{ "short skin", skin("skin", { "Bone" }, "1 1", "0 0 0 0", { 1 }), "vertex without weights\n", true },
	};
	for (const Case &c : cases) {
		DaeDocument doc;
		doc.geometries = triangle_geometry("g");
		doc.controllers = c.controller;
		doc.nodes = joint("Bone", "") + node("Body", instance_controller("skin", "Bone"));
		IRef<SkeletonNode> body = child_named(import(doc), "Body");
		ASSERT_FALSE(body.is_null()) << c.name;
		IRef<MeshNode> mesh = child_named(body, "Body");
		ASSERT_FALSE(mesh.is_null()) << c.name;
		EXPECT_EQ(mesh->get_mesh().is_null(), !c.mesh) << c.name;
		std::vector<std::string> messages = report_messages();
		ASSERT_FALSE(messages.empty()) << c.name;
		EXPECT_EQ(messages[0], c.report) << c.name;
		take_reports();
	}
}

// Animation -----------------------------------------------------------------

namespace {

// The index of the first track with this name, or -1, which callers must rule out before they
// sample it.
int track_named(const IRef<Animation> &p_anim, const char *p_name) {
	for (int i = 0; i < p_anim->get_track_count(); i++)
		if (str(p_anim->get_track_name(i)) == p_name)
			return i;
	return -1;
}

std::vector<std::string> track_names(const IRef<Animation> &p_anim) {
	std::vector<std::string> out;
	for (int i = 0; i < p_anim->get_track_count(); i++)
		out.push_back(str(p_anim->get_track_name(i)));
	return out;
}

// The pose of a track at a time, built from its rotation and location. The location is set after
// the rotation, so it is not itself turned.
Matrix4 key_matrix(const IRef<Animation> &p_anim, int p_track, float p_time) {
	Animation::TrackState state;
	EXPECT_EQ(p_anim->get_track_state(p_track, p_time, &state), OK);
	Matrix4 m(state.rotation);
	m.set_translation(state.location);
	return m;
}

} // namespace

TEST_F(ColladaTest, WithoutAnimationsEveryJointGetsOneRestKey) {
	IRef<Animation> anim = Collada::import_animation(write(rig()));
	ASSERT_FALSE(anim.is_null());
	expect_no_reports();
	EXPECT_EQ(anim->get_length(), 0);
	// Tracks follow the skin's joint order, with Leg before Head, unlike the skeleton's bones. The
	// indices 0 and 1 used below are Hip and Spine.
	EXPECT_EQ(track_names(anim), (std::vector<std::string>{ "Body:Hip", "Body:Spine", "Body:Leg", "Body:Head" }));
	Matrix4 hip = key_matrix(anim, 0, 0);
	// Identity inverse binds: Hip's rest is the identity, its own transform
	// a lift of one unit.
	EXPECT_NEAR(hip.get_translation().y, 1, 1e-6);
	EXPECT_TRUE(key_matrix(anim, 1, 0).is_identity());
}

// A joint's track is named by its skeleton node, a colon and the joint; a plain node's by its path
// with slashes. The four joints get tracks though no channel moves them, and Armature gets none.
// The length is the last key of the longest channel, 2 s. Values between keys are linear: Arm goes
// from 0 to 1 in 0.5 s, so it is at 0.5 after 0.25 s.
TEST_F(ColladaTest, AnimatedNodesAndJointsGetTracksNamedByTheirPaths) {
	DaeDocument doc = rig();
	doc.nodes = node("Armature", joint("Hip", joint("Spine", joint("Head", "")) + joint("Leg", ""))) +
			node("Body", instance_controller("skin", "Hip") + node("Arm", "<translate sid=\"t\">0 0 0</translate>")) +
			node("Door", "<translate sid=\"t\">0 0 0</translate>");
	doc.animations = channel("a1", "Door/t", { 0, 1, 2 }, { 0, 0, 0, 1, 0, 0, 2, 0, 0 }, 3) + channel("a2", "Arm/t.Y", { 0, 0.5 }, { 0, 1 });
	IRef<Animation> anim = Collada::import_animation(write(doc));
	ASSERT_FALSE(anim.is_null());
	expect_no_reports();
	EXPECT_EQ(track_names(anim), (std::vector<std::string>{ "Body:Hip", "Body:Spine", "Body:Leg", "Body:Head", "Body/Arm", "Door" }));
	EXPECT_FLOAT_EQ(anim->get_length(), 2.0f);
	EXPECT_NEAR(key_matrix(anim, track_named(anim, "Door"), 1.5f).get_translation().x, 1.5, 1e-5);
	EXPECT_NEAR(key_matrix(anim, track_named(anim, "Body/Arm"), 0.25f).get_translation().y, 0.5, 1e-5);
}

TEST_F(ColladaTest, ADoorHingedAwayFromTheOriginTurnsAboutItsHinge) {
	DaeDocument doc;
	doc.geometries = triangle_geometry("g");
	// Frame and Door together put the hinge at (2, 0, 1), and the keys must include Frame's share.
	// The free edge starts at (3, 0, 1). A quarter turn about y takes x to -z, so it ends at (2,
	// 0, 0). Halfway, at 45 degrees, both offsets are 0.707, which shows that the edge moves on an
	// arc and not along a straight line.
	doc.nodes = node("Frame", "<translate>0 0 1</translate>" +
			node("Door", "<translate>2 0 0</translate><rotate sid=\"turn\">0 1 0 0</rotate>" + instance_geometry("g")));
	doc.animations = channel("open", "Door/turn.ANGLE", { 0, 1 }, { 0, 90 });
	IRef<Animation> anim = Collada::import_animation(write(doc));
	ASSERT_FALSE(anim.is_null());
	int door = track_named(anim, "Frame/Door");
	ASSERT_GE(door, 0);
	// The door's free edge, one unit from the hinge along x.
	struct Case {
		float time;
		Vector3 edge;
	} cases[] = {
		{ 0, Vector3(3, 0, 1) },
		{ 0.5f, Vector3(2 + sqrtf(0.5f), 0, 1 - sqrtf(0.5f)) },
		{ 1, Vector3(2, 0, 0) },
	};
	for (const Case &c : cases) {
		Vector3 edge(1, 0, 0);
		// Changes edge in place, which is why it is set anew for each case.
		key_matrix(anim, door, c.time).transform(edge);
		EXPECT_NEAR(edge.x, c.edge.x, 1e-4) << c.time;
		EXPECT_NEAR(edge.y, c.edge.y, 1e-4) << c.time;
		EXPECT_NEAR(edge.z, c.edge.z, 1e-4) << c.time;
	}
}

TEST_F(ColladaTest, ATrackNamedLikeANodeKeepsLaterNodesOfThatName) {
	DaeDocument doc;
	doc.nodes = node("Door", "<translate sid=\"t\">0 0 0</translate>") +
			node("Hall", "<node id=\"Door2\" name=\"Door\"><translate sid=\"t\">0 0 0</translate></node>");
	// The channels address the nodes by id, so each reaches its own node, but both nodes carry the
	// name "Door". The first one takes the track name; the second gets no track and one report.
	doc.animations = channel("a", "Door/t.X", { 0, 1 }, { 0, 1 }) + channel("b", "Door2/t.X", { 0, 3 }, { 0, 1 });
	IRef<Animation> anim = Collada::import_animation(write(doc));
	ASSERT_FALSE(anim.is_null());
	EXPECT_EQ(track_names(anim), (std::vector<std::string>{ "Door" }));
	expect_single_report("tools/collada_animation.cpp", "Condition ' p_anim->has_track(p_node->name) ' failed. returned: -1");
}

// Two different failures: a file that is not there, which gives a report from the reading and one
// from the importer, and a document that loads but names no scene, which gives a single report.
TEST_F(ColladaTest, UnreadableAnimationDocumentsGiveNull) {
	EXPECT_TRUE(Collada::import_animation(String::from_utf8((tmp / "none.dae").c_str())).is_null());
	std::vector<std::string> messages = report_messages();
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[1], "Condition ' !load_success ' failed. returned: IRef<Animation>()");
	// Clears the first failure's reports, since the check at the end accepts exactly one.
	take_reports();
	DaeDocument doc;
	doc.instance_scene = false;
	EXPECT_TRUE(Collada::import_animation(write(doc)).is_null());
	expect_single_report("tools/collada_animation.cpp", "Condition ' !root ' failed. returned: IRef<Animation>()");
}
