#include "engine_test.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "types/math/octree.h"

namespace {

struct Payload {
	int id = 0;
};

typedef Octree<Payload, 128> Tree;

// Whether every node below p_node counts the ancestors that list elements.
::testing::AssertionResult listed_above_counts_hold(const Tree::Node *p_node) {
	if (!p_node)
		return ::testing::AssertionSuccess();
	int expected = 0;
	for (const Tree::Node *above = p_node->parent; above; above = above->parent)
		expected += above->elements.empty() ? 0 : 1;
	if (p_node->listed_above != expected)
		return ::testing::AssertionFailure() << "a node counts " << p_node->listed_above << " listing ancestors, not " << expected;
	for (const Tree::Node *child : p_node->children) {
		::testing::AssertionResult below = listed_above_counts_hold(child);
		if (!below)
			return below;
	}
	return ::testing::AssertionSuccess();
}

// Whether the nodes and elements agree: every slot copies its element's box
// and is that element's only slot in the node, every owner of an element
// lists it, no node stands without an element in it or below it, and each
// node counts its children.
::testing::AssertionResult nodes_and_owners_agree(const Tree::Node *p_node) {
	bool holds_any = !p_node->elements.empty();
	int children = 0;
	for (const Tree::Node *child : p_node->children)
		children += child != nullptr;
	if (p_node->child_count != children)
		return ::testing::AssertionFailure() << "a node counts " << p_node->child_count << " children, not " << children;
	for (const Tree::Slot &slot : p_node->elements) {
		int slots = 0, owners = 0;
		for (const Tree::Slot &other : p_node->elements)
			slots += other.element == slot.element;
		for (const Tree::Node *owner : slot.element->owners)
			owners += owner == p_node;
		if (slots != 1 || owners != 1)
			return ::testing::AssertionFailure() << "an element has " << slots << " slots in a node listed " << owners << " times among its owners";
		if (!(slot.aabb == slot.element->filed) || !slot.element->filed.contains(slot.element->aabb))
			return ::testing::AssertionFailure() << "a slot's box is not its element's filed box, or that does not hold the element's box";
	}
	for (const Tree::Node *child : p_node->children) {
		if (!child)
			continue;
		holds_any = true;
		::testing::AssertionResult below = nodes_and_owners_agree(child);
		if (!below)
			return below;
	}
	if (!holds_any)
		return ::testing::AssertionFailure() << "an empty node stands";
	return ::testing::AssertionSuccess();
}

// Whether a tree element's block still describes its owners: a move that
// keeps the owners trusts the block instead of reading them.
::testing::AssertionResult block_describes_owners(const Tree::Element *e) {
	if (e->owners.empty() || e->aabb.get_longest_axis_size() > Tree::HUGE_SIZE)
		return ::testing::AssertionSuccess(); // unstored, or in the huge list
	const Tree::Block &block = e->block;
	for (const Tree::Node *node : e->owners) {
		Vector3 end = node->aabb.get_end();
		bool inside = block.pos.x <= node->aabb.pos.x && block.pos.y <= node->aabb.pos.y && block.pos.z <= node->aabb.pos.z &&
				end.x <= block.end.x && end.y <= block.end.y && end.z <= block.end.z;
		bool within_bounds = node->aabb.pos.x <= block.last_pos.x && node->aabb.pos.y <= block.last_pos.y && node->aabb.pos.z <= block.last_pos.z &&
				end.x >= block.first_end.x && end.y >= block.first_end.y && end.z >= block.first_end.z;
		if (!inside || !within_bounds || node->aabb.get_longest_axis_size() != block.size)
			return ::testing::AssertionFailure() << "element " << e->data.id << " has a node its block does not describe";
	}
	return ::testing::AssertionSuccess();
}

// The order a neighbour search from e must answer in when it reads no node
// below e's own: the lists above e's nodes (walking up from each node that
// has any, each ancestor once), the huge list's elements, then each node's
// slots, in filing order, each element once, where it first appears. False
// where the search walks down, or starts from the root (an element
// unstored or huge).
bool search_order(const Tree::Element *e, const Rect3 &p_box, const std::vector<Tree::Element *> &p_all, std::vector<int> &r_ids) {
	if (e->owners.empty() || e->aabb.get_longest_axis_size() > Tree::HUGE_SIZE)
		return false;
	for (const Tree::Node *node : e->owners)
		for (const Tree::Node *child : node->children)
			if (child)
				return false;
	std::vector<const Tree::Node *> walk;
	for (const Tree::Node *node : e->owners) {
		if (!node->listed_above)
			continue;
		for (const Tree::Node *above = node->parent; above && std::find(walk.begin(), walk.end(), above) == walk.end(); above = above->parent)
			walk.push_back(above);
	}
	for (const Tree::Element *other : p_all)
		if (!other->owners.empty() && other->aabb.get_longest_axis_size() > Tree::HUGE_SIZE) {
			walk.push_back(other->owners[0]); // the huge list
			break;
		}
	for (const Tree::Node *node : e->owners)
		walk.push_back(node);
	r_ids.clear();
	std::vector<const Tree::Element *> seen;
	for (const Tree::Node *node : walk)
		for (const Tree::Slot &slot : node->elements) {
			if (std::find(seen.begin(), seen.end(), slot.element) != seen.end() || !slot.aabb.intersects(p_box))
				continue;
			seen.push_back(slot.element);
			if (slot.element->aabb.intersects(p_box))
				r_ids.push_back(slot.element->data.id);
		}
	return true;
}

class OctreeTest : public EngineTest {
protected:
	Tree tree;
	std::vector<Tree::Element *> made;
	Tree::Element *results[128];

