/*
 * Pins down how Node behaves as a tree: the names children get, their order, paths, owners,
 * matrices, and the events sent when a subtree moves, enters or leaves a scene. Tests build a
 * small tree, act on it and compare the outcome with literal names, matrices or recorded lines of
 * the form name:type, where type is the number of the event. A refused call is recognised by the
 * report it leaves. Such a report has to be consumed, by expect_single_report or take_reports,
 * before expect_no_reports can pass again.
 */
#include <functional>
#include <map>
#include <memory>

#include "scene/scene_test_support.h"

namespace {

// The source path a report must carry, so an error raised elsewhere with the same text does not
// satisfy a check.
const char *const NODE_FILE = "scene/nodes/node.cpp";

class NodeTest : public SceneTest {};

// Reads the children by index and asks each through the virtual get_name, so the result shows
// order and current answers at once. A node whose override answers "a.1" is listed as that,
// whatever name was set on it.
std::vector<std::string> child_names(const IRef<Node> &p_node) {
	std::vector<std::string> out;
	for (int i = 0; i < p_node->get_child_count(); i++)
		out.push_back(str(p_node->get_child_by_index(i)->get_name()));
	return out;
}

Matrix4 translation(real_t p_x, real_t p_y, real_t p_z) {
	Matrix4 m;
	m.load_translate(p_x, p_y, p_z);
	return m;
}

// Compares with an absolute tolerance per element, since the matrices come out of products and
// conversions between parent and world space that round. The element index in the message tells a
// wrong translation from a wrong rotation.
void expect_near(const Matrix4 &p_a, const Matrix4 &p_b) {
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(p_a.m[i], p_b.m[i], 1e-4) << "element " << i;
}

// add_child returns true when it refuses, so EXPECT_FALSE means the child was accepted. An unnamed
// child takes the base "Node". Counters start at 0 and the first holder of a name has none, so the
// third child is "Node.1". In the second family "a.0" was given by hand and still uses up counter
// 0, which leaves "a.1" for the second "a".
TEST_F(NodeTest, ChildrenGetUniqueNamesInOrder) {
	IRef<Node> root = make_node("root");
	for (int i = 0; i < 3; i++)
		EXPECT_FALSE(root->add_child(make_node("")));
	EXPECT_EQ(child_names(root), (std::vector<std::string>{ "Node", "Node.0", "Node.1" }));

	IRef<Node> other = make_node("other");
	other->add_child(make_node("a"));
	other->add_child(make_node("a.0"));
	other->add_child(make_node("a"));
	EXPECT_EQ(child_names(other), (std::vector<std::string>{ "a", "a.0", "a.1" }));
	expect_no_reports();
}

// Only a name of the form base + "." + a counter as written for it takes
// that counter; the first counter free is the one given.
TEST_F(NodeTest, ClashingNamesTakeTheFirstFreeCounter) {
	// Siblings are added in the order listed, then the node under test. With "b" and "a.0"
	// present, plain "a" is free and gets no counter. A name that already ends in a counter is a
	// base like any other, so a second "a.0" becomes "a.0.1" and not "a.1". The sibling
	// "a.4294967296" is 2 to the power 32, which would wrap to 0 in 32 bits; it must not block
	// "a.0".
	struct Case {
		std::vector<const char *> siblings;
		const char *added;
		const char *expected;
	} cases[] = {
		{ {}, "a", "a" },
		{ { "b", "a.0" }, "a", "a" },
		{ { "a", "a.0", "a.2" }, "a", "a.1" },
		{ { "a.1", "a", "a.0" }, "a", "a.2" },
		{ { "a", "a.00", "a.-0", "a.x", "a0", "b.0" }, "a", "a.0" },
		{ { "a", "a.01", "a.0" }, "a", "a.1" },
		{ { "a", "a.9", "a.10" }, "a", "a.0" },
		{ { "a.0", "a.0.0" }, "a.0", "a.0.1" },
		{ { "a", "a.4294967296" }, "a", "a.0" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.added);
		IRef<Node> parent = make_node("parent");
		// The listed siblings have to differ from one another, or adding them would already rename
		// some and the case would test another family.
		for (const char *name : c.siblings)
			parent->add_child(make_node(name));
		IRef<Node> added = make_node(c.added);
		EXPECT_FALSE(parent->add_child(added));
		EXPECT_EQ(str(added->get_name()), c.expected);
	}
	expect_no_reports();
}

// A node whose get_name answers what the test sets (as a script's override
// may), counting how often it is asked.
class AnsweringNode : public Node {
public:
	// Shared by all instances and not reset between tests, so a test notes the value first and
	// looks at the difference. Calls made by the test itself through get_name count too.
	static inline int asked = 0;
	String answer;
	String get_name() const override {
		asked++;
		// An empty answer means no override: the node falls back to the name it was given with
		// set_name.
		return answer == "" ? Node::get_name() : answer;
	}
};

IRef<AnsweringNode> make_answering(const String &p_name) {
	IRef<AnsweringNode> node = memnew(AnsweringNode);
	node->set_name(p_name);
	return node;
}

// Naming asks every sibling as it answers now: a changed answer or a
// renamed sibling counts at the next add.
TEST_F(NodeTest, NamingSeesSiblingsAsTheyAnswerNow) {
	IRef<Node> root = make_node("root");
	IRef<AnsweringNode> scripted = make_answering("s");
	root->add_child(scripted);
	// The answer changes after the node has joined and without set_name, so the parent gets no
	// notice of it. Only asking again at the next add can reveal that "a" is now in use.
	scripted->answer = "a";
	IRef<Node> first = make_node("a");
	root->add_child(first);
	EXPECT_EQ(str(first->get_name()), "a.0");

	// The siblings now answer "s" and "a.0". Nobody is called plain "a", so the new child keeps
	// the name without a counter.
	scripted->answer = "";
	IRef<Node> second = make_node("a");
	root->add_child(second);
	EXPECT_EQ(str(second->get_name()), "a");

	// Now the siblings answer "a.1", "a.5" and "a". Counter 0 was given up by this rename, so it
	// is the first free one and goes to the third child.
	first->set_name("a.5");
	scripted->answer = "a.1";
	IRef<Node> third = make_node("a");
	root->add_child(third);
	EXPECT_EQ(str(third->get_name()), "a.0");
	EXPECT_EQ(child_names(root), (std::vector<std::string>{ "a.1", "a.5", "a", "a.0" }));
	expect_no_reports();
}

// Each add asks every sibling once, not once per counter tried: the
// children sharing a name cost a number of questions linear in their count.
TEST_F(NodeTest, SharedNamesAskEachSiblingOncePerAdd) {
	const int count = 200;
	IRef<Node> root = make_node("root");
	for (int i = 0; i < count; i++) {
		IRef<AnsweringNode> child = make_answering("n");
		// Noted after the child was made, so questions asked while setting its name are left out.
		int asked_before = AnsweringNode::asked;
		root->add_child(child);
		const int own_questions = 8; // the added child's own checks and rename
		// At add i there are i siblings, and each may be asked once. For the last add, i = 199,
		// the limit is 207, while asking all siblings again for each counter tried would take
		// close to 40000 questions.
		ASSERT_LE(AnsweringNode::asked - asked_before, i + own_questions) << "add " << i;
	}
	EXPECT_EQ(str(root->get_child_by_index(0)->get_name()), "n");
	// The first child carries no counter, so the child at index i ends in i - 1 and the last one
	// is "n.198".
	for (int i = 1; i < count; i++)
		ASSERT_EQ(str(root->get_child_by_index(i)->get_name()), "n." + std::to_string(i - 1));
	expect_no_reports();
}

// The name of a child joining a parent of many children is looked up, not
// compared with each sibling: the adds past the first ask no sibling, so a
// large family is built in linear time.
TEST_F(NodeTest, NewNamesAskNoSiblingOfALargeFamily) {
	const int count = 2000;
	IRef<Node> root = make_node("root");
	int asked_before = 0;
	for (int i = 0; i < count; i++) {
		// Counting starts halfway, so the adds of a still small family stay out. The 1000 adds
		// that follow may ask 8000 questions in total; asking every sibling each time would take
		// 1000 + 1001 + ... + 1999 = 1499500.
		if (i == count / 2)
			asked_before = AnsweringNode::asked;
		root->add_child(make_answering(String(("n" + std::to_string(i)).c_str())));
	}
	const int own_questions = 8; // the added child's own checks and rename
	EXPECT_LE(AnsweringNode::asked - asked_before, own_questions * (count / 2));
	EXPECT_EQ(root->get_child_count(), count);
	expect_no_reports();
}

// A parent of many children, named k0, k1 and so on.
class NodeFamilyTest : public NodeTest {
protected:
	// Returns the name the node ended up with, which may carry a counter. The local reference ends
	// here and the parent's keeps the node alive.
	static std::string add_named(const IRef<Node> &p_parent, const char *p_name) {
		IRef<Node> node = make_node(p_name);
		EXPECT_FALSE(p_parent->add_child(node));
		return str(node->get_name());
	}

