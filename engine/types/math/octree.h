#ifndef OCTREE_H
#define OCTREE_H

// The loose, multi-node octree: the engine's spatial index of boxes.

#include <cmath>

#include "os/memory.h"
#include "types/dvector_lock.h"
#include "types/math/inline_array.h"
#include "types/math/plane.h"
#include "types/math/rect3.h"

// Stores elements with a box in a tree of cubic nodes and answers which
// elements might touch a box, a segment or a convex region. A node keeps
// the elements that are large compared with it; a smaller element goes down
// into every child its box touches, so one element may sit in several
// nodes. The tree grows upward on demand: no world bounds are configured.
// Boxes wider than HUGE_SIZE (an infinite floor's) stay out of the tree, in
// one list that every query tests: filed in the tree they would stretch it
// to dozens of levels that every small element walks through.
//
// Invariants:
// - root is null exactly when no element is stored in the tree; every
//   node but the root has a parent whose children[] points at it.
// - huge is a node outside the tree (no parent, no children) listing the
//   elements wider than HUGE_SIZE; they own it as they would a tree node.
// - A stored element lists each node holding it once in its owners, and
//   each such node has one slot for it, carrying the element's filed box:
//   its box loosened by a margin (exactly its box in the huge list), so
//   that a body jittering in place rewrites no slot. The filed box always
//   holds the box. An element with a degenerate or non-finite box is
//   stored nowhere (no owners) and never found.
// - A stored element's block describes its owners as they were when it
//   was filed; the owners of a tree element are all the nodes of one size
//   that its box touches.
// - A node's slots keep the order the elements were filed in, so queries
//   answer in the same order whatever was removed in between.
// - A node exists only while it, or a node below it, holds an element.
// - The octree owns its nodes; elements belong to whoever created them
//   (create_element) and are freed by erase() or by that owner after
//   remove(). Destroying the octree frees the nodes only.
// - Each query increments query_pass and stamps every element whose filed
//   box passes its test, so an element in several nodes is tested once;
//   the element's own box then decides. A query sweeps each node's slots
//   in one contiguous run and reaches only the elements near its region.
// - A node's listed_above counts its ancestors whose lists are not empty.
// - A node's child_count counts its children[] that are not null.
// - A node's version grows with every change a neighbour search from it
//   could see: a slot listed, unlisted or given a new box, a child made, a
//   list above it starting or ending. An element's neighbour cache lists,
//   in search order, the elements whose filed boxes touch its own, read
//   when the versions of its nodes, of their ancestors and of the huge
//   list summed to the cache's key; its nodes are the same while the cache
//   is valid (filing an element again drops it), and so are their
//   ancestors but for empty roots grown above, which add nothing.
template <class T, int MAX_RESULTS>
class Octree {
public:
	struct Node;
	struct Element;

	// One element filed in a node. An element spans 2 nodes of its size
	// class on each axis at most (3 where it ends on a boundary), so its
	// owners nearly always fit inline.
	struct Slot {
		Rect3 aabb; // the element's filed box, copied
		Element *element;
	};
	typedef InlineArray<Node *, 8> Owners;

	// What a move needs to know of a tree element's owners without
	// reading them: their union, the innermost bounds a box must still
	// reach to touch each of them, and their edge length.
	struct Block {
		Vector3 pos, end;
		Vector3 last_pos, first_end; // the largest node minimum, the smallest node maximum
		real_t size = 0;
	};

	// What a neighbour search from an element found around its filed box,
	// kept while nothing it read changed. Bodies at rest search the same
	// few nodes every step: the cache turns that walk over their slots
	// into a test of the few elements near.
	struct NeighbourCache {
		InlineArray<Element *, 6> candidates; // in search order, the element itself included
		Uint64 key = 0; // the versions of the huge list, the owners and their ancestors, summed
		Uint64 edits = 0; // the tree's edit count when the key last matched
		bool current = false; // key and edits were read at the element's present nodes
		bool complete = false; // the candidates stand for the whole search
	};

