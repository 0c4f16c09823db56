#ifndef PHYSICS_H
#define PHYSICS_H

#include "physics/broad_phase.h"
#include "physics/pair_schedule.h"
#include "physics/physics_body.h"
#include "physics/physics_world_settings.h"
#include "types/list.h"

class NarrowPair;

// The simulation world: it holds the registered bodies (not owned), owns one
// broad phase, advances everything by one step in a fixed order of phases,
// and tells the bodies' owners of this step's collisions only after the
// bodies have moved. get_singleton is the newest live world: worlds are
// kept in creation order and a destroyed one is never handed out.
class Physics : public SignalTarget {
public:
	enum {
		DEFAULT_MAX_ITERATIONS = 10
	};

	typedef Method3<PhysicsBody *, PhysicsBody *, const Vector3 &> CollisionNotify;

private:
	// One collision of the step, as a pair reported it. A body that leaves
	// the world is cleared from the records, which are then skipped.
	struct CollisionRecord {
		PhysicsBody *a = nullptr;
		PhysicsBody *b = nullptr;
		Vector3 normal;
	};

	PhysicsWorldSettings world_settings;
	List<PhysicsBody *> body_list; // registration order
	int max_iterations;
	List<CollisionRecord> collision_list; // this step's, in report order
	BroadPhase *broad_phase = nullptr; // owned; null when none could be made
	// Planned afresh every step, keeping its arrays' blocks. A script that
	// steps the world from inside the solver passes (an override of a body
	// solved by calls) plans its step on a schedule of its own meanwhile.
	PairSchedule schedule;
	bool schedule_busy = false;

	// The live worlds, oldest first, linked through the worlds themselves.
	static Physics *newest;
	Physics *older = nullptr;
	Physics *newer = nullptr;

	void on_narrow_pair_created(NarrowPair *p_pair);
	void queue_collision(PhysicsBody *p_a, PhysicsBody *p_b, const Vector3 &p_normal);
	void forget_collisions_of(PhysicsBody *p_body);
	// p_phase(body, step) for each body that can process: a functor, so that
	// each phase is one loop without a call through a pointer per body.
	template <class Phase>
	void run_body_phase(const String &p_area, Phase p_phase, float p_step);
	void run_pair_phase(const String &p_area, List<NarrowPair *> *p_pairs, void (*p_phase)(NarrowPair *, float), float p_step, int p_times);
	void run_solver_passes(const String &p_area, List<NarrowPair *> *p_pairs);
	void notify_collisions();
	static void notify_owner(const IRef<IAPI> &p_owner, const Vector3 &p_normal, const IRef<IAPI> &p_other_owner, PhysicsBody *p_self, PhysicsBody *p_other);

public:
	// Not invoked by the world; scripts may keep a callable here.
	CollisionNotify collision_notify;

	// Refuses a null body, a body of another world and a body without a
	// volume (unless it is a pure collision body), with a report;
	// registering twice keeps one entry.
	virtual void register_body(PhysicsBody *p_body);
	// A null body or one of another world is refused with a report; an
	// unregistered one is ignored.
	virtual void remove_body(PhysicsBody *p_body);
	// One step: see the phases in the source. A world without a broad phase
	// reports and runs none.
	virtual void process(float p_step);
	virtual PhysicsBody *intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal, int p_flags = PhysicsBody::FLAGS_ALL, IRef<IAPI> p_exclude = IRef<IAPI>());
	virtual void intersect_volume_and_fetch_contacts(IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, BroadPhase::ContactData *r_contacts, int *r_count, int p_max, int p_flags = PhysicsBody::FLAGS_ALL);
	virtual int get_body_list_count() const { return body_list.size(); }

	PhysicsWorldSettings *get_world_settings() { return &world_settings; }
	BroadPhase *get_broad_phase() { return broad_phase; }
	static Physics *get_singleton() { return newest; }

	explicit Physics(int p_max_iterations = DEFAULT_MAX_ITERATIONS);
	// Unregisters every body still registered, which ends all pairs.
	virtual ~Physics();
};

#endif
