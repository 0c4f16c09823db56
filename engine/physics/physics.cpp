#include "physics/physics.h"

#include "collision/physics_metrics_area.h"
#include "physics/narrow_pair.h"
#include "physics/pair_schedule.h"
#include "types/script_detach.h"
#include "types/flag_scope.h"

Physics *Physics::newest = nullptr;

namespace {

// A part of the world that scripts reach through it (the settings record,
// the broad phase): while the world lives a script's `delete` of it is
// refused, and once the world lets it go a script still holding it gets
// "invalid 'self'".
template <class T>
void lend_part(T *p_part) {
	script_lend(script_lending_address(p_part));
}

template <class T>
void end_lending_part(T *p_part) {
	script_end_lending(script_lending_address(p_part));
	script_detach(p_part);
}

// A body registered from a script stays alive while the world holds it,
// also when the script dropped its last reference to a body Lua owns.
// Unlike a lent object, the script may still delete it: its destructor
// takes it out of the world first.
void keep_body_for_scripts(PhysicsBody *p_body, bool p_keep) {
	if (script_keep_hook)
		script_keep_hook(p_body, p_keep);
}

} // namespace

void Physics::register_body(PhysicsBody *p_body) {
	ERR_FAIL_COND(!p_body);
	ERR_FAIL_COND(p_body->_ps != 0 && p_body->_ps != this);
	if (p_body->_ps == this)
		return;
	ERR_FAIL_COND(!p_body->is_pure_collision() && p_body->get_volume().is_null());
	body_list.push_back(p_body);
	p_body->_ps = this;
	keep_body_for_scripts(p_body, true);
	if (broad_phase)
		broad_phase->register_body(p_body);
}

void Physics::remove_body(PhysicsBody *p_body) {
	ERR_FAIL_COND(!p_body);
	if (!p_body->_ps)
		return;
	ERR_FAIL_COND(p_body->_ps != this);
	body_list.erase(p_body);
	p_body->_ps = nullptr;
	if (broad_phase)
		broad_phase->remove_body(p_body);
	forget_collisions_of(p_body);
	keep_body_for_scripts(p_body, false);
}

void Physics::forget_collisions_of(PhysicsBody *p_body) {
	for (List<CollisionRecord>::Iterator *e = collision_list.begin(); e; e = e->next())
		if (e->get().a == p_body || e->get().b == p_body)
			e->get().a = e->get().b = nullptr;
}

void Physics::on_narrow_pair_created(NarrowPair *p_pair) {
	NarrowPair::CollisionCallback callback;
	callback.set(this, &Physics::queue_collision);
	p_pair->set_collision_callback(callback);
	p_pair->set_world_gravity(&world_settings.gravity);
}

void Physics::queue_collision(PhysicsBody *p_a, PhysicsBody *p_b, const Vector3 &p_normal) {
	CollisionRecord record;
	record.a = p_a;
	record.b = p_b;
	record.normal = p_normal;
	collision_list.push_back(record);
}

namespace {

// The body phases, each a function object run_body_phase makes one loop of.
struct IntegrateChanges {
	void operator()(PhysicsBody *p_body, float p_step) const { p_body->integrate_changes(p_step); }
};

// A frozen body still counts down its sleep.
struct IntegrateForces {
	void operator()(PhysicsBody *p_body, float p_step) const {
		p_body->update_freeze(p_step);
		if (!p_body->is_freezen())
			p_body->integrate_forces(p_step);
	}
};

struct IntegrateVelocities {
	void operator()(PhysicsBody *p_body, float p_step) const {
		if (!p_body->is_freezen())
			p_body->integrate_velocities(p_step);
	}
};

} // namespace

// Bodies whose can_process is false are touched by no body phase.
template <class Phase>
void Physics::run_body_phase(const String &p_area, Phase p_phase, float p_step) {
	PhysicsMetricsArea area(p_area);
	for (List<PhysicsBody *>::Iterator *e = body_list.begin(); e; e = e->next())
		if (e->get()->can_process())
			p_phase(e->get(), p_step);
}

void Physics::run_pair_phase(const String &p_area, List<NarrowPair *> *p_pairs, void (*p_phase)(NarrowPair *, float), float p_step, int p_times) {
	PhysicsMetricsArea area(p_area);
	if (!p_pairs)
		return; // reported once per step by process
	for (int i = 0; i < p_times; i++)
		for (List<NarrowPair *>::Iterator *e = p_pairs->begin(); e; e = e->next())
			p_phase(e->get(), p_step);
}

void Physics::run_solver_passes(const String &p_area, List<NarrowPair *> *p_pairs) {
	PhysicsMetricsArea area(p_area);
	if (!p_pairs)
		return; // reported once per step by process
	if (schedule_busy) {
		PairSchedule nested(p_pairs);
		nested.solve(p_pairs, max_iterations);
		return;
	}
	FlagScope use(schedule_busy); // also when a script error unwinds through the passes
	schedule.plan(p_pairs);
	schedule.solve(p_pairs, max_iterations);
}