	struct Element {
		T data; // the user's object
		Uint32 stamp = 0; // query_pass of the last query that tested it
		Rect3 aabb;
		Rect3 filed; // what its slots carry
		Owners owners;
		Block block;
		NeighbourCache neighbours;
	};

	// Child i covers the half-size box offset by half the size on x when
	// bit 0 of i is set, on y for bit 1, on z for bit 2.
	// A query reads a node's slots first, then its children: the slots
	// come first, with room for the few elements a node of bodies apart
	// holds (each body touches up to 8 nodes of its size, and each node
	// about as many bodies), so that most nodes need no second block.
	struct Node {
		InlineArray<Slot, 4> elements;
		Node *children[8] = { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
		int child_count = 0; // of children[] not null: a neighbour search asks it of every node it starts from
		int listed_above = 0; // of its ancestors, those listing elements
		Uint32 stamp = 0; // query_pass of the last query that searched it from below
		Rect3 aabb;
		Node *parent = nullptr;
		Uint64 version = 0;
	};

	enum {
		MAX_GROWTH = 64 // doublings of the root; beyond, a box cannot be enclosed
	};

	// Wider than any level's own geometry: only unbounded volumes reach it.
	static constexpr real_t HUGE_SIZE = 1e6;

private:
	Node *root = nullptr;
	Node huge;
	float split_ratio = 0.5;
	float initial_size = 1.0;
	// Counts queries and wraps (a long-running world queries billions of
	// times); a wrapped pass is only wrong for an element unseen for 2^32 queries.
	Uint32 query_pass = 0;
	// Counts node version changes anywhere: while it stands still, every
	// neighbour cache that matched at this count still holds.
	Uint64 edits = 0;

	void touch(Node *p_node) {
		p_node->version++;
		edits++;
	}

	// p_aabb.intersects(box), with the box's far corner worked out once:
	// queries ask it of every slot and node they pass, where the call out
	// of line cost more than the comparisons.
	struct Touches {
		Vector3 pos, end;

		explicit Touches(const Rect3 &p_box) :
				pos(p_box.pos), end(p_box.get_end()) {}
		bool operator()(const Rect3 &p_aabb) const {
			return !(p_aabb.pos.x > end.x || p_aabb.pos.x + p_aabb.size.x < pos.x ||
					p_aabb.pos.y > end.y || p_aabb.pos.y + p_aabb.size.y < pos.y ||
					p_aabb.pos.z > end.z || p_aabb.pos.z + p_aabb.size.z < pos.z);
		}
	};

	// A tree element's filed box: its box grown on every side by a
	// sixteenth of its largest edge.
	static Rect3 loosened(const Rect3 &p_box) {
		Rect3 box = p_box;
		box.grow_by(largest_size(p_box) * (1.0f / 16));
		return box;
	}

	// The filed box of an element that moved by p_moved and left its filed
	// box: loosened, and stretched on to where two more such moves take
	// it, so that a body in flight rewrites its slots every few steps
	// instead of every step.
	static Rect3 loosened_ahead(const Rect3 &p_box, const Vector3 &p_moved) {
		Rect3 box = loosened(p_box);
		Vector3 ahead = p_moved * 2;
		box.expand_to(box.pos + ahead);
		box.expand_to(box.pos + box.size + ahead);
		return box;
	}

	static bool is_storable(const Rect3 &p_box) {
		for (real_t v : { p_box.pos.x, p_box.pos.y, p_box.pos.z, p_box.size.x, p_box.size.y, p_box.size.z })
			if (!std::isfinite(v))
				return false;
		return !p_box.is_empty_area();
	}

	// Doubles p_box, toward + when the x extent is nearer the origin at
	// the minimum, toward - otherwise (the same choice on all axes).
	static Rect3 grown(const Rect3 &p_box) {
		if (std::fabs(p_box.pos.x) >= std::fabs(p_box.pos.x + p_box.size.x))
			return Rect3(p_box.pos, p_box.size * 2);
		return Rect3(p_box.pos - p_box.size, p_box.size * 2);
	}

