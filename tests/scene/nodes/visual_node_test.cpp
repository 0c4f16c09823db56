/*
 * Follows a visual node's entry in the renderer's spatial index from creation to destruction. The
 * tests move, hide and reparent a node that counts its draws, then look at the box held by the
 * index or render and read the count. The box is in world space and collapses to zero whenever the
 * node is hidden or outside the tree. Further cases take away the index, its objects or the whole
 * renderer, and put them back before the next case or the end of the test.
 */
#include "scene/drawn_node_test_support.h"
#include "scene/nodes/visual_node.h"

namespace {

const char *const VISUAL_FILE = "scene/nodes/visual_node.cpp";

// The smallest concrete visual node: it counts its draws.
class CountingNode : public VisualNode {
public:
	int draws = 0;
	IOBJ_TYPE(CountingNode, VisualNode)
	void draw(const SpatialRenderData &p_data) override { draws++; }
};

// The box is given as corner and size: it runs from -1 to 1 on each axis. The index object already
// exists when this returns, before the node enters a tree.
IRef<CountingNode> make_counting(const char *p_name) {
	IRef<CountingNode> node = memnew(CountingNode);
	node->set_name(p_name);
	node->set_local_AABB(Rect3(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	return node;
}

using VisualNodeTest = DrawnNodeTest;

TEST_F(VisualNodeTest, BoxFollowsMatrixVisibilityAndTree) {
	IRef<Node> parent = make_node("parent");
	IRef<CountingNode> node = make_counting("node");
	parent->add_child(node);
	ListIndexer::Object *object = object_of(node);
	ASSERT_TRUE(object);
	expect_box(object->box, Vector3(), Vector3()); // outside the tree

	root->add_child(parent);
	expect_box(object->box, Vector3(-1, -1, -1), Vector3(2, 2, 2));
	parent->set_local_matrix(translation(100, 0, 0));
	// The corner moves from -1 to -1 + 100 = 99, and the size stays 2.
	expect_box(object->box, Vector3(99, -1, -1), Vector3(2, 2, 2));
	Matrix4 scale;
	scale.load_scale(2, 3, 4);
	node->set_local_matrix(scale);
	// The node's scale applies first, then the parent's move: x is -1 * 2 + 100 = 98, y is -3 and
	// z is -4, with the size 2 scaled to 4, 6 and 8.
	expect_box(object->box, Vector3(98, -3, -4), Vector3(4, 6, 8));

	node->set_visible(false);
	expect_box(object->box, Vector3(), Vector3());
	node->set("visible", true);
	EXPECT_TRUE(node->is_visible());
	expect_box(object->box, Vector3(98, -3, -4), Vector3(4, 6, 8));

	root->remove_child(parent);
	expect_box(object->box, Vector3(), Vector3());
	// Visibility alone doesn't bring the box back; being in the tree is the second condition.
	node->set_visible(true); // visible, but outside the tree
	expect_box(object->box, Vector3(), Vector3());
	expect_no_reports();
}

// The index draws every object, the way a real one draws an all-zero box
// whose origin is in view: a hidden node or one outside the tree must still
// not draw.
TEST_F(VisualNodeTest, HiddenOrOutsideTheTreeIsNeverDrawn) {
	IRef<CountingNode> node = make_counting("node");
	render_from();
	EXPECT_EQ(node->draws, 0) << "outside the tree";
	root->add_child(node);
	render_from();
	EXPECT_EQ(node->draws, 1);
	node->set_visible(false);
	render_from();
	EXPECT_EQ(node->draws, 1) << "hidden";
	node->set_visible(true);
	root->remove_child(node);
	render_from();
	EXPECT_EQ(node->draws, 1) << "taken out of the tree";
	expect_no_reports();
}

TEST_F(VisualNodeTest, WithoutAnObjectReportsOnceAndNeverDraws) {
	struct Case {
		const char *what;
		bool has_indexer, refuse_objects, has_renderer;
	};
	// Three ways for a node to end up without an index object: the index hands none out, the
	// renderer has no index, or there is no renderer.
	const Case cases[] = {
		{ "index refuses", true, true, true },
		{ "no index", false, false, true },
		{ "no renderer", true, false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		renderer->has_indexer = c.has_indexer;
		renderer->indexer.refuse_objects = c.refuse_objects;
		// The renderer goes before the node is made, because the node asks for its object on
		// creation.
		if (!c.has_renderer)
			memdelete(renderer);
		IRef<CountingNode> node = make_counting("node");
		root->add_child(node);
		// Entering the tree and both visibility changes would each touch the missing object; the
		// single report expected below shows that they stay quiet.
		node->set_visible(false);
		node->set_visible(true);
		expect_single_report(VISUAL_FILE, "Condition ' !so ' failed.");
		if (!c.has_renderer)
			renderer = memnew(IndexedRecordingRenderer);
		// Renders the index directly, so that even a replaced renderer gets the chance to draw the
		// node.
		renderer->indexer.render();
		EXPECT_EQ(node->draws, 0);
		root->remove_child(node);
		// Restores the defaults, so the next case differs only by its own row.
		renderer->has_indexer = true;
		renderer->indexer.refuse_objects = false;
	}
	expect_no_reports();
}

TEST_F(VisualNodeTest, DestructionHandsTheObjectBackOnlyToALiveIndex) {
	IRef<CountingNode> node = make_counting("node");
	ASSERT_EQ(indexer().objects.size(), 1u);
	node = IRef<CountingNode>();
	EXPECT_TRUE(indexer().objects.empty());

	// Once the renderer is gone its index and objects went with it.
	node = make_counting("node");
	// The node outlives the renderer here, so its destructor has to notice that there is no index
	// to hand the object to.
	memdelete(renderer);
	node = IRef<CountingNode>();
	renderer = memnew(IndexedRecordingRenderer);
	expect_no_reports();
}

// A draw that destroys a node drawn later in the same render: the index
// skips it and the destroyed node's object goes back without harm.
TEST_F(VisualNodeTest, DestroyedByAnEarlierDrawOfTheSameRender) {
	struct Remover : public VisualNode {
		IRef<SceneNode> tree;
		IOBJ_TYPE(Remover, VisualNode)
		void draw(const SpatialRenderData &p_data) override { tree->take_child("victim"); }
	};
	IRef<Remover> remover = memnew(Remover);
	remover->tree = root;
	root->add_child(remover);
	IRef<CountingNode> victim = make_counting("victim");
	root->add_child(victim);
	// Watches without keeping the node alive, so it turns null once the draw has taken the victim
	// from the tree.
	WeakRef<CountingNode> watch(victim);
	victim = IRef<CountingNode>(); // the tree holds the last reference
	render_from();
	EXPECT_TRUE(watch.is_null());
	// The one object left belongs to the remover.
	EXPECT_EQ(indexer().objects.size(), 1u);
	// The remover refers to the root, which holds the remover as a child; clearing this breaks the
	// cycle so both can be freed.
	remover->tree = IRef<SceneNode>();
	expect_no_reports();
}

TEST_F(VisualNodeTest, PropertiesAndHints) {
	IRef<CountingNode> node = make_counting("node");
	List<IAPI::PropertyInfo> list;
	node->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<IAPI::PropertyInfo>::Iterator *e = list.begin(); e; e = e->next())
		names.push_back(str(e->get().path));
	ASSERT_GE(names.size(), 2u);
	// Inherited properties come first, so only the last two names are compared.
	EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()), (std::vector<std::string>{ "visible", "extra_material" }));
	IAPI::PropertyHint hint = node->get_property_hint("extra_material");
	EXPECT_EQ(hint.type, IAPI::PropertyHint::HINT_IOBJ_TYPE);
	EXPECT_EQ(str(hint.hint), "Material");

	IRef<Material> material = renderer->create_material();
	node->set("extra_material", IObjRef(material));
	EXPECT_EQ(node->get_extra_material().ptr(), material.ptr());
	EXPECT_EQ(node->get("extra_material").get_IOBJ().ptr(), material.ptr());
	EXPECT_EQ(node->get("visible").get_type(), Variant::BOOL);
	expect_no_reports();
}

} // namespace
