#ifndef BROAD_PHASE_BASIC_H
#define BROAD_PHASE_BASIC_H

#include "collision/concave_separator.h"
#include "collision/convex_pill_separator.h"
#include "collision/convex_separator.h"
#include "collision/gjk_separator.h"
#include "collision/pill_pill_separator.h"
#include "collision/plane_separator.h"
#include "collision/sphere_convex_separator.h"
#include "collision/sphere_separator.h"
#include "collision/sphere_volume.h"
#include "physics/body_pair_map.h"
#include "physics/broad_phase.h"
#include "physics/rigid_body.h"
#include "types/math/inline_array.h"
#include "types/math/octree.h"

// The broad phase the engine ships. Moving bodies search for the bodies
// their boxes meet; each pair that has a separator (or a pure collision
// body) gets one NarrowPair, kept from step to step while the boxes touch.
// Pairs are keyed by the two bodies' serials, so every run makes and orders
// them the same way.
class BroadPhaseBasic : public BroadPhase {
	enum {
		MAX_QUERY_RESULTS = 128,
		FETCH_MAX = 1024,
	};

	// The payload of a registered body's octree element. The element is the
	// body's record: its box follows the body's transform_changed, the one
	// connection the broad phase makes to the body, which goes with it.
	struct BodyData;
	typedef Octree<BodyData, MAX_QUERY_RESULTS> BodyTree;
	typedef BodyTree::Element BodyElement;

	// A body's last neighbour search, when it found only bodies it was
	// paired with already. The search answers from the tree and the box
	// asked with alone, and the map's indices name the same pairs while
	// no pair comes or goes: while both edit counts and the box stand, the
	// next search would find exactly these pairs again, make none and ask
	// no body anything, so confirming them is all it would do.
	struct SettledSearch {
		bool valid = false;
		Rect3 box; // asked with
		Uint64 tree_edits = 0; // BroadPhaseBasic::tree_edits then
		Uint64 pair_edits = 0; // BroadPhaseBasic::pair_edits then
		InlineArray<int, 4> pairs; // pair_map indices of the pairs found

		bool holds(const Rect3 &p_box, Uint64 p_tree_edits, Uint64 p_pair_edits) const {
			return valid && tree_edits == p_tree_edits && pair_edits == p_pair_edits && box == p_box;
		}
	};

	struct BodyData : public SignalTarget {
		PhysicsBody *body = nullptr;
		// The body, where it is a RigidBody, of that class itself or one
		// made from it: while its methods are the class's own (the class
		// itself, or a script body overriding nothing), every step reads
		// them without the virtual dispatch.
		const RigidBody *rigid = nullptr;
		bool exact = false; // rigid is of RigidBody's class itself, whose methods are all its own
		// The volume of such a body, where it is of SphereVolume's class
		// itself (the body keeps its volume for life): the box and the look
		// ahead of a ball are worked out from its centre without a call.
		const SphereVolume *ball = nullptr;
		BroadPhaseBasic *broad_phase = nullptr;
		BodyElement *element = nullptr; // the element carrying this payload
		SettledSearch settled;

		void on_transform_changed();
		bool reads_own() const { return exact || (rigid && rigid->methods_are_own()); }
		// p_own: what reads_own answers in this step.
		Rect3 read_aabb(bool p_own) const {
			if (!p_own)
				return body->get_aabb();
			return ball ? ball->ball_box(rigid->own_transform().get_translation()) : rigid->RigidBody::get_aabb();
		}
		// A body with mass that a separator collides: the bodies that search.
		bool searches(bool p_own) const {
			if (p_own)
				return rigid->RigidBody::get_inv_mass() != 0;
			return body->get_inv_mass() != 0 && !body->is_pure_collision();
		}
		// A subclass may answer this call otherwise: only the class itself
		// is read without it.
		bool read_own_motion(PhysicsBody::OwnMotion &r_motion) const {
			return exact ? rigid->RigidBody::read_own_motion(r_motion) : body->read_own_motion(r_motion);
		}
	};