namespace {

// Holds the broad phase's pairs listed for the life of the scope, also
// when a script error unwinds through it.
class PairWalk {
	BroadPhase *broad_phase;

public:
	explicit PairWalk(BroadPhase *p_broad_phase) :
			broad_phase(p_broad_phase) { broad_phase->lock_pairs(); }
	~PairWalk() { broad_phase->unlock_pairs(); }
};

void collide_pair(NarrowPair *p_pair, float p_step) {
	p_pair->collide(p_step);
}

void avoid_penetration_of_pair(NarrowPair *p_pair, float p_step) {
	p_pair->avoid_penetration();
}

} // namespace

// Each phase is one profiler area: timing every pair or body would cost
// more than the work it times. Forces are integrated before the solver,
// the solver works on the contacts gathered at the start of the step,
// positions follow from the solved velocities, and owners hear of the
// collisions after the bodies moved. Pairs are made and retired last, so
// the list read here holds all step.
void Physics::process(float p_step) {
	ERR_FAIL_COND(!broad_phase);
	static const String changes_area("body_list integrate_changes");
	static const String collide_area("pair_list process");
	static const String forces_area("body_list integrate_forces");
	static const String solve_area("pair_list solve");
	static const String avoid_area("pair_list avoid_penetration");
	static const String velocities_area("begin_area integrate_velocities");
	run_body_phase(changes_area, IntegrateChanges(), p_step);
	{
		PairWalk walk(broad_phase); // a script may remove bodies meanwhile
		// A script broad phase may answer none: the pair phases are skipped.
		List<NarrowPair *> *pairs = broad_phase->get_narrow_pair_list();
		if (!pairs)
			ERR_PRINT("Condition ' !pairs ' failed. Pair phases skipped.");
		run_pair_phase(collide_area, pairs, collide_pair, p_step, 1);
		run_body_phase(forces_area, IntegrateForces(), p_step);
		{
			PHYSICS_METRICS_AREA(area, "broad_phase pre_process");
			broad_phase->pre_process(p_step);
		}
		run_solver_passes(solve_area, pairs);
		run_pair_phase(avoid_area, pairs, avoid_penetration_of_pair, p_step, 1);
		run_body_phase(velocities_area, IntegrateVelocities(), p_step);
	}
	notify_collisions();
	PHYSICS_METRICS_AREA(area, "broad_phase process");
	broad_phase->process(p_step);
}

// Owners' scripts run here and may remove or delete bodies: such a body's
// records are cleared as it leaves (see remove_body) and skipped, also
// between the two calls of one record.
void Physics::notify_collisions() {
	PHYSICS_METRICS_AREA(area, "collision_list collision_notify");
	for (List<CollisionRecord>::Iterator *e = collision_list.begin(); e; e = e->next()) {
		const CollisionRecord &r = e->get();
		if (!r.a || !r.b)
			continue;
		IRef<IAPI> owner_a = r.a->get_owner(), owner_b = r.b->get_owner();
		if (!owner_a.is_null() && (r.a->needs_collision_notify_even_if_peer_is_null() || !owner_b.is_null()))
			notify_owner(owner_a, -r.normal, owner_b, r.a, r.b);
		if (!r.a || !r.b)
			continue;
		if (!owner_b.is_null() && (r.b->needs_collision_notify_even_if_peer_is_null() || !owner_a.is_null()))
			notify_owner(owner_b, r.normal, owner_a, r.b, r.a);
	}
	collision_list.clear();
}

void Physics::notify_owner(const IRef<IAPI> &p_owner, const Vector3 &p_normal, const IRef<IAPI> &p_other_owner, PhysicsBody *p_self, PhysicsBody *p_other) {
	List<Variant> args;
	args.push_back(p_normal);
	args.push_back(IObjRef(p_other_owner));
	args.push_back(p_other->get_flags());
	args.push_back(p_self->get_user_data());
	args.push_back(p_other->get_user_data());
	p_owner->call("collision_notify", args);
}

PhysicsBody *Physics::intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal, int p_flags, IRef<IAPI> p_exclude) {
	ERR_FAIL_COND_V(!broad_phase, 0);
	return broad_phase->intersect_segment(p_from, p_to, r_point, r_normal, p_flags, p_exclude);
}

void Physics::intersect_volume_and_fetch_contacts(IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, BroadPhase::ContactData *r_contacts, int *r_count, int p_max, int p_flags) {
	*r_count = 0;
	ERR_FAIL_COND(!broad_phase);
	ERR_FAIL_COND(p_volume.is_null());
	broad_phase->intersect_volume_and_fetch_contacts(p_volume, p_transform, p_unused, r_contacts, r_count, p_max, p_flags);
}

Physics::Physics(int p_max_iterations) :
		max_iterations(p_max_iterations), older(newest) {
	if (newest)
		newest->newer = this;
	newest = this;
	lend_part(&world_settings);
	broad_phase = BroadPhase::create();
	ERR_FAIL_COND(!broad_phase);
	lend_part(broad_phase);
	Method1<NarrowPair *> adopt;
	adopt.set(this, &Physics::on_narrow_pair_created);
	broad_phase->narrow_pair_created_signal.connect(adopt);
}

Physics::~Physics() {
	while (body_list.begin())
		remove_body(body_list.begin()->get());
	if (broad_phase) {
		end_lending_part(broad_phase);
		memdelete(broad_phase);
	}
	end_lending_part(&world_settings);
	script_detach(this);
	collision_notify.clear();
	if (older)
		older->newer = newer;
	if (newer)
		newer->older = older;
	if (newest == this)
		newest = older;
}