	static Rect3 child_box(const Node *p_node, int p_child) {
		Vector3 half = p_node->aabb.size * 0.5;
		Vector3 pos = p_node->aabb.pos;
		if (p_child & 1)
			pos.x += half.x;
		if (p_child & 2)
			pos.y += half.y;
		if (p_child & 4)
			pos.z += half.z;
		return Rect3(pos, half);
	}

	Node *new_node(Node *p_parent, const Rect3 &p_box) {
		Node *node = memnew(Node);
		if (!node)
			return nullptr;
		node->parent = p_parent;
		node->aabb = p_box;
		if (p_parent)
			node->listed_above = p_parent->listed_above + (p_parent->elements.empty() ? 0 : 1);
		return node;
	}

	void make_root(const Rect3 &p_box) {
		Rect3 box(Vector3(), Vector3(initial_size, initial_size, initial_size));
		for (int i = 0; i < MAX_GROWTH && !box.contains(p_box); i++)
			box = grown(box);
		root = new_node(nullptr, box);
	}

	// Adds parents above the root until it encloses p_box.
	void grow_root(const Rect3 &p_box) {
		for (int i = 0; i < MAX_GROWTH && !root->aabb.contains(p_box); i++) {
			Rect3 box = grown(root->aabb);
			Node *parent = new_node(nullptr, box);
			if (!parent)
				return;
			parent->children[box.pos == root->aabb.pos ? 0 : 7] = root;
			parent->child_count = 1;
			root->parent = parent;
			root = parent;
		}
	}

	static real_t largest_size(const Rect3 &p_box) {
		real_t m = p_box.size.x > p_box.size.y ? p_box.size.x : p_box.size.y;
		return m > p_box.size.z ? m : p_box.size.z;
	}

	// Called as p_node's list starts (+1) or stops (-1) listing elements.
	void count_listed_above(Node *p_node, int p_change) {
		for (Node *child : p_node->children)
			if (child) {
				child->listed_above += p_change;
				touch(child);
				count_listed_above(child, p_change);
			}
	}

	// An element the node cannot list (no memory, reported) is left out of it.
	void list_in_node(Node *p_node, Element *e) {
		if (!e->owners.push_back(p_node))
			return;
		Slot slot;
		slot.aabb = e->filed;
		slot.element = e;
		bool was_empty = p_node->elements.empty();
		if (!p_node->elements.push_back(slot)) {
			e->owners.pop_back();
			return;
		}
		touch(p_node);
		if (was_empty)
			count_listed_above(p_node, 1);
	}

	static Slot &slot_of(Node *p_node, const Element *e) {
		Slot *slot = p_node->elements.begin();
		while (slot->element != e)
			slot++; // e is listed there
		return *slot;
	}

	void insert_into_node(Node *p_node, Element *e) {
		if (largest_size(e->aabb) > split_ratio * largest_size(p_node->aabb)) {
			list_in_node(p_node, e);
			return;
		}
		for (int i = 0; i < 8; i++) {
			Node *child = p_node->children[i];
			if (!child) {
				Rect3 box = child_box(p_node, i);
				if (!box.intersects(e->aabb))
					continue;
				child = p_node->children[i] = new_node(p_node, box);
				if (!child)
					continue;
				p_node->child_count++;
				touch(p_node);
			} else if (!child->aabb.intersects(e->aabb))
				continue;
			insert_into_node(child, e);
		}
	}

	void prune_node(Node *p_node) {
		if (p_node == &huge || !p_node->elements.empty())
			return;
		if (p_node->child_count)
			return;
		if (p_node->parent) {
			for (Node *&child : p_node->parent->children)
				if (child == p_node)
					child = nullptr;
			p_node->parent->child_count--;
			prune_node(p_node->parent);
		} else
			root = nullptr;
		memdelete(p_node);
	}

	// Takes e out of every node's list; the nodes are not pruned.
	void unlink(Element *e) {
		for (Node *node : e->owners) {
			node->elements.remove_at(int(&slot_of(node, e) - node->elements.begin()));
			touch(node);
			if (node->elements.empty())
				count_listed_above(node, -1);
		}
	}