	struct PairData {
		int stamp = 0; // the process pass that last confirmed the pair
		NarrowPair *pair = nullptr; // owned
		List<NarrowPair *>::Iterator *entry = nullptr; // in narrow_pair_list
	};

	BodyTree octree;
	// Count every change of the tree (a body filed, moved or taken out)
	// and of the pair map (a pair made or ended): a settled search stands
	// only while neither moved.
	Uint64 tree_edits = 0;
	Uint64 pair_edits = 0;
	List<BodyElement *> body_data_list; // registration order; elements owned
	int record_walks = 0; // passes over body_data_list in progress
	int emptied_records = 0; // of bodies removed during such a pass
	BodyPairMap<PairData> pair_map; // one entry per live pair, detached ones gone
	List<NarrowPair *> narrow_pair_list; // creation order
	VolumeSeparatorManager separator_manager;
	PillPillSeparator pill_pill_separator;
	PlaneSeparator plane_separator;
	PillConvexSeparator pill_convex_separator;
	ConvexSeparator convex_separator;
	SphereSeparator sphere_separator;
	SphereConvexSeparator sphere_convex_separator;
	GJK_Separator gjk_separator;
	ConcaveSeparator concave_separator;
	int process_pass = 0;
	int pair_locks = 0; // walks of the pair list in progress
	List<NarrowPair *> detached_pairs; // ended during a walk; still listed, freed after it

	// One table for the whole program, with one spare slot for the null
	// that ends a full fetch: fetch-and-next runs must never interleave.
	static PhysicsBody *fetch_buffer[FETCH_MAX + 1];
	static int fetch_cursor;

	static BroadPhase *create_broad_phase_basic();

	PhysicsBody *cast_ahead(const BodyData &p_data, float p_step, Vector3 &r_impulse);
	PhysicsBody *cast_along(const Vector3 &p_velocity, float p_speed, const Volume &p_volume, const Matrix4 &p_transform, float p_step, Vector3 &r_velocity_change);
	void confirm_pairs_of(BodyElement *p_element);
	// Searches anew, making the pairs missing; remembers a search that
	// made or refused none.
	void search_pairs_of(BodyElement *p_element, const Rect3 &p_box);
	// Frees the records of bodies removed during a pass over them.
	void free_emptied_records();
	bool wants_pair(PhysicsBody *p_body, PhysicsBody *p_other) const;
	void create_pair(const BodyPairKey &p_key, PhysicsBody *p_body, PhysicsBody *p_other);
	void retire_pair(const BodyPairKey &p_key);
	// Ends the pair now, or after the walk in progress.
	void end_pair(NarrowPair *p_pair);
	void free_detached_pairs();
	void retire_stale_pairs();
	// Whether a volume query reaches the body.
	static bool is_query_candidate(PhysicsBody *p_body, const IRef<Volume> &p_volume, const Rect3 &p_aabb, int p_flags);

public:
	// Registers BroadPhaseBasic as what BroadPhase::create() makes.
	static void make_default();

	VolumeSeparatorManager *get_volume_separator_manager() override { return &separator_manager; }
	void register_body(PhysicsBody *p_body) override;
	void remove_body(PhysicsBody *p_body) override;
	List<NarrowPair *> *get_narrow_pair_list() override { return &narrow_pair_list; }
	// Cuts the speed of a body that would pass a surface within the step,
	// so that its support point ends just past it and the contact is seen.
	void pre_process(float p_step) override;
	void process(float p_step) override;
	PhysicsBody *intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal, int p_flags, IRef<IAPI> p_exclude) override;
	void intersect_volume_and_fetch_contacts(IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, ContactData *r_contacts, int *r_count, int p_max, int p_flags) override;
	int intersect_volumes_fetch(IRef<Volume> p_volume, const Matrix4 &p_transform, int p_flags) override;
	void clear_narrow_pair_list() override;
	PhysicsBody *intersect_volumes_next() override;
	void lock_pairs() override { pair_locks++; }
	void unlock_pairs() override;

	BroadPhaseBasic();
	~BroadPhaseBasic() override;
};

#endif