	// Hands out a reference to each child as well, so r_children[i] remains the node made as "k"
	// plus i even after it was renamed, taken out or moved to the end. The vector is appended to,
	// so pass an empty one.
	static IRef<Node> make_family(int p_count, std::vector<IRef<Node> > &r_children) {
		IRef<Node> root = make_node("root");
		for (int i = 0; i < p_count; i++) {
			r_children.push_back(make_node(("k" + std::to_string(i)).c_str()));
			root->add_child(r_children.back());
		}
		return root;
	}
};

// The lookup follows every change of the family: renames, refused renames,
// children leaving, and many leaving and joining again.
TEST_F(NodeFamilyTest, NamingFollowsRenamesAndRemovals) {
	std::vector<IRef<Node> > kids;
	IRef<Node> root = make_family(40, kids);
	EXPECT_EQ(add_named(root, "k3"), "k3.0");
	// A rename to a sibling's name is refused without a report and the old name stays. The lookup
	// must then still hold "k5" for this node and "k3" for the other.
	kids[5]->set_name("k3");
	EXPECT_EQ(str(kids[5]->get_name()), "k5");
	// An accepted rename has two effects on the lookup, each checked by one add: "k5" becomes free
	// and "renamed" becomes taken.
	kids[5]->set_name("renamed");
	EXPECT_EQ(add_named(root, "k5"), "k5");
	EXPECT_EQ(add_named(root, "renamed"), "renamed.0");
	root->take_child(kids[7]);
	EXPECT_EQ(add_named(root, "k7"), "k7");
	// A round ends with the same set of names it began with: k10 leaves and returns, and the extra
	// "k11.0" comes and goes. An entry left behind by a departure would show as a wrong counter in
	// a later round, for instance "k11.1" or "k10.0".
	for (int round = 0; round < 300; round++) {
		IRef<Node> taken = root->take_child(kids[10]);
		ASSERT_EQ(add_named(root, "k11"), "k11.0") << "round " << round;
		ASSERT_FALSE(root->add_child(taken));
		ASSERT_EQ(str(taken->get_name()), "k10") << "round " << round;
		root->take_child(String("k11.0"));
	}
	// Emptying the family must empty the lookup as well. Afterwards 40 children named "again" run
	// from "again" to "again.38", and "k3", once taken, is free.
	while (root->get_child_count() > 0)
		root->take_child(root->get_child_by_index(0));
	kids.clear();
	for (int i = 0; i < 40; i++)
		add_named(root, "again");
	EXPECT_EQ(str(root->get_child_by_index(39)->get_name()), "again.38");
	EXPECT_EQ(add_named(root, "k3"), "k3");
	expect_no_reports();
}

// A child whose get_name a script may answer is asked at every add, also
// in a large family.
TEST_F(NodeFamilyTest, ChildrenAScriptMayNameAreAskedAtEveryAdd) {
	// The hook is a static member shared by all nodes, so it has to be put back however the test
	// ends. The destructor does that, also when an ASSERT returns early.
	struct HookScope {
		bool (*saved)(const Node *) = Node::script_may_name;
		~HookScope() { Node::script_may_name = saved; }
	} scope;
	// Only AnsweringNode is marked as a node a script may name; the 40 plain children are not. The
	// lambda captures nothing, which is what lets it convert to the plain function pointer.
	Node::script_may_name = [](const Node *p_node) { return dynamic_cast<const AnsweringNode *>(p_node) != nullptr; };
	std::vector<IRef<Node> > kids;
	IRef<Node> root = make_family(40, kids);
	IRef<AnsweringNode> scripted = make_answering("s");
	root->add_child(scripted);
	// Changed behind the parent's back: the stored name is still "s", so a lookup by stored names
	// alone would hand out "x" a second time.
	scripted->answer = "x";
	EXPECT_EQ(add_named(root, "x"), "x.0");
	// With the answer withdrawn the node counts as "s" again. Plain "x" is free although "x.0" is
	// in use, and "s" is taken until the node leaves.
	scripted->answer = "";
	EXPECT_EQ(add_named(root, "x"), "x");
	EXPECT_EQ(add_named(root, "s"), "s.0");
	root->take_child(scripted);
	EXPECT_EQ(add_named(root, "s"), "s");
	expect_no_reports();
}

// The tree is root > a > b, and each refused add would give a node two parents, close a cycle or
// link nothing. After all of them the links are checked from both ends, children and parent, so a
// half-done add would show.
TEST_F(NodeTest, RefusedAddsReportAndChangeNothing) {
	IRef<Node> root = make_node("root");
	IRef<Node> a = make_node("a");
	IRef<Node> b = make_node("b");
	root->add_child(a);
	a->add_child(b);
	IRef<Node> elsewhere = make_node("elsewhere");

	// The messages quote the failed condition as text, so rewording a check in Node means changing
	// the matching message here too.
	struct Case {
		const char *what;
		IRef<Node> parent;
		IRef<Node> child;
		const char *message;
	} cases[] = {
		{ "already parented", elsewhere, b, "Condition ' !p_child->get_parent().is_null() ' failed. returned: true" },
		{ "itself", root, root, "Condition ' p_child==this ' failed. returned: true" },
		{ "its own ancestor", b, root, "Condition ' has_ancestor(p_child) ' failed. returned: true" },
		{ "null", a, IRef<Node>(), "Condition ' !p_child ' failed. returned: true" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_TRUE(c.parent->add_child(c.child));
		expect_single_report(NODE_FILE, c.message);
	}
	EXPECT_EQ(child_names(root), std::vector<std::string>{ "a" });
	EXPECT_EQ(child_names(a), std::vector<std::string>{ "b" });
	EXPECT_EQ(b->get_child_count(), 0);
	EXPECT_EQ(elsewhere->get_child_count(), 0);
	EXPECT_EQ(b->get_parent().ptr(), a.ptr());
	EXPECT_TRUE(root->get_parent().is_null());
}

// Families of sizes around the steps where a parent's storage grows: the
// children left after some are taken keep their order, by index and by
// name, the taken ones are free, and one added afterwards comes last.
TEST_F(NodeTest, TakingChildrenKeepsTheRestInOrder) {
	// The places count in the family as it stands after the earlier takes. For 5 children and
	// places 0, 3, 1 the nodes taken are n0, then n4 out of n1 n2 n3 n4, then n2 out of n1 n2 n3.
	// That leaves n1, n3 and the newcomer "last".
	struct Case {
		int count;
		std::vector<int> taken; // places at the time of taking
	} cases[] = {
		{ 1, { 0 } },
		{ 4, { 3 } },
		{ 5, { 0, 3, 1 } },
		{ 17, { 16, 0, 7 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.count);
		IRef<Node> parent = make_node("parent");
		std::vector<std::string> expected;
		for (int i = 0; i < c.count; i++) {
			expected.push_back("n" + std::to_string(i));
			parent->add_child(make_node(expected.back().c_str()));
		}
		for (int place : c.taken) {
			IRef<Node> child = parent->get_child_by_index(place);
			EXPECT_EQ(parent->take_child(child).ptr(), child.ptr());
			EXPECT_TRUE(child->get_parent().is_null());
			EXPECT_FALSE(parent->has_child(child->get_name()));
			expected.erase(expected.begin() + place);
		}
		parent->add_child(make_node("last"));
		expected.push_back("last");
		EXPECT_EQ(child_names(parent), expected);
		for (const std::string &name : expected)
			EXPECT_EQ(parent->get_child(name.c_str())->get_parent().ptr(), parent.ptr()) << name;
		// An index equal to the number of children is past the end and gives a null reference
		// without a report.
		EXPECT_TRUE(parent->get_child_by_index(int(expected.size())).is_null());
	}
	expect_no_reports();
}

// A name with a slash cannot be set, so only a subclass that answers
// get_name itself can offer one to add_child.
class SlashedNode : public Node {
public:
	String get_name() const override { return "a/b"; }
};

// A slash separates the elements of a path, so a child with one in its name could not be reached
// by get_node. The refusal comes before linking, hence the child count of 0.
TEST_F(NodeTest, ChildNamedWithASlashIsRefused) {
	IRef<Node> root = make_node("root");
	IRef<Node> child = memnew(SlashedNode);
	EXPECT_TRUE(root->add_child(child));
	expect_single_report(NODE_FILE, "Condition ' p_child->get_name().find(\"/\")>=0 ' failed. returned: true");
	EXPECT_EQ(root->get_child_count(), 0);
}

// A rename never adds a counter, unlike add_child. A name in use by a sibling is refused silently
// and a name with a slash is refused with a report; in both cases the old name stays and a later
// rename works.
TEST_F(NodeTest, RenamingKeepsSiblingNamesUnique) {
	IRef<Node> root = make_node("root");
	IRef<Node> a = make_node("a");
	root->add_child(a);
	root->add_child(make_node("b"));
	a->set_name("b");
	expect_no_reports();
	EXPECT_EQ(str(a->get_name()), "a");
	a->set_name("x/y");
	expect_single_report(NODE_FILE, "Condition ' p_name.find(\"/\")>=0 ' failed.");
	EXPECT_EQ(str(a->get_name()), "a");
	a->set_name("c");
	EXPECT_EQ(str(a->get_name()), "c");
}

// root (unnamed scene node) > a > b, root > c; b is owned by root.
class NodePathTest : public NodeTest {
protected:
	// A SceneNode because only such a node may own others, and left unnamed so that the paths show
	// how an empty name at the top is written.
	IRef<SceneNode> root;
	IRef<Node> a, b, c;

	void SetUp() override {
		NodeTest::SetUp();
		root = memnew(SceneNode);
		a = make_node("a");
		b = make_node("b");
		c = make_node("c");
		root->add_child(a);
		a->add_child(b);
		root->add_child(c);
		// Only b gets an owner. Tests rely on a having none, both for "~" and for
		// inside_owner_scene.
		b->set_owner(IRef<Node>(root));
	}
	// Lets go of the nodes before the base fixture is taken down, so none of them is kept alive
	// past it by a member.
	void TearDown() override {
		root = IRef<SceneNode>();
		a = b = c = IRef<Node>();
		NodeTest::TearDown();
	}
};

TEST_F(NodePathTest, GetNodeResolvesRelativeAndAbsolutePaths) {
	IRef<Node> root_node = root;
	// An empty path and "." stay at the node, ".." goes to the parent, "~" to the owner, and an
	// empty element jumps to the top. From b, "../../c" goes a, root, c. A trailing slash changes
	// nothing, so "a/" is a. A step that leads nowhere, such as ".." at the top or "~" without an
	// owner, gives null and no report.
	struct Case {
		IRef<Node> from;
		const char *path;
		IRef<Node> expected;
	} cases[] = {
		{ b, "", b },
		{ b, ".", b },
		{ b, "..", a },
		{ root_node, "..", IRef<Node>() },
		{ b, "~", root_node },
		{ a, "~", IRef<Node>() },
		{ b, "/", root_node },
		{ root_node, "a/", a },
		{ root_node, "a/b", b },
		{ b, "../../c", c },
		{ b, "~/c", c },
		{ root_node, "a//c", c }, // the rest after an empty element starts at the top
		{ root_node, "a/missing", IRef<Node>() },
		{ c, "//a/b", b },
	};
	for (const Case &t : cases) {
		SCOPED_TRACE(std::string(t.path) + " from " + name_of(t.from));
		EXPECT_EQ(t.from->get_node(t.path).ptr(), t.expected.ptr());
	}
	expect_no_reports();
}

TEST_F(NodePathTest, PathsOfAnUnnamedRootResolveFromAnywhere) {
	// The top's empty name stands between the first two slashes, which gives "//a/b". A path
	// relative to an ancestor leaves the ancestor's own name out unless the third argument asks
	// for it, so "/b" below a becomes "/a/b" with it.
	EXPECT_EQ(str(b->get_path()), "//a/b");
	EXPECT_EQ(str(Node::get_node_path(b.ptr(), a.ptr())), "/b");
	EXPECT_EQ(str(Node::get_node_path(b.ptr(), a.ptr(), true)), "/a/b");
	EXPECT_EQ(str(Node::get_node_path(b.ptr(), root.ptr())), "/a/b");
	EXPECT_EQ(str(Node::get_node_path(b.ptr(), c.ptr())), "//a/b") << "not an ancestor: to the top";
	// Both forms start with a slash, so lookup begins at the top whichever node is asked. That
	// works for the relative form only because root is the top; "/b", relative to a, would be
	// sought among root's children.
	for (const IRef<Node> &from : { IRef<Node>(root), a, b, c }) {
		EXPECT_EQ(from->get_node(b->get_path()).ptr(), b.ptr());
		EXPECT_EQ(from->get_node(Node::get_node_path(b.ptr(), root.ptr())).ptr(), b.ptr());
	}
}

TEST_F(NodePathTest, TakeChildDetachesAndClearsTheOwner) {
	EXPECT_TRUE(b->has_valid_owner());
	EXPECT_FALSE(b->inside_owner_scene()) << "a, between b and its owner, has no owner";
	// With a owned by root as well, the chain from b up to its owner has no gap any more.
	a->set_owner(IRef<Node>(root));
	EXPECT_TRUE(b->inside_owner_scene());

	// Taking by reference a node that is not a direct child returns null silently, though b is a
	// descendant of root. Taking by a name that does not exist, at the end, also returns null but
	// leaves a report.
	EXPECT_TRUE(root->take_child(b).is_null()) << "not a child of root";
	IRef<Node> taken = a->take_child("b");
	EXPECT_EQ(taken.ptr(), b.ptr());
	EXPECT_TRUE(b->get_parent().is_null());
	EXPECT_TRUE(b->get_owner().is_null());
	EXPECT_EQ(a->get_child_count(), 0);
	expect_no_reports();
	EXPECT_TRUE(a->take_child("b").is_null());
	expect_single_report(NODE_FILE, "Condition ' !child ' failed. returned: IRef<Node>()");
}

// The log shows that a refused owner sends no event and an accepted one sends event 2 once. Null
// is refused too, so set_owner cannot be used to clear an owner.
TEST_F(NodePathTest, OwnerMustBeALiveSceneNode) {
	SceneLog log;
	log.watch(c);
	c->set_owner(a);
	expect_single_report(NODE_FILE, "Condition ' !p_owner->is_type(\"SceneNode\") ' failed.");
	c->set_owner(IRef<Node>());
	expect_single_report(NODE_FILE, "Condition ' p_owner.is_null() ' failed.");
	EXPECT_TRUE(c->get_owner().is_null());
	EXPECT_TRUE(log.lines.empty());

	c->set_owner(IRef<Node>(root));
	EXPECT_EQ(log.take(), std::vector<std::string>{ "c:2" });
	c->set_owner(IRef<Node>());
	take_reports();
	EXPECT_EQ(c->get_owner().ptr(), root.ptr()) << "a refused owner keeps the old one";
}

TEST_F(NodeTest, ParentMoveReachesEveryDescendantDeepestFirst) {
	IRef<Node> p = make_node("p");
	IRef<Node> q = make_node("q");
	IRef<Node> r = make_node("r");
	IRef<Node> s = make_node("s");
	p->add_child(q);
	q->add_child(r);
	p->add_child(s);
	r->set_local_matrix(translation(0, 0, 5));
	// Reading the matrix fills the cache. Without this read, a move that fails to mark r as
	// outdated would go unnoticed.
	EXPECT_NEAR(r->get_global_matrix().get_translation().z, 5, 1e-6) << "cached before the move";
	SceneLog log;
	for (const IRef<Node> &n : { p, q, r, s })
		log.watch(n);

	p->set_local_matrix(translation(1, 2, 3));
	// Children come before their parent and siblings in their own order, for the tree p > (q > r,
	// s). The move adds to what r had of its own, so its z becomes 5 + 3 = 8.
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "r:0", "q:0", "s:0", "p:0" }));
	Vector3 moved = r->get_global_matrix().get_translation();
	EXPECT_NEAR(moved.x, 1, 1e-6);
	EXPECT_NEAR(moved.y, 2, 1e-6);
	EXPECT_NEAR(moved.z, 8, 1e-6);
	for (const IRef<Node> &n : { q, s }) {
		Vector3 t = n->get_global_matrix().get_translation();
		EXPECT_NEAR(t.x, 1, 1e-6);
		EXPECT_NEAR(t.y, 2, 1e-6);
		EXPECT_NEAR(t.z, 3, 1e-6);
	}
	expect_no_reports();
}