	// Takes e out of the tree and, when p_box is given, files it again
	// there. The nodes it left are pruned only after it went back in, so
	// staying within the same nodes costs no node allocation.
	void relocate(Element *e, const Rect3 *p_box) {
		InlineArray<Node *, 16> left;
		for (Node *node : e->owners)
			if (!left.push_back(node))
				break; // no memory: an empty node left standing answers no query, and goes with the tree
		unlink(e);
		e->owners.clear();
		if (p_box) {
			e->aabb = *p_box;
			insert(e);
		}
		for (Node *node : left)
			prune_node(node);
	}

	// Tests the elements listed in p_node itself; false once the result
	// is full.
	template <class Test>
	bool query_elements(Node *p_node, const Test &p_test, Element **p_result, int &r_count, int p_capacity) {
		for (const Slot &slot : p_node->elements) {
			if (!p_test(slot.aabb))
				continue;
			Element *e = slot.element;
			if (e->stamp == query_pass)
				continue;
			e->stamp = query_pass;
			if (!p_test(e->aabb))
				continue;
			if (r_count >= p_capacity)
				return false;
			p_result[r_count++] = e;
		}
		return true;
	}

	template <class Test>
	void query(Node *p_node, const Test &p_test, Element **p_result, int &r_count, int p_capacity) {
		if (r_count >= p_capacity || !query_elements(p_node, p_test, p_result, r_count, p_capacity))
			return;
		for (Node *child : p_node->children)
			if (child && p_test(child->aabb))
				query(child, p_test, p_result, r_count, p_capacity);
	}

	// The huge elements come first, as the root's own would.
	template <class Test>
	int run_query(const Test &p_test, Element **p_result, int p_capacity) {
		query_pass++;
		int count = 0;
		int capacity = p_capacity < MAX_RESULTS ? p_capacity : MAX_RESULTS;
		if (!query_elements(&huge, p_test, p_result, count, capacity) || !root)
			return count;
		query(root, p_test, p_result, count, capacity);
		return count;
	}

	static void describe_block(Element *e) {
		Block &block = e->block;
		const Node *first = e->owners[0];
		block.pos = block.last_pos = first->aabb.pos;
		block.end = block.first_end = first->aabb.get_end();
		block.size = largest_size(first->aabb);
		for (const Node *node : e->owners) {
			Vector3 end = node->aabb.get_end();
			block.pos.min(node->aabb.pos);
			block.last_pos.max(node->aabb.pos);
			block.end.max(end);
			block.first_end.min(end);
		}
	}

	// Whether root descent would place p_box in exactly e's nodes: they
	// are all the nodes of one size touching its box, so a box of the
	// same size class that stays inside their union and still touches
	// each of them belongs in the same nodes. A node's parent is exactly
	// twice its size, and an element of the root alone fits in it, so the
	// class needs no node read.
	bool stays_in_owners(const Element *e, const Rect3 &p_box) const {
		if (e->owners.empty() || !is_storable(p_box))
			return false;
		real_t size = largest_size(p_box);
		if (e->owners[0] == &huge)
			return size > HUGE_SIZE;
		const Block &block = e->block;
		if (size <= split_ratio * block.size || size > split_ratio * (block.size * 2))
			return false;
		Vector3 end = p_box.get_end();
		return p_box.pos.x >= block.pos.x && p_box.pos.y >= block.pos.y && p_box.pos.z >= block.pos.z &&
				end.x <= block.end.x && end.y <= block.end.y && end.z <= block.end.z &&
				p_box.pos.x <= block.first_end.x && p_box.pos.y <= block.first_end.y && p_box.pos.z <= block.first_end.z &&
				end.x >= block.last_pos.x && end.y >= block.last_pos.y && end.z >= block.last_pos.z;
	}

	// Every ancestor counts, listing or not: the set summed stays the same
	// whatever lists start or end above, so no two states share a sum.
	Uint64 neighbour_key(const Element *e) const {
		Uint64 key = huge.version;
		for (const Node *node : e->owners)
			for (const Node *n = node; n; n = n->parent)
				key += n->version;
		return key;
	}

