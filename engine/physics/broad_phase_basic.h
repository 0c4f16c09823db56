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
#include "physics/body_pair_map.h"
#include "physics/broad_phase.h"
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
	struct BodyData : public SignalTarget {
		PhysicsBody *body = nullptr;
		BroadPhaseBasic *broad_phase = nullptr;
		BodyElement *element = nullptr; // the element carrying this payload

		void on_transform_changed();
	};

	struct PairData {
		int stamp = 0; // the process pass that last confirmed the pair
		NarrowPair *pair = nullptr; // owned
		List<NarrowPair *>::Iterator *entry = nullptr; // in narrow_pair_list
	};

	BodyTree octree;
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

	PhysicsBody *cast_ahead(PhysicsBody *io, float p_step, Vector3 &r_impulse);
	void confirm_pairs_of(BodyElement *p_element);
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