// Runs an action from a node's p_nth event, once.
struct EventAction : public SignalTarget {
	int nth = 1;
	int seen = 0;
	std::function<void()> action;
	void on_event(Node::EventType p_type) {
		// Counts events of any type from the moment of connecting. Events raised by the action
		// itself push the count past nth, so they return here.
		if (++seen != nth)
			return;
		// Moved to the stack before running, so the member is empty from then on and whatever the
		// action captured is released when it returns.
		std::function<void()> run;
		run.swap(action);
		run();
	}
};

// A parent p with children a, b and c, all logged; actions armed on their
// events change the tree while a move of p walks it. Public: the table of
// cases reaches it.
class ChildWalkTest : public SceneTest {
public:
	IRef<Node> parent;
	std::map<std::string, IRef<Node> > held; // dropping one may free it
	std::unique_ptr<SceneLog> log;
	// Held by pointer because the signals keep the address of each action, which must not change
	// when the vector grows.
	std::vector<std::unique_ptr<EventAction> > actions;

	// Starts a case with a new parent, new children and a new log, the remains of the previous
	// case dropped first.
	void begin_case() {
		held.clear();
		actions.clear();
		log.reset(new SceneLog);
		parent = make_node("p");
		log->watch(parent);
		for (const char *name : { "a", "b", "c" })
			add(name);
	}
	void TearDown() override {
		held.clear();
		parent = IRef<Node>();
		actions.clear();
		log.reset();
		SceneTest::TearDown();
	}