	// Whether e's neighbour cache stands for a search, filling it anew
	// when what it read changed: the versions only grow, so over e's
	// unchanged nodes an equal sum means that none moved. An element whose
	// search cannot be cached is not tried again until then either.
	bool neighbours_known(Element *e) {
		NeighbourCache &cache = e->neighbours;
		if (cache.current && cache.edits == edits)
			return cache.complete;
		Uint64 key = neighbour_key(e);
		if (!cache.current || cache.key != key) {
			cache.complete = fill_neighbours(e);
			cache.key = key;
		}
		cache.current = true;
		cache.edits = edits;
		return cache.complete;
	}

	// Lists, in the order a search walks them, the elements whose filed
	// boxes touch e's: the lists above e's nodes, the huge list, e's
	// nodes. Only a search that reads no node below e's is kept: false
	// where it would walk down.
	bool fill_neighbours(Element *e) {
		for (const Node *node : e->owners)
			if (node->child_count)
				return false;
		InlineArray<Element *, 6> &candidates = e->neighbours.candidates;
		candidates.clear();
		Touches touches(e->filed);
		query_pass++;
		for (Node *node : e->owners) {
			if (!node->listed_above)
				continue;
			for (Node *above = node->parent; above && above->stamp != query_pass; above = above->parent) {
				above->stamp = query_pass;
				if (!list_touching(above, touches, candidates))
					return false;
			}
		}
		if (!list_touching(&huge, touches, candidates)) // above the root
			return false;
		for (Node *node : e->owners)
			if (!list_touching(node, touches, candidates))
				return false;
		return true;
	}

	// Inline in each of fill_neighbours' loops: a call per node cost more than the few slots it reads.
	__attribute__((always_inline)) bool list_touching(Node *p_node, const Touches &p_touches, InlineArray<Element *, 6> &r_candidates) {
		for (const Slot &slot : p_node->elements) {
			if (slot.element->stamp == query_pass || !p_touches(slot.aabb))
				continue;
			slot.element->stamp = query_pass;
			if (r_candidates.size() >= MAX_RESULTS || !r_candidates.push_back(slot.element))
				return false;
		}
		return true;
	}

	// A candidate is stored, so its filed box holds its box: where the box
	// touches, the filed box does too, and the box alone decides.
	static int cull_neighbours(const NeighbourCache &p_cache, const Touches &p_touches, Element **p_result, int p_capacity) {
		int count = 0;
		for (Element *e : p_cache.candidates) {
			if (!p_touches(e->aabb))
				continue;
			if (count >= p_capacity)
				break;
			p_result[count++] = e;
		}
		return count;
	}

public:
	const Node *get_root() const { return root; }

	Element *create_element(const Rect3 &p_box) {
		Element *e = memnew(Element);
		if (!e)
			return nullptr;
		e->aabb = p_box;
		insert(e);
		return e;
	}

	// A degenerate or non-finite box is not stored.
	void insert(Element *e) {
		e->neighbours.current = false; // filed anew: its nodes may differ
		if (!is_storable(e->aabb))
			return;
		if (largest_size(e->aabb) > HUGE_SIZE) {
			e->filed = e->aabb;
			list_in_node(&huge, e);
			return;
		}
		if (!root)
			make_root(e->aabb);
		else
			grow_root(e->aabb);
		ERR_FAIL_COND(!root);
		ERR_FAIL_COND(!root->aabb.contains( e->aabb));
		e->filed = loosened(e->aabb);
		insert_into_node(root, e);
		if (!e->owners.empty())
			describe_block(e);
	}

	// Re-places e after its box changed.
	void move(Element *e, const Rect3 &p_box) {
		if (!stays_in_owners(e, p_box)) {
			relocate(e, &p_box);
			return;
		}
		Vector3 moved = p_box.pos - e->aabb.pos;
		e->aabb = p_box; // a body settling in place: the common case
		if (e->filed.contains(p_box))
			return;
		e->filed = e->owners[0] == &huge ? p_box : loosened_ahead(p_box, moved);
		for (Node *node : e->owners) {
			slot_of(node, e).aabb = e->filed;
			touch(node);
		}
	}

