#ifndef BROAD_PHASE_H
#define BROAD_PHASE_H

#include "collision/volume_separator.h"
#include "types/list.h"
#include "types/signals/signals.h"

class NarrowPair;
class PhysicsBody;

// The physics world's spatial index of bodies: it keeps one NarrowPair alive
// for every pair of bodies that may touch, announcing each new one once it
// is listed, and answers the world's segment and volume queries. The
// platform set-up registers the implementation that create() makes.
class BroadPhase : public SignalTarget {
public:
	typedef BroadPhase *(*CreateFunc)();

	// One contact of a volume query.
	struct ContactData {
		Vector3 dir; // from the found body's surface towards the query volume
		PhysicsBody *against = nullptr;
	};

protected:
	static CreateFunc create_func;

public:
	Signal<Method1<NarrowPair *> > narrow_pair_created_signal;

	// A new broad phase owned by the caller (memdelete it); null, with a
	// report, when none is registered.
	static BroadPhase *create();

	virtual VolumeSeparatorManager *get_volume_separator_manager() = 0;
	// The body is then found by its box, followed as it moves.
	virtual void register_body(PhysicsBody *p_body) = 0;
	// Forgets the body and destroys every pair that involves it.
	virtual void remove_body(PhysicsBody *p_body) = 0;
	// Valid for the broad phase's life.
	virtual List<NarrowPair *> *get_narrow_pair_list() = 0;
	// After forces, before the solver.
	virtual void pre_process(float p_step) = 0;
	// At the end of a step: pairs are created and retired here only.
	virtual void process(float p_step) = 0;
	// The body hit closest to p_from, with the point and normal; null and
	// r_point = p_to without a hit. Bodies owned by p_exclude are skipped.
	virtual PhysicsBody *intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal, int p_flags, IRef<IAPI> p_exclude) = 0;
	// At most p_max contacts of the placed volume with registered bodies.
	virtual void intersect_volume_and_fetch_contacts(IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, ContactData *r_contacts, int *r_count, int p_max, int p_flags) = 0;
	// Collects the bodies whose boxes meet the volume's; the count plus one.
	virtual int intersect_volumes_fetch(IRef<Volume> p_volume, const Matrix4 &p_transform, int p_flags) = 0;
	virtual void clear_narrow_pair_list() = 0;
	// The next fetched body; null after the last.
	virtual PhysicsBody *intersect_volumes_next() = 0;
	// Brackets a walk over the pair list: pairs a removal ends meanwhile
	// stay listed, inert, until the outermost walk ends, so the walker
	// never reaches freed memory. Scripts may remove bodies inside a step.
	virtual void lock_pairs() {}
	virtual void unlock_pairs() {}

	virtual ~BroadPhase();
};

#endif