	// The node is logged before it joins, so joining itself leaves an event 0 line. In the case
	// where a adds d, "d:0" stems from that join and not from a visit by the walk.
	void add(const std::string &p_name) {
		IRef<Node> node = make_node(p_name.c_str());
		log->watch(node);
		held[p_name] = node;
		parent->add_child(node);
	}
	// The reference returned by take_child ends with its statement. With p_drop the test's own
	// reference goes as well, so only a walk in progress can still keep the node alive.
	void take(const std::string &p_name, bool p_drop) {
		parent->take_child(held[p_name]);
		if (p_drop)
			held.erase(p_name);
	}
	// p_name must be in held; for an unknown name the lookup would insert an empty reference. The
	// log was connected earlier, in add, which is why a node's own line stands before the lines
	// its action causes.
	void arm(const std::string &p_name, int p_nth, std::function<void()> p_action) {
		actions.emplace_back(new EventAction);
		EventAction *action = actions.back().get();
		action->nth = p_nth;
		action->action = p_action;
		Method1<Node::EventType> method;
		method.set(action, &EventAction::on_event);
		held[p_name]->event_signal.connect(method);
	}
};

// The walk visits the children the parent had when it began, each once, in
// order: one taken meanwhile (even freed by the taking) is still visited,
// one added is not visited again. Nested walks of one parent each keep
// their own children.
TEST_F(ChildWalkTest, VisitsTheChildrenItBeganWith) {
	typedef std::vector<std::string> Lines;
	struct Case {
		const char *name;
		std::function<void(ChildWalkTest &)> arm;
		Lines expected;
	};
	const Lines untouched = { "a:0", "b:0", "c:0", "p:0" };
	const Case cases[] = {
		{ "nothing changes", [](ChildWalkTest &) {}, untouched },
		{ "a takes b", [](ChildWalkTest &t) { t.arm("a", 1, [&t] { t.take("b", false); }); }, untouched },
		{ "a takes b, freeing it", [](ChildWalkTest &t) { t.arm("a", 1, [&t] { t.take("b", true); }); }, untouched },
		{ "a takes itself, freeing itself", [](ChildWalkTest &t) { t.arm("a", 1, [&t] { t.take("a", true); }); }, untouched },
		{ "c takes a, freeing it", [](ChildWalkTest &t) { t.arm("c", 1, [&t] { t.take("a", true); }); }, untouched },
		{ "a adds d", [](ChildWalkTest &t) { t.arm("a", 1, [&t] { t.add("d"); }); }, { "a:0", "d:0", "b:0", "c:0", "p:0" } },
		{ "b moves p again, and in that walk a takes c, freeing it",
				[](ChildWalkTest &t) {
					// The outer walk logs a:0 and b:0, then b starts a second walk. There a sees
					// its second event and takes c out, yet that walk still logs a:0, b:0, c:0 and
					// p:0. Back in the outer walk, c:0 and p:0 follow, although neither the parent
					// nor the test refers to c any longer.
					t.arm("b", 1, [&t] { t.parent->propagate_matrix_changed(); });
					t.arm("a", 2, [&t] { t.take("c", true); });
				},
				{ "a:0", "b:0", "a:0", "b:0", "c:0", "p:0", "c:0", "p:0" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		begin_case();
		c.arm(*this);
		// Drops the lines from building the family, so the comparison covers the walk alone.
		log->take();
		parent->propagate_matrix_changed();
		EXPECT_EQ(log->take(), c.expected);
	}
	expect_no_reports();
}

TEST_F(NodeTest, ModeSwitchKeepsTheWorldTransform) {
	IRef<Node> parent = make_node("parent");
	IRef<Node> child = make_node("child");
	parent->add_child(child);
	// The parent turns as well as shifts, so a conversion that only added or subtracted
	// translations would fail.
	Matrix4 turn;
	turn.load_rotate(Vector3(0, 1, 0), 0.5);
	parent->set_local_matrix(translation(1, 2, 3) * turn);
	child->set_local_matrix(translation(4, 0, 0));
	Matrix4 global = child->get_global_matrix();

	child->set_matrix_mode(Node::MATRIX_MODE_GLOBAL);
	expect_near(child->get_global_matrix(), global);
	// In global mode a local matrix is still given and read relative to the parent: it must come
	// back as it was set. Switching back then has to preserve both matrices.
	child->set_local_matrix(translation(0, 7, 0));
	expect_near(child->get_local_matrix(), translation(0, 7, 0));
	global = child->get_global_matrix();
	child->set_matrix_mode(Node::MATRIX_MODE_LOCAL);
	expect_near(child->get_global_matrix(), global);
	expect_near(child->get_local_matrix(), translation(0, 7, 0));
}

TEST_F(NodeTest, ReparentingKeepsLocalOrGlobalByMode) {
	IRef<Node> from = make_node("from");
	IRef<Node> to = make_node("to");
	from->set_local_matrix(translation(10, 0, 0));
	to->set_local_matrix(translation(0, 20, 0));
	IRef<Node> local = make_node("local");
	IRef<Node> global = make_node("global");
	from->add_child(local);
	from->add_child(global);
	local->set_local_matrix(translation(1, 1, 1));
	global->set_matrix_mode(Node::MATRIX_MODE_GLOBAL);
	global->set_global_matrix(translation(5, 5, 5));

	// The node passes from one parent to the other in one expression, since add_child refuses a
	// child that still has a parent.
	for (const IRef<Node> &n : { local, global })
		to->add_child(from->take_child(n));
	expect_near(local->get_local_matrix(), translation(1, 1, 1));
	// The local node keeps its offset and moves with the new parent: (1, 1, 1) + (0, 20, 0) = (1,
	// 21, 1). The global node stays in place, so its offset is worked out anew: 5 - 20 = -15 in y.
	expect_near(local->get_global_matrix(), translation(1, 21, 1));
	expect_near(global->get_global_matrix(), translation(5, 5, 5));
	expect_near(global->get_local_matrix(), translation(5, -15, 5));
}

TEST_F(NodeTest, PoseAppliesToTheGlobalMatrixOnly) {
	IRef<Node> node = make_node("n");
	// A default Matrix4 counts as having no pose, so has_pose_matrix stays false.
	node->set_pose_matrix(Matrix4());
	EXPECT_FALSE(node->has_pose_matrix());
	node->set_local_matrix(translation(1, 0, 0));
	node->set_pose_matrix(translation(0, 2, 0));
	EXPECT_TRUE(node->has_pose_matrix());
	expect_near(node->get_global_matrix(), translation(1, 2, 0));
	expect_near(node->get_local_matrix(), translation(1, 0, 0));
}

TEST_F(NodeTest, PropertiesReadAndWriteTheNode) {
	IRef<Node> node = make_node("n");
	std::vector<std::string> announced;
	struct Listener : public SignalTarget {
		std::vector<std::string> *out;
		void on_changed(const String &p_path) { out->push_back(str(p_path)); }
	} listener;
	listener.out = &announced;
	Method1<const String &> changed;
	changed.set(&listener, &Listener::on_changed);
	node->property_changed_signal.connect(changed);

	node->set("matrix/position", Vector3(1, 2, 3));
	// Position is a view of the same state as the two matrices, so one write announces all three
	// paths, in this fixed order.
	EXPECT_EQ(announced, (std::vector<std::string>{ "matrix/global", "matrix/local", "matrix/position" }));
	expect_near(node->get("matrix/local").get_matrix4(), translation(1, 2, 3));
	node->set("process_flags", 17);
	EXPECT_EQ(node->get_process_flags(), 17);
	node->set("matrix/global_mode", true);
	EXPECT_EQ(node->get_matrix_mode(), int(Node::MATRIX_MODE_GLOBAL));
	expect_near(node->get("matrix/global").get_matrix4(), translation(1, 2, 3));

	List<IAPI::PropertyInfo> list;
	node->get_property_list(&list);
	std::vector<std::string> listed;
	// Path and usage flags are joined into one string, so a change in the order, the paths or the
	// flags of the list shows up. The iterator is a pointer to a list element and is null past the
	// last one.
	for (const List<IAPI::PropertyInfo>::Iterator *e = list.begin(); e; e = e->next())
		listed.push_back(str(e->get().path) + ":" + std::to_string(e->get().usage_flags));
	EXPECT_EQ(listed, (std::vector<std::string>{ "name:7", "process_flags:7", "matrix/global_mode:7", "matrix/global:5", "matrix/pose:5", "matrix/position:5", "matrix/local:7" }));
	IAPI::PropertyHint hint = node->get_property_hint("process_flags");
	EXPECT_EQ(hint.type, int(IAPI::PropertyHint::HINT_FLAGS));
	EXPECT_EQ(str(hint.hint), "Enabled in Game,Enabled in Pause,Enabled in Editor,Normal Callback,Physics Callback,Post Callback");
	expect_no_reports();
}

TEST_F(NodeTest, SubtreeEntersDeepestFirstAndLeavesWhenTaken) {
	IRef<SceneNode> root = make_scene("root");
	loop->set_scene_tree(root);
	IRef<Node> a = make_node("a");
	IRef<Node> b = make_node("b");
	a->add_child(b);
	SceneLog log;
	log.watch(a);
	log.watch(b);
	log.watch_loop(loop);

	root->add_child(a);
	// Two passes, both deepest first: the matrix change runs through the whole subtree before
	// anything enters. On entering and on leaving, a node's own event precedes the loop's
	// announcement of it. Leaving sends no matrix event.
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "b:0", "a:0", "b:4", "enter:b", "a:4", "enter:a" }));
	EXPECT_TRUE(b->is_inside_scene_tree());
	root->take_child(a);
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "b:5", "exit:b", "a:5", "exit:a" }));
	EXPECT_FALSE(b->is_inside_scene_tree());
}