	void remove(Element *e) {
		relocate(e, nullptr);
	}

	void erase(Element *e) {
		remove(e);
		memdelete(e);
	}

	int cull_aabb(const Rect3 &p_box, Element **p_result, int p_capacity = MAX_RESULTS) {
		return run_query(Touches(p_box), p_result, p_capacity);
	}

	// As cull_aabb, for a box inside stored element p_near's box (a body
	// asking for its neighbours). Every node touching that box is one of
	// p_near's nodes, below one, or above one, so the search starts there
	// instead of walking down from the root.
	// A huge element has no nodes to start from. Where nothing is listed
	// above p_near's nodes (bodies of one size) the walk up is skipped.
	// Where those nodes have no children, the elements whose filed boxes
	// touch p_near's, above and beside it, are kept, and later searches
	// test only them until a node they came from, or one above, changes:
	// a body resting among its peers under a level's large box reads a
	// few elements instead of its nodes and every list above them.
	int cull_aabb_near(Element *p_near, const Rect3 &p_box, Element **p_result, int p_capacity = MAX_RESULTS) {
		// A body mostly asks with exactly its own box: equal boxes need no call.
		if (p_near->owners.empty() || p_near->owners[0] == &huge || !(p_box == p_near->aabb || p_near->aabb.contains(p_box)))
			return cull_aabb(p_box, p_result, p_capacity);
		int capacity = p_capacity < MAX_RESULTS ? p_capacity : MAX_RESULTS;
		if (neighbours_known(p_near))
			return cull_neighbours(p_near->neighbours, Touches(p_box), p_result, capacity);
		Touches touches(p_box);
		query_pass++;
		int count = 0;
		for (Node *node : p_near->owners) {
			if (!node->listed_above)
				continue;
			for (Node *above = node->parent; above && above->stamp != query_pass; above = above->parent) {
				above->stamp = query_pass; // its own ancestors are searched now too
				query_elements(above, touches, p_result, count, capacity);
			}
		}
		query_elements(&huge, touches, p_result, count, capacity); // above the root
		for (Node *node : p_near->owners)
			query(node, touches, p_result, count, capacity);
		return count;
	}

	// A segment lying in a face of a box (a split plane between two cells,
	// such as an axis-aligned ray at a coordinate of 0) counts as meeting
	// it: each box is tested a little grown, and callers test exactly.
	int cull_segment(const Vector3 &p_from, const Vector3 &p_to, Element **p_result, int p_capacity = MAX_RESULTS) {
		return run_query([&](const Rect3 &p_aabb) {
			Rect3 box = p_aabb;
			box.grow_by(2 * CMP_EPSILON + box.get_longest_axis_size() * CMP_EPSILON);
			Vector3 clip, normal;
			return box.intersect_segment(p_from, p_to, clip, normal);
		},
				p_result, p_capacity);
	}

	int cull_convex(const DVector<Plane> &p_planes, Element **p_result, int p_capacity = MAX_RESULTS) {
		DVectorReadLock<Plane> planes(p_planes);
		const Plane *ptr = planes.ptr();
		int count = p_planes.size();
		return run_query([ptr, count](const Rect3 &p_aabb) { return p_aabb.intersects_convex_poly(ptr, count); }, p_result, p_capacity);
	}

	void destroy_node(Node *p_node) {
		for (Node *&child : p_node->children)
			if (child) {
				destroy_node(child);
				memdelete(child);
				child = nullptr;
			}
		p_node->child_count = 0;
		p_node->elements.clear();
	}

	Octree() {}
	~Octree() {
		if (!root)
			return;
		destroy_node(root);
		memdelete(root);
	}
	Octree(const Octree &) = delete;
	Octree &operator=(const Octree &) = delete;
};

#endif