	void TearDown() override {
		for (Tree::Element *e : made)
			tree.erase(e);
		EngineTest::TearDown();
	}

	Tree::Element *add(const Rect3 &p_box, int p_id = 0) {
		Tree::Element *e = tree.create_element(p_box);
		e->data.id = p_id;
		made.push_back(e);
		return e;
	}

	int count_in(const Rect3 &p_box) { return tree.cull_aabb(p_box, results); }
};

TEST_F(OctreeTest, RootGrowsAroundTheOriginKeepingOldRootsAsCorners) {
	add(Rect3(Vector3(0.2, 0.2, 0.2), Vector3(0.5, 0.5, 0.5)));
	ASSERT_TRUE(tree.get_root());
	EXPECT_EQ(tree.get_root()->aabb, Rect3(Vector3(), Vector3(1, 1, 1)));
	const Tree::Node *first_root = tree.get_root();
	add(Rect3(Vector3(10, 0.2, 0.2), Vector3(0.5, 0.5, 0.5)));
	const struct {
		real_t from, to;
		int old_root_child;
	} growth[] = { { -1, 1, 7 }, { -1, 3, 0 }, { -5, 3, 7 }, { -5, 11, 0 } };
	// Walk down from the final root to the first one.
	const Tree::Node *node = tree.get_root();
	for (int level = 3; level >= 0; level--) {
		const auto &g = growth[level];
		EXPECT_EQ(node->aabb, Rect3(Vector3(g.from, g.from, g.from), Vector3(g.to - g.from, g.to - g.from, g.to - g.from))) << level;
		node = node->children[g.old_root_child];
		ASSERT_TRUE(node) << level;
	}
	EXPECT_EQ(node, first_root);
	EXPECT_EQ(node->parent->children[7], node);
}

TEST_F(OctreeTest, FlatAndNonFiniteBoxesAreNeverStored) {
	const Rect3 never[] = {
		Rect3(Vector3(), Vector3(1, 0, 1)),
		Rect3(Vector3(), Vector3(1, -1, 1)),
		Rect3(Vector3(INFINITY, 0, 0), Vector3(1, 1, 1)),
		Rect3(Vector3(), Vector3(NAN, 1, 1)),
		Rect3(Vector3(), Vector3(1, INFINITY, 1)),
	};
	for (const Rect3 &box : never)
		add(box);
	EXPECT_FALSE(tree.get_root());
	EXPECT_EQ(count_in(Rect3(Vector3(-100, -100, -100), Vector3(200, 200, 200))), 0);
	add(Rect3(Vector3(), Vector3(1, 1, 1)));
	EXPECT_EQ(count_in(Rect3(Vector3(-100, -100, -100), Vector3(200, 200, 200))), 1);
	EXPECT_EQ(tree.cull_segment(Vector3(-5, 0.5, 0.5), Vector3(5, 0.5, 0.5), results), 1);
	DVector<Plane> none;
	EXPECT_EQ(tree.cull_convex(none, results), 1);
}

TEST_F(OctreeTest, ElementOnAChildBoundaryIsFoundOnce) {
	add(Rect3(Vector3(-4, -4, -4), Vector3(8, 8, 8))); // a large root
	Tree::Element *small = add(Rect3(Vector3(-0.5, 1, 1), Vector3(1, 0.5, 0.5)), 7);
	EXPECT_GT(small->owners.size(), 1); // it sits on both sides of x = 0
	EXPECT_EQ(count_in(Rect3(Vector3(-1, 0.9, 0.9), Vector3(2, 1, 1))), 2);
	int sevens = 0;
	for (int i = 0; i < 2; i++)
		sevens += results[i]->data.id == 7;
	EXPECT_EQ(sevens, 1);
}

// Cells split at 0 on every axis: a vertical segment at z = 0 runs along
// the faces of the cells on both sides, and still finds what they hold.
TEST_F(OctreeTest, ASegmentAlongASplitPlaneFindsTheCellsBesideIt) {
	add(Rect3(Vector3(4, -1, -1), Vector3(2, 2, 2)), 1);
	add(Rect3(Vector3(-8, -8, -8), Vector3(1, 1, 1)), 2); // the root now spans both sides of 0
	const struct {
		Vector3 from, to;
		int found;
	} segments[] = {
		{ Vector3(5, 10, 0), Vector3(5, -10, 0), 1 },
		{ Vector3(5, 0, 10), Vector3(5, 0, -10), 1 },
		{ Vector3(0, 0, 10), Vector3(0, 0, -10), 0 },
		{ Vector3(5, 10, 3), Vector3(5, -10, 3), 0 },
	};
	for (const auto &s : segments) {
		int count = tree.cull_segment(s.from, s.to, results);
		int ones = 0;
		for (int i = 0; i < count; i++)
			ones += results[i]->data.id == 1;
		EXPECT_EQ(ones, s.found) << s.from.x << "," << s.from.y << "," << s.from.z;
	}
}

TEST_F(OctreeTest, QueriesStopAtTheirCapacity) {
	for (int i = 0; i < 129; i++)
		add(Rect3(Vector3(i * 0.01f, 0, 0), Vector3(0.5, 0.5, 0.5)));
	EXPECT_EQ(count_in(Rect3(Vector3(0, 0, 0), Vector3(3, 1, 1))), 128);
	EXPECT_EQ(tree.cull_aabb(Rect3(Vector3(0, 0, 0), Vector3(3, 1, 1)), results, 5), 5);
}

TEST_F(OctreeTest, MovingKeepsOneCopyAndTheLastRemovalFreesEveryNode) {
	Tree::Element *e = add(Rect3(Vector3(0.2, 0.2, 0.2), Vector3(0.1, 0.1, 0.1)));
	tree.move(e, Rect3(Vector3(20, 20, 20), Vector3(0.1, 0.1, 0.1)));
	EXPECT_EQ(count_in(Rect3(Vector3(0, 0, 0), Vector3(1, 1, 1))), 0);
	EXPECT_EQ(count_in(Rect3(Vector3(19, 19, 19), Vector3(2, 2, 2))), 1);
	tree.move(e, Rect3()); // hidden: out of the tree
	EXPECT_FALSE(tree.get_root());
	tree.move(e, Rect3(Vector3(1, 1, 1), Vector3(1, 1, 1)));
	Tree::Element *other = add(Rect3(Vector3(-3, 0, 0), Vector3(0.3, 0.3, 0.3)));
	tree.erase(other);
	made.pop_back();
	tree.remove(e);
	EXPECT_FALSE(tree.get_root());
	EXPECT_TRUE(e->owners.empty());
}

// An unbounded floor would stretch the tree to dozens of levels above the
// small boxes; it stays out of the tree and every query still finds it,
// first, as the root's own elements come first. Moving it into the tree
// and back keeps one copy, and the tree empties under it.
TEST_F(OctreeTest, HugeBoxesStayOutOfTheTreeYetEveryQueryFindsThem) {
	Tree::Element *floor = add(Rect3(Vector3(-1e10, -1e10, -1e10), Vector3(2e10, 1e10, 2e10)), -1);
	Tree::Element *small = add(Rect3(Vector3(0.2, -0.2, 0.2), Vector3(0.5, 0.5, 0.5)), 1);
	add(Rect3(Vector3(3, 3, 3), Vector3(0.5, 0.5, 0.5)), 2); // away from the floor
	ASSERT_TRUE(tree.get_root());
	EXPECT_LE(tree.get_root()->aabb.get_longest_axis_size(), 16);

	auto ids = [&](int p_count) {
		std::vector<int> found;
		for (int i = 0; i < p_count; i++)
			found.push_back(results[i]->data.id);
		return found;
	};
	const std::vector<int> floor_then_small = { -1, 1 };
	EXPECT_EQ(ids(tree.cull_aabb(small->aabb, results)), floor_then_small);
	EXPECT_EQ(ids(tree.cull_aabb_near(small, small->aabb, results)), floor_then_small);
	EXPECT_EQ(ids(tree.cull_segment(Vector3(0.4, 5, 0.4), Vector3(0.4, -5, 0.4), results)), floor_then_small);
	DVector<Plane> everything;
	EXPECT_EQ(ids(tree.cull_convex(everything, results)), std::vector<int>({ -1, 1, 2 }));
	EXPECT_EQ(ids(tree.cull_aabb(small->aabb, results, 1)), std::vector<int>({ -1 }));
	// A search from the huge element itself has no nodes to start from.
	EXPECT_EQ(ids(tree.cull_aabb_near(floor, Rect3(Vector3(0, -1, 0), Vector3(1, 1, 1)), results)), floor_then_small);

	tree.move(floor, Rect3(Vector3(-2, -1, -2), Vector3(4, 1, 4)));
	EXPECT_EQ(ids(tree.cull_aabb(small->aabb, results)).size(), 2u);
	tree.move(floor, Rect3(Vector3(-1e9, -1e9, -1e9), Vector3(2e9, 1e9, 2e9)));
	EXPECT_EQ(ids(tree.cull_aabb(small->aabb, results)), floor_then_small);
	EXPECT_EQ(floor->owners.size(), 1);

	tree.erase(small);
	tree.erase(made[2]);
	made.resize(1);
	EXPECT_FALSE(tree.get_root());
	EXPECT_EQ(ids(tree.cull_aabb(Rect3(Vector3(0, 0.5, 0), Vector3(1, 1, 1)), results)), std::vector<int>({}));
	EXPECT_EQ(ids(tree.cull_aabb(Rect3(Vector3(0, -1, 0), Vector3(1, 1, 1)), results)), std::vector<int>({ -1 }));
}

// Bodies jitter in place, drift across node boundaries and sometimes jump,
// among boxes of mixed sizes (a large floor included, so nodes above them
// hold elements): after every move, each body's neighbour search from its
// own nodes finds exactly the boxes touching it, as a brute-force scan does.
TEST_F(OctreeTest, NeighbourSearchesFromAnElementsNodesFindWhatAScanFinds) {
	std::mt19937 random(7);
	std::uniform_real_distribution<float> place(-20, 20), size(0.2, 4), jitter(-0.05, 0.05);
	add(Rect3(Vector3(-100, -0.5, -100), Vector3(200, 0.5, 200)), -1);
	for (int i = 0; i < 60; i++)
		add(Rect3(Vector3(place(random), place(random), place(random)), Vector3(size(random), size(random), size(random))), i);
	// A flight moves each element on along a heading of its own, as bodies
	// in flight do, and turns back halfway.
	std::vector<Vector3> headings;
	for (size_t i = 0; i < made.size(); i++)
		headings.push_back(Vector3(jitter(random), jitter(random), jitter(random)) * 4);
	struct Motion {
		float scale;
		bool jump;
		bool flight;
	};
	const Motion motions[] = { { 1, false, false }, { 20, false, false }, { 0, true, false }, { 1, false, true } };
	for (const Motion &motion : motions) {
		for (int round = 0; round < 20; round++) {
			for (size_t i = 1; i < made.size(); i++) {
				Rect3 box = made[i]->aabb;
				if (motion.jump)
					box.pos = Vector3(place(random), place(random), place(random));
				else if (motion.flight)
					box.pos += headings[i] * (round < 10 ? 1 : -1);
				else
					box.pos += Vector3(jitter(random), jitter(random), jitter(random)) * motion.scale;
				tree.move(made[i], box);
			}
			ASSERT_TRUE(listed_above_counts_hold(tree.get_root())) << "motion scale " << motion.scale;
			for (size_t i = 1; i < made.size(); i++) {
				std::vector<int> near, scanned;
				int count = tree.cull_aabb_near(made[i], made[i]->aabb, results);
				for (int r = 0; r < count; r++)
					near.push_back(results[r]->data.id);
				for (Tree::Element *e : made)
					if (e->aabb.intersects(made[i]->aabb))
						scanned.push_back(e->data.id);
				std::sort(near.begin(), near.end());
				std::sort(scanned.begin(), scanned.end());
				ASSERT_EQ(near, scanned) << "element " << i << " after motion scale " << motion.scale << (motion.flight ? " in flight" : "");
			}
		}
	}
}

// A search from an element with nothing listed above its nodes skips the
// walk up; a larger box listed above later must still be found, and not
// once it left.
TEST_F(OctreeTest, NeighbourSearchesSeeBoxesListedAboveAfterSkippingTheWalkUp) {
	Tree::Element *small = add(Rect3(Vector3(0.1, 0.1, 0.1), Vector3(0.5, 0.5, 0.5)), 1);
	add(Rect3(Vector3(30, 0.1, 0.1), Vector3(0.5, 0.5, 0.5)), 2); // a deep tree
	auto near_ids = [&]() {
		std::vector<int> found;
		int count = tree.cull_aabb_near(small, small->aabb, results);
		for (int i = 0; i < count; i++)
			found.push_back(results[i]->data.id);
		std::sort(found.begin(), found.end());
		return found;
	};
	auto is_above_small = [&](const Tree::Element *p_element) {
		for (const Tree::Node *owner : p_element->owners)
			for (const Tree::Node *n = small->owners[0]->parent; n; n = n->parent)
				if (n == owner)
					return true;
		return false;
	};
	const std::vector<int> alone = { 1 }, with_big = { 1, 3 };
	for (int round = 0; round < 3; round++) {
		EXPECT_EQ(near_ids(), alone) << round; // the walk up skipped
		tree.move(small, Rect3(small->aabb.pos + Vector3(0.01, 0, 0), small->aabb.size)); // stays in its nodes
		EXPECT_EQ(near_ids(), alone) << round;
		Tree::Element *big = add(Rect3(Vector3(-1, -1, -1), Vector3(4, 4, 4)), 3);
		ASSERT_TRUE(is_above_small(big)) << round;
		EXPECT_EQ(near_ids(), with_big) << round;
		EXPECT_TRUE(listed_above_counts_hold(tree.get_root())) << round;
		tree.erase(big);
		made.pop_back();
	}
	EXPECT_EQ(near_ids(), alone);
}

// A search from an element whose nodes have no children answers from what
// it found around itself before, with or without a large box listed above
// its nodes (a level's, above resting bodies). Each edit near it, or above
// it, must show in the next search: the cache may never answer what a walk
// would not.
TEST_F(OctreeTest, NeighbourCachesFollowEveryEditNearThem) {
	static const Vector3 unit(0.5f, 0.5f, 0.5f);
	const int ABOVE = 4; // the large box's place in `placed`, when filed
	const struct {
		const char *name;
		bool needs_box_above;
		std::function<void(std::vector<Tree::Element *> &)> edit;
	} cases[] = {
		{ "a neighbour moves into touch within its margin", false, [this](std::vector<Tree::Element *> &p) { tree.move(p[1], Rect3(Vector3(0.595f, 0.1f, 0.1f), unit)); } },
		{ "a neighbour moves into touch past its margin", false, [this](std::vector<Tree::Element *> &p) { tree.move(p[1], Rect3(Vector3(0.3f, 0.1f, 0.1f), unit)); } },
		{ "a neighbour moves out of touch", false, [this](std::vector<Tree::Element *> &p) { tree.move(p[2], Rect3(Vector3(3.1f, 0.1f, 0.1f), unit)); } },
		{ "a new box is filed touching it", false, [this](std::vector<Tree::Element *> &p) { add(Rect3(Vector3(0.1f, 0.5f, 0.1f), unit), 7); } },
		{ "a touching neighbour is erased", false, [this](std::vector<Tree::Element *> &p) {
			 tree.erase(p[2]);
			 made.erase(std::find(made.begin(), made.end(), p[2]));
		 } },
		{ "a large box is listed above its nodes", false, [this](std::vector<Tree::Element *> &p) { add(Rect3(Vector3(-1, -1, -1), Vector3(4, 4, 4)), 8); } },
		{ "a small box is filed below its nodes", false, [this](std::vector<Tree::Element *> &p) { add(Rect3(Vector3(0.2f, 0.2f, 0.2f), Vector3(0.05f, 0.05f, 0.05f)), 9); } },
		{ "a huge floor is filed under it", false, [this](std::vector<Tree::Element *> &p) { add(Rect3(Vector3(-2e6, -1, -2e6), Vector3(4e6, 1.2f, 4e6)), 10); } },
		{ "it moves itself into its neighbour", false, [this](std::vector<Tree::Element *> &p) { tree.move(p[0], Rect3(Vector3(0.6f, 0.1f, 0.1f), unit)); } },
		{ "it is taken out and filed again", false, [this](std::vector<Tree::Element *> &p) {
			 tree.remove(p[0]);
			 p[0]->aabb = Rect3(Vector3(0.3f, 0.1f, 0.1f), unit);
			 tree.insert(p[0]);
		 } },
		{ "the box above moves off it", true, [this](std::vector<Tree::Element *> &p) { tree.move(p[ABOVE], Rect3(Vector3(0.65f, -1, -1), Vector3(4, 4, 4))); } },
		{ "the box above shrinks off it", true, [this](std::vector<Tree::Element *> &p) { tree.move(p[ABOVE], Rect3(Vector3(0.65f, -1, -1), Vector3(1, 1, 1))); } },
		{ "the box above is erased", true, [this](std::vector<Tree::Element *> &p) {
			 tree.erase(p[ABOVE]);
			 made.erase(std::find(made.begin(), made.end(), p[ABOVE]));
		 } },
	};
	for (bool box_above : { false, true })
		for (const auto &c : cases) {
			if (c.needs_box_above && !box_above)
				continue;
			std::string name = std::string(c.name) + (box_above ? ", under a box listed above" : "");
			std::vector<Tree::Element *> placed = {
				add(Rect3(Vector3(0.1f, 0.1f, 0.1f), unit), 1),
				add(Rect3(Vector3(0.62f, 0.1f, 0.1f), unit), 2), // apart by less than its margin
				add(Rect3(Vector3(-0.3f, 0.1f, 0.1f), unit), 3), // touching
				add(Rect3(Vector3(5.1f, 0.1f, 0.1f), unit), 4), // far: a deeper tree
			};
			std::vector<int> start = { 1, 3 };
			if (box_above) {
				placed.push_back(add(Rect3(Vector3(-1, -1, -1), Vector3(4, 4, 4)), 5));
				start = { 1, 3, 5 };
				ASSERT_GT(placed[0]->owners[0]->listed_above, 0) << name;
			}
			auto near_ids = [&]() {
				std::vector<int> found;
				int count = tree.cull_aabb_near(placed[0], placed[0]->aabb, results);
				for (int i = 0; i < count; i++)
					found.push_back(results[i]->data.id);
				std::sort(found.begin(), found.end());
				return found;
			};
			auto scanned_ids = [&]() {
				std::vector<int> found;
				for (Tree::Element *e : made)
					if (e->aabb.intersects(placed[0]->aabb))
						found.push_back(e->data.id);
				std::sort(found.begin(), found.end());
				return found;
			};
			ASSERT_EQ(near_ids(), start) << name;
			ASSERT_EQ(near_ids(), start) << name << ": from the cache";
			c.edit(placed);
			EXPECT_EQ(near_ids(), scanned_ids()) << name;
			EXPECT_NE(scanned_ids(), start) << name << ": an edit that changes nothing tests nothing";
			for (Tree::Element *e : made)
				tree.erase(e);
			made.clear();
		}
}

// Removing an element from a node keeps the others in the order they were
// filed: the broad phase makes pairs, and the indexer draws, in query order.
TEST_F(OctreeTest, QueriesAnswerInFilingOrderAfterRemovals) {
	for (int id = 1; id <= 6; id++)
		add(Rect3(Vector3(0.1f * id, 0.1f, 0.1f), Vector3(0.5, 0.5, 0.5)), id);
	tree.erase(made[1]);
	tree.erase(made[3]);
	made.erase(made.begin() + 3);
	made.erase(made.begin() + 1);
	tree.move(made[0], Rect3(Vector3(0.15f, 0.1f, 0.1f), Vector3(0.5, 0.5, 0.5))); // stays in its nodes
	std::vector<int> found;
	int count = count_in(Rect3(Vector3(0, 0, 0), Vector3(2, 1, 1)));
	for (int i = 0; i < count; i++)
		found.push_back(results[i]->data.id);
	EXPECT_EQ(found, std::vector<int>({ 1, 3, 5, 6 }));
}

// A box moved by less than its slots' margin leaves its slots as they were:
// queries near its old place, inside the margin, must still answer from
// the box itself, both from the root and from a neighbour's nodes.
TEST_F(OctreeTest, ABoxMovedWithinItsMarginIsFoundOnlyWhereItIsNow) {
	Tree::Element *mover = add(Rect3(Vector3(0.2f, 0.2f, 0.2f), Vector3(0.5, 0.5, 0.5)), 1);
	Tree::Element *neighbour = add(Rect3(Vector3(0.65f, 0.2f, 0.2f), Vector3(0.5, 0.5, 0.5)), 2);
	tree.move(mover, Rect3(Vector3(0.19f, 0.2f, 0.2f), Vector3(0.5, 0.5, 0.5)));
	const Rect3 beside_old_end(Vector3(0.695f, 0.3f, 0.3f), Vector3(0.004f, 0.1f, 0.1f));
	ASSERT_EQ(count_in(beside_old_end), 1);
	EXPECT_EQ(results[0], neighbour);
	ASSERT_EQ(tree.cull_aabb_near(neighbour, beside_old_end, results), 1);
	EXPECT_EQ(results[0], neighbour);
	ASSERT_EQ(tree.cull_segment(Vector3(0.695f, 0.3f, -1), Vector3(0.695f, 0.3f, 2), results), 1);
	EXPECT_EQ(results[0], neighbour);
	const Rect3 at_new_start(Vector3(0.185f, 0.2f, 0.2f), Vector3(0.006f, 0.1f, 0.1f));
	ASSERT_EQ(count_in(at_new_start), 1);
	EXPECT_EQ(results[0], mover);
}

// Elements of mixed sizes (huge, flat and non-finite ones among them) are
// filed, jittered in place, drifted, thrown across the world, hidden,
// removed and filed again in random order. After each round every kind of
// query finds each element it should exactly once, as a scan of all boxes
// with the same test finds them, and the nodes agree with the elements.
TEST_F(OctreeTest, RandomEditsKeepEveryQueryEqualToAScan) {
	std::mt19937 random(11);
	std::uniform_real_distribution<float> place(-30, 30), size(0.05f, 6), unit(0, 1), jitter(-0.05f, 0.05f), signed_unit(-1, 1);
	auto random_box = [&]() {
		float kind = unit(random);
		if (kind < 0.03f)
			return Rect3(Vector3(-2e6, place(random), -2e6), Vector3(4e6, 1, 4e6)); // huge
		if (kind < 0.06f)
			return Rect3(Vector3(place(random), 0, place(random)), Vector3(1, 0, 1)); // flat: never stored
		if (kind < 0.07f)
			return Rect3(Vector3(NAN, 0, 0), Vector3(1, 1, 1));
		return Rect3(Vector3(place(random), place(random), place(random)), Vector3(size(random), size(random), size(random)));
	};
	auto stored = [](const Rect3 &p_box) {
		for (real_t v : { p_box.pos.x, p_box.pos.y, p_box.pos.z, p_box.size.x, p_box.size.y, p_box.size.z })
			if (!std::isfinite(v))
				return false;
		return !p_box.is_empty_area();
	};
	auto segment_meets = [](const Vector3 &p_from, const Vector3 &p_to, Rect3 p_box) {
		p_box.grow_by(2 * CMP_EPSILON + p_box.get_longest_axis_size() * CMP_EPSILON);
		Vector3 clip, normal;
		return p_box.intersect_segment(p_from, p_to, clip, normal);
	};
	// Compares one query's answer with a scan of the live elements.
	auto same_as_scan = [&](int p_count, const std::function<bool(const Rect3 &)> &p_test) {
		std::vector<int> found, scanned;
		for (int i = 0; i < p_count; i++)
			found.push_back(results[i]->data.id);
		for (Tree::Element *e : made)
			if (stored(e->aabb) && p_test(e->aabb))
				scanned.push_back(e->data.id);
		std::sort(found.begin(), found.end());
		std::sort(scanned.begin(), scanned.end());
		EXPECT_LT(scanned.size(), 128u); // a query never fills its results here
		return found == scanned;
	};

	int next_id = 0;
	for (int round = 0; round < 60; round++) {
		for (int edit = 0; edit < 40; edit++) {
			float what = unit(random);
			if (made.size() < 20 || (what < 0.15f && made.size() < 110)) {
				add(random_box(), next_id++);
				continue;
			}
			size_t pick = size_t(unit(random) * made.size()) % made.size();
			Tree::Element *e = made[pick];
			if (what < 0.25f) {
				tree.erase(e);
				made.erase(made.begin() + pick);
			} else if (what < 0.3f) {
				tree.remove(e); // taken out and filed again, as a hidden object shown
				e->aabb = random_box();
				tree.insert(e);
			} else if (what < 0.7f)
				tree.move(e, Rect3(e->aabb.pos + Vector3(jitter(random), jitter(random), jitter(random)), e->aabb.size));
			else if (what < 0.9f)
				tree.move(e, Rect3(e->aabb.pos + Vector3(jitter(random), jitter(random), jitter(random)) * 40, e->aabb.size));
			else
				tree.move(e, random_box());
		}
		if (tree.get_root()) {
			ASSERT_TRUE(nodes_and_owners_agree(tree.get_root())) << "round " << round;
			ASSERT_TRUE(listed_above_counts_hold(tree.get_root())) << "round " << round;
		}
		for (Tree::Element *e : made)
			ASSERT_TRUE(block_describes_owners(e)) << "round " << round;
		for (int q = 0; q < 10; q++) {
			Rect3 box(Vector3(place(random), place(random), place(random)), Vector3(size(random), size(random), size(random)) * 3);
			auto touches = [&box](const Rect3 &p_aabb) { return p_aabb.intersects(box); };
			ASSERT_TRUE(same_as_scan(tree.cull_aabb(box, results), touches)) << "box, round " << round;

			Vector3 from(place(random), place(random), place(random)), to(place(random), place(random), place(random));
			ASSERT_TRUE(same_as_scan(tree.cull_segment(from, to, results), [&](const Rect3 &p_aabb) { return segment_meets(from, to, p_aabb); })) << "segment, round " << round;

			DVector<Plane> planes;
			for (int p = 0; p < 4; p++) {
				Vector3 normal = Vector3(signed_unit(random), signed_unit(random), signed_unit(random)).get_normalized();
				planes.push_back(Plane(normal, normal.dot(Vector3(place(random), place(random), place(random)) * 0.5f)));
			}
			DVectorReadLock<Plane> read(planes);
			const Plane *plane_ptr = read.ptr();
			ASSERT_TRUE(same_as_scan(tree.cull_convex(planes, results), [&](const Rect3 &p_aabb) { return p_aabb.intersects_convex_poly(plane_ptr, 4); })) << "convex, round " << round;
		}
		for (Tree::Element *e : made) {
			Rect3 inside(e->aabb.pos + e->aabb.size * 0.25f, e->aabb.size * 0.5f);
			for (const Rect3 &box : { e->aabb, inside }) {
				auto touches = [&box](const Rect3 &p_aabb) { return p_aabb.intersects(box); };
				// Searched twice: the second answers from the neighbour
				// cache wherever the first could fill it.
				for (int pass = 0; pass < 2; pass++) {
					int count = tree.cull_aabb_near(e, box, results);
					std::vector<int> found, expected;
					for (int i = 0; i < count; i++)
						found.push_back(results[i]->data.id);
					ASSERT_TRUE(same_as_scan(count, touches)) << "near element " << e->data.id << ", round " << round << ", pass " << pass;
					if (search_order(e, box, made, expected)) {
						ASSERT_EQ(found, expected) << "near element " << e->data.id << ", round " << round << ", pass " << pass;
					}
				}
			}
		}
	}
}

} // namespace