// Records the events of the nodes it is connected to; destroying it
// disconnects it.
struct EventListener : public SignalTarget {
	// Borrowed, and written to for as long as the listener is connected, so the vector must
	// outlive the listener.
	std::vector<std::string> *log;
	// Copied at construction and free to be overwritten, so a test can label two listeners of one
	// node differently.
	std::string name;
	EventListener(std::vector<std::string> *p_log, const IRef<Node> &p_node) :
			log(p_log), name(str(p_node->get_name())) { listen(p_node); }
	void listen(const IRef<Node> &p_node) {
		Method1<Node::EventType> method;
		method.set(this, &EventListener::on_event);
		p_node->event_signal.connect(method);
	}
	void on_event(Node::EventType p_type) { log->push_back(name + ":" + std::to_string(int(p_type))); }
};

// A subtree a/b/c joining a translated scene root: whichever node of it
// has listeners, however they came and went, hears its matrix change and
// then its entering, and every node's matrix follows the new parent.
TEST_F(NodeTest, EnteringReachesEveryListenerOfTheSubtree) {
	typedef std::vector<std::string> Lines;
	struct Subtree {
		IRef<Node> a = make_node("a"), b = make_node("b"), c = make_node("c");
		Lines log;
		// Declared last and so destroyed first: the listeners disconnect while the log and the
		// nodes still exist.
		std::vector<std::unique_ptr<EventListener> > listeners;
		void link() {
			a->add_child(b);
			b->add_child(c);
		}
		EventListener *listen(const IRef<Node> &p_node) {
			listeners.emplace_back(new EventListener(&log, p_node));
			return listeners.back().get();
		}
	};
	const Lines c_hears = { "c:0", "c:4" };
	struct Case {
		const char *name;
		std::function<void(Subtree &)> build;
		Lines expected;
	} cases[] = {
		{ "nobody listens", [](Subtree &t) { t.link(); }, {} },
		{ "c listens from the start", [](Subtree &t) { t.listen(t.c); t.link(); }, c_hears },
		{ "c listens once linked", [](Subtree &t) { t.link(); t.listen(t.c); }, c_hears },
		{ "c stopped listening", [](Subtree &t) { t.listen(t.c); t.link(); t.listeners.clear(); }, {} },
		{ "one of two listeners of c went",
				[](Subtree &t) {
					t.listen(t.c);
					// Given another name, so that a line from the destroyed listener would stand
					// out instead of passing as one from c.
					t.listen(t.c)->name = "gone";
					t.link();
					t.listeners.pop_back();
				},
				c_hears },
		{ "one listener hears c and b",
				[](Subtree &t) {
					t.link();
					EventListener *both = t.listen(t.c);
					// One listener on two nodes must survive as two connections. Its lines also
					// show the two passes: both matrix changes, c before b, then both enterings.
					both->name = "c+b";
					both->listen(t.b);
				},
				{ "c+b:0", "c+b:0", "c+b:4", "c+b:4" } },
		{ "b with c taken out and put back",
				[](Subtree &t) {
					t.listen(t.c);
					t.link();
					t.a->take_child(t.b);
					t.a->add_child(t.b);
				},
				c_hears },
		{ "c moved from another listened parent",
				[](Subtree &t) {
					// The former parent is released when the build ends while its listener lives
					// on in the list. Nothing of that link may remain attached to c.
					IRef<Node> other = make_node("other");
					t.listen(t.c);
					other->add_child(t.c);
					t.listen(other);
					other->take_child(t.c);
					t.link();
				},
				c_hears },
	};
	// One translated root serves all cases. The nodes below it have no transform of their own, so
	// c must end up with exactly the root's matrix.
	IRef<SceneNode> root = make_scene("root");
	root->set_local_matrix(translation(1, 2, 3));
	loop->set_scene_tree(root);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Subtree t;
		c.build(t);
		t.c->get_global_matrix(); // cached before it moves
		// Linking the subtree may already have sent matrix events; only what the joining causes is
		// compared.
		t.log.clear();
		root->add_child(t.a);
		EXPECT_EQ(t.log, c.expected);
		EXPECT_TRUE(t.c->is_inside_scene_tree());
		expect_near(t.c->get_global_matrix(), translation(1, 2, 3));
		root->take_child(t.a);
	}
	expect_no_reports();
}

// Nodes nobody listens to are still announced by a loop that has listeners.
TEST_F(NodeTest, EnteringIsAnnouncedWithoutNodeListeners) {
	IRef<SceneNode> root = make_scene("root");
	loop->set_scene_tree(root);
	IRef<Node> a = make_node("a");
	a->add_child(make_node("b"));
	SceneLog log;
	log.watch_loop(loop);
	root->add_child(a);
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "enter:b", "enter:a" }));
}

// The loop lets go of its tree without telling it; a node someone still
// holds outlives its parent and must not stay in a scene that is gone.
TEST_F(NodeTest, ChildOutlivingItsParentLeavesTheTree) {
	IRef<Node> kept = make_node("kept");
	{
		// When the block ends the test holds only kept; root, parent and the other child live on
		// through the loop and the tree.
		IRef<SceneNode> root = make_scene("root");
		IRef<Node> parent = make_node("parent");
		parent->add_child(kept);
		parent->add_child(make_node("dropped"));
		root->add_child(parent);
		loop->set_scene_tree(root);
	}
	kept->set_process_flags(Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_NORMAL);
	SceneLog log;
	log.watch(kept);
	log.watch_loop(loop);

	// Deleting the loop releases the tree from the top. The loop's listener would also see root,
	// parent or "dropped" being announced, so the two expected lines show that only kept goes
	// through leaving.
	memdelete(loop);
	// Cleared because loop belongs to the fixture and must not be used again after the delete.
	loop = nullptr;
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "kept:5", "exit:kept" })) << "only the survivor leaves";
	EXPECT_FALSE(kept->is_inside_scene_tree());
	EXPECT_TRUE(kept->get_parent().is_null());
	expect_no_reports();
}

TEST_F(NodeTest, WithoutALoopFlagsAndMovesTouchNoSignal) {
	memdelete(loop);
	loop = nullptr;
	IRef<Node> parent = make_node("parent");
	IRef<Node> child = make_node("child");
	// Flags are set first, so the child enters and leaves the tree with every callback requested
	// while there is no loop to turn to.
	child->set_process_flags(Node::CALLBACK_FLAG_ALL | Node::MODE_FLAG_ALL);
	parent->add_child(child);
	// Called directly, standing in for the loop that would otherwise bring the tree in. The state
	// has to reach the child as well.
	parent->set_inside_scene_tree(true);
	EXPECT_TRUE(child->is_inside_scene_tree());
	parent->take_child(child);
	expect_no_reports();
}

} // namespace
