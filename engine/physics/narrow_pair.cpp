#include "physics/narrow_pair.h"

#include "physics/rigid_body.h"
#include "physics/side_by_side_contacts.h"
#include "physics/static_body.h"

#include <typeinfo>

void NarrowPair::SolverBody::read_placement(PhysicsBody *p_body, PhysicsBody::ImpulseHandling p_handling, const RigidBody *p_own) {
	body = p_body;
	placement_handling = p_handling;
	placement_changes = p_body->get_placement_changes();
	if (p_own) {
		origin = p_own->own_transform().get_translation();
		inv_inertia.load(p_own->own_inv_inertia_tensor());
		inv_mass = p_own->RigidBody::get_inv_mass();
	} else {
		origin = p_body->get_transform().get_translation();
		inv_inertia.load(p_body->get_inv_inertia_tensor());
		inv_mass = p_body->get_inv_mass();
	}
	turns = !inv_inertia.is_zero();
}

bool NarrowPair::SolverBody::placement_stands(const PhysicsBody *p_body, PhysicsBody::ImpulseHandling p_handling) const {
	return body == p_body && placement_handling == p_handling && p_handling != PhysicsBody::IMPULSES_BY_CALL && p_body->placement_unchanged_since(placement_changes);
}

bool NarrowPair::SolverBody::placement_holds(PhysicsBody::ImpulseHandling p_now, PhysicsBody::ImpulseHandling p_handling) const {
	return p_now == p_handling && body->placement_unchanged_since(placement_changes);
}

void NarrowPair::SolverBody::read_handling(PhysicsBody::ImpulseHandling p_handling, bool p_beside_calls, bool p_exact_static) {
	handling = p_handling;
	moves = handling == PhysicsBody::IMPULSES_ON_COPY && inv_mass != 0;
	bool lent = handling == PhysicsBody::IMPULSES_ON_COPY && body->lend_velocities(lent_linear, lent_angular);
	live = lent && p_beside_calls;
	if (lent)
		return;
	lent_linear = lent_angular = nullptr;
	if (p_exact_static)
		copy_static_velocities();
	else if (handling != PhysicsBody::IMPULSES_BY_CALL)
		copy_velocities();
}

void NarrowPair::SolverBody::copy_velocities() {
	resting_velocities = false;
	linear_velocity = lanes::of(body->get_linear_velocity());
	angular_velocity = lanes::of(body->get_angular_velocity());
}

// A StaticBody's velocities change only while a move is pending
// (can_process), and a pending move ends, as a teleport does, with a
// placement change counted. So one at rest now, counting no change since
// its velocities were copied at rest, has them still: ground is copied
// once for all the steps it lies still. Nothing else writes a still
// body's copies: impulses leave them alone.
void NarrowPair::SolverBody::copy_static_velocities() {
	bool resting = !static_cast<const StaticBody *>(body)->StaticBody::can_process();
	if (resting && resting_velocities && body->placement_unchanged_since(velocities_changes))
		return;
	copy_velocities();
	resting_velocities = resting;
	velocities_changes = body->get_placement_changes();
}

void NarrowPair::SolverBody::read_velocities() {
	if (handling == PhysicsBody::IMPULSES_ON_COPY && !lent_linear)
		copy_velocities();
}

inline void NarrowPair::SolverBody::load_lent_velocities() {
	if (!lent_linear)
		return;
	linear_velocity = lanes::of(*lent_linear);
	angular_velocity = lanes::of(*lent_angular);
}

inline void NarrowPair::SolverBody::write_lent_velocities() {
	*lent_linear = lanes::to_vector(linear_velocity);
	*lent_angular = lanes::to_vector(angular_velocity);
}

// A live body's fields were written at each impulse, and a call since may
// have changed them again: they stand.
inline void NarrowPair::SolverBody::store_lent_velocities() {
	if (lent_linear && !live)
		write_lent_velocities();
}

inline Lanes NarrowPair::SolverBody::velocity_in_lanes(const Lanes &p_r) const {
	return linear_velocity + lanes::cross(angular_velocity, p_r);
}

__attribute__((always_inline)) inline void NarrowPair::SolverBody::push_in_lanes(const Lanes &p_r, const Lanes &p_impulse) {
	linear_velocity += p_impulse * lanes::splat(inv_mass);
	if (turns)
		angular_velocity += inv_inertia.transform(lanes::cross(p_r, p_impulse));
}

inline Lanes NarrowPair::SolverBody::velocity_at(const Lanes &p_r) {
	if (handling == PhysicsBody::IMPULSES_BY_CALL)
		return lanes::of(body->get_velocity_at_point(lanes::to_vector(p_r)));
	if (live)
		load_lent_velocities();
	return velocity_in_lanes(p_r);
}

// Four times per contact and pass: inlined by force, as the compiler's
// limits leave it a call.
__attribute__((always_inline)) inline void NarrowPair::SolverBody::apply_impulse(const Lanes &p_r, const Lanes &p_impulse) {
	if (handling == PhysicsBody::IMPULSES_BY_CALL) {
		body->apply_impulse(lanes::to_vector(p_r), lanes::to_vector(p_impulse));
		return;
	}
	if (!moves)
		return;
	if (live)
		load_lent_velocities();
	push_in_lanes(p_r, p_impulse);
	if (live)
		write_lent_velocities();
}

void NarrowPair::SolverBody::hand_back_velocities() const {
	if (handling != PhysicsBody::IMPULSES_ON_COPY || lent_linear)
		return;
	body->set_linear_velocity(lanes::to_vector(linear_velocity));
	body->set_angular_velocity(lanes::to_vector(angular_velocity));
}

inline float NarrowPair::SolverBody::rotational_term(const Lanes &p_r, const Lanes &p_dir) const {
	if (!turns)
		return 0;
	return lanes::dot(p_dir, lanes::cross(inv_inertia.transform(lanes::cross(p_r, p_dir)), p_r));
}

namespace {

const Vector3 default_gravity(0, -9.8f, 0);

// p_v normalized, p_length being its length (as Vector3::normalize finds
// it): a contact knows its depth already, the length of its normal.
Vector3 unit_or_zero(const Vector3 &p_v, float p_length) {
	return p_length != 0 ? p_v / p_length : p_v;
}

template <class SideA, class SideB>
float effective_mass_denominator(const SideA &p_A, const Lanes &p_r_A, const SideB &p_B, const Lanes &p_r_B, const Lanes &p_dir) {
	return p_A.inv_mass + p_B.inv_mass + p_A.rotational_term(p_r_A, p_dir) + p_B.rotational_term(p_r_B, p_dir);
}

// The sides of a pair solved against a still body (see against_still):
// each does what SolverBody does for its body, without asking how.
// The still body: impulses leave it, and its velocity at the contact,
// alone.
struct StillSide {
	const NarrowPair::SolverBody &body;
	Lanes velocity; // at the contact
	float inv_mass;

	StillSide(const NarrowPair::SolverBody &p_body, const Lanes &p_velocity) :
			body(p_body), velocity(p_velocity), inv_mass(p_body.inv_mass) {}
	Lanes velocity_at(const Lanes &p_r) const { return velocity; }
	void apply_impulse(const Lanes &p_r, const Lanes &p_impulse) const {}
	float rotational_term(const Lanes &p_r, const Lanes &p_dir) const { return body.rotational_term(p_r, p_dir); }
};

// The other body, solved in its lanes and not live.
struct LanesSide {
	NarrowPair::SolverBody &body;
	float inv_mass;

	explicit LanesSide(NarrowPair::SolverBody &p_body) :
			body(p_body), inv_mass(p_body.inv_mass) {}
	Lanes velocity_at(const Lanes &p_r) const { return body.velocity_in_lanes(p_r); }
	__attribute__((always_inline)) void apply_impulse(const Lanes &p_r, const Lanes &p_impulse) const {
		if (body.moves)
			body.push_in_lanes(p_r, p_impulse);
	}
	float rotational_term(const Lanes &p_r, const Lanes &p_dir) const { return body.rotational_term(p_r, p_dir); }
};

} // namespace

NarrowPair::BodyClass NarrowPair::class_of(const PhysicsBody *p_body) {
	const std::type_info &type = typeid(*p_body);
	if (type == typeid(StaticBody))
		return EXACTLY_STATIC_BODY;
	return type == typeid(RigidBody) ? EXACTLY_RIGID_BODY : OTHER_CLASS;
}

// As StaticBody and RigidBody answer for an object of exactly their class.
PhysicsBody::ImpulseHandling NarrowPair::handling_of(const PhysicsBody *p_body, BodyClass p_class) {
	switch (p_class) {
		case EXACTLY_STATIC_BODY:
			return PhysicsBody::IMPULSES_IGNORED;
		case EXACTLY_RIGID_BODY:
			return PhysicsBody::IMPULSES_ON_COPY;
		default:
			return p_body->get_impulse_handling();
	}
}

// Neither class overrides these two.
bool NarrowPair::is_collidable(const PhysicsBody *p_body, bool p_as_class) {
	return p_as_class ? p_body->PhysicsBody::is_collidable() : p_body->is_collidable();
}

bool NarrowPair::must_avoid_penetration(const PhysicsBody *p_body, bool p_as_class) {
	return p_as_class ? p_body->PhysicsBody::must_avoid_penetration() : p_body->must_avoid_penetration();
}

// A script may override a body's methods whenever Lua runs: asked again
// before each pass and each lift.
void NarrowPair::ask_answers() {
	if (may_answer_A)
		as_class_A = own_rigid(rigid_A, answered_A = body_A->get_impulse_handling());
	if (may_answer_B)
		as_class_B = own_rigid(rigid_B, answered_B = body_B->get_impulse_handling());
}

const RigidBody *NarrowPair::own_rigid(const RigidBody *p_rigid, PhysicsBody::ImpulseHandling p_handling) {
	return p_rigid && p_rigid->methods_are_own_answering(p_handling) ? p_rigid : nullptr;
}

__attribute__((always_inline)) inline bool NarrowPair::both_collidable() const {
	return is_collidable(body_A, as_class_A) && is_collidable(body_B, as_class_B);
}

void NarrowPair::pick_separator(const VolumeSeparatorManager *p_manager) {
	bool pure_A = body_A->is_pure_collision(), pure_B = body_B->is_pure_collision();
	if (pure_A && pure_B) {
		ERR_PRINT("BUG: Narrow Pair of Pure Collisions!");
		return;
	}
	ERR_FAIL_COND(!pure_A && body_A->get_volume().is_null());
	ERR_FAIL_COND(!pure_B && body_B->get_volume().is_null());
	if (pure_A || pure_B)
		return;
	separator = p_manager->find_separator(*body_A->get_volume().operator->(), *body_B->get_volume().operator->());
	if (!separator)
		ERR_PRINT("BUG: No Separator for NarrowPair ");
	ball_on_plane.recognise(body_A, body_B, separator);
}

// Inlined by force into both ways a contact is added: the compiler's
// limits leave it a call. What the contact takes from the bodies (normal,
// masses, the lanes and bias of the passes) is written by prepare_contacts
// and read_solver_bodies before anything reads it; the impulses start anew.
__attribute__((always_inline)) inline void NarrowPair::store_contact(Contact &r_contact, const Vector3 *p_points, const Vector3 &p_local_A, const Vector3 &p_local_B, bool p_in_body_frames, const Vector3 &p_midpoint) {
	r_contact.normal_impulse = 0;
	r_contact.tangent_impulse = 0;
	r_contact.point_A = p_points[swapped ? 1 : 0];
	r_contact.point_B = p_points[swapped ? 0 : 1];
	r_contact.local_point_A = p_local_A;
	r_contact.local_point_B = p_local_B;
	r_contact.in_body_frames = p_in_body_frames;
	r_contact.midpoint = p_midpoint;
	r_contact.depth = r_contact.point_A.distance_to(r_contact.point_B);
}

// A lone contact is compared with none: between bodies that hold still
// while they are told of contacts, its points wait for a second one to be
// taken into the bodies' frames.
void NarrowPair::add_contact(const Vector3 *p_points, bool p_valid) {
	if (!p_valid || is_detached())
		return;
	if (contact_count == 0 && is_solved_on_copies()) {
		add_lone_contact(p_points);
		return;
	}
	Vector3 local_A = p_points[0], local_B = p_points[1];
	to_body_frames(local_A, local_B);
	for (int i = 0; i < contact_count; i++) {
		Contact &stored = contacts[i];
		if (!stored.in_body_frames) {
			to_body_frames(stored.local_point_A, stored.local_point_B);
			stored.in_body_frames = true;
		}
		if (stored.local_point_A.squared_distance_to(local_A) < 4e-6 && stored.local_point_B.squared_distance_to(local_B) < 4e-6)
			return;
	}
	Vector3 midpoint = (p_points[0] + p_points[1]) / 2;
	int slot = contact_count;
	if (contact_count < MAX_PAIR_CONTACTS)
		contact_count++;
	else if ((slot = replacement_slot(midpoint)) == 0)
		return;
	store_contact(contacts[slot], p_points, local_A, local_B, true, midpoint);
}

void NarrowPair::add_lone_contact(const Vector3 *p_points) {
	contact_count = 1;
	store_contact(contacts[0], p_points, p_points[0], p_points[1], false, (p_points[0] + p_points[1]) / 2);
}

void NarrowPair::to_body_frames(Vector3 &r_on_A, Vector3 &r_on_B) const {
	body_A->get_transform().inverse_transform(r_on_A);
	body_B->get_transform().inverse_transform(r_on_B);
}

// Of the two closest candidates (the new midpoint is candidate 0, stored
// contacts 1 to 7 the others; contact 0 always stays), the one nearer the
// centroid of the stored contacts goes: that keeps the spread widest.
int NarrowPair::replacement_slot(const Vector3 &p_midpoint) const {
	Vector3 candidates[MAX_PAIR_CONTACTS];
	Vector3 centroid;
	for (int i = 0; i < MAX_PAIR_CONTACTS; i++) {
		centroid += contacts[i].midpoint;
		candidates[i] = i == 0 ? p_midpoint : contacts[i].midpoint;
	}
	centroid /= MAX_PAIR_CONTACTS;
	float best = 1e20f;
	int best_i = 0, best_j = 1;
	for (int i = 0; i < MAX_PAIR_CONTACTS; i++)
		for (int j = i + 1; j < MAX_PAIR_CONTACTS; j++) {
			float d = candidates[i].squared_distance_to(candidates[j]);
			if (d < best) {
				best = d;
				best_i = i;
				best_j = j;
			}
		}
	return candidates[best_i].squared_distance_to(centroid) < candidates[best_j].squared_distance_to(centroid) ? best_i : best_j;
}

void NarrowPair::detach() {
	body_A = body_B = nullptr;
	separator = nullptr;
	contact_count = 0;
}

void NarrowPair::collide(float p_step) {
	if (is_detached())
		return;
	friction = 1.0f;
	solvers_read = false;
	placements_read = false;
	handling_A = handling_of(body_A, class_A);
	handling_B = handling_of(body_B, class_B);
	contact_count = 0;
	gather_contacts();
	prepare_contacts();
}

void NarrowPair::gather_contacts() {
	if (ball_on_plane.applies(handling_A, handling_B)) {
		gather_ball_on_plane();
		return;
	}
	if (body_A->is_pure_collision()) {
		if (!body_B->is_freezen())
			collide_pure(body_A, body_B);
	} else if (body_B->is_pure_collision()) {
		if (!body_A->is_freezen()) {
			swapped = true; // the pure body reports its own point first
			collide_pure(body_B, body_A);
			swapped = false;
		}
	} else if (separator) {
		separator->separate(*body_A->get_volume().operator->(), body_A->get_transform(), *body_B->get_volume().operator->(), body_B->get_transform(), this);
		friction = body_B->get_friction() * body_A->get_friction();
	}
}

// Neither body is pure, and both are solved on copies: the one contact is
// the step's first.
void NarrowPair::gather_ball_on_plane() {
	Vector3 points[2];
	if (ball_on_plane.separate(points))
		add_lone_contact(points);
	friction = ball_on_plane.get_friction();
}

// A peer without a volume was refused at construction; it gives nothing.
void NarrowPair::collide_pure(PhysicsBody *p_pure, PhysicsBody *p_other) {
	IRef<Volume> volume = p_other->get_volume();
	if (volume.is_null())
		return;
	float f = p_other->get_friction();
	float bounce = 0;
	p_pure->collide_volume(volume, p_other->get_transform(), this, f, bounce);
	friction = f;
}

// The bodies are read afresh for each contact, and their owners asked
// after it was told: a body may move or lose its owner when told of a
// contact. Bodies solved on copies hear of contacts without changing (see
// PhysicsBody::ImpulseHandling): a pair of them is read once, and of
// those a body whose placement stands since an earlier step not at all.
void NarrowPair::prepare_contacts() {
	bool read_once = is_solved_on_copies();
	SolverBody &solver_A = step_solver_A, &solver_B = step_solver_B;
	// Told of contacts, bodies solved on copies run no script that could
	// override a method: they answer as they did when gathered.
	bool plain_A = read_once && is_plain(class_A, rigid_A, handling_A);
	bool plain_B = read_once && is_plain(class_B, rigid_B, handling_B);
	bool owned = false;
	for (int i = 0; i < contact_count; i++) {
		bool reading = i == 0 || !read_once;
		if (reading)
			read_placements(read_once);
		prepare_contact(contacts[i], solver_A, solver_B, plain_A, plain_B);
		if (reading)
			owned = !body_A->get_owner().is_null() || !body_B->get_owner().is_null();
		if (owned)
			collision_callback.call(body_A, body_B, contacts[i].normal);
	}
	placements_read = read_once && contact_count > 0;
}

void NarrowPair::read_placements(bool p_may_stand) {
	if (!p_may_stand || !step_solver_A.placement_stands(body_A, handling_A))
		read_placement_A();
	if (!p_may_stand || !step_solver_B.placement_stands(body_B, handling_B))
		read_placement_B();
}

// PhysicsBody's notify_contact only wakes a sleeping body: an awake one
// is not called.
inline void NarrowPair::tell_contact(PhysicsBody *p_body, bool p_plain, PhysicsBody *p_other, const Vector3 &p_point, const Vector3 &p_normal) {
	if (!p_plain || p_body->PhysicsBody::is_freezen())
		p_body->notify_contact(p_other, p_point, p_normal);
}

void NarrowPair::prepare_contact(Contact &p_contact, const SolverBody &p_A, const SolverBody &p_B, bool p_plain_A, bool p_plain_B) {
	Vector3 r_A = p_contact.point_A - p_A.origin;
	Vector3 r_B = p_contact.point_B - p_B.origin;
	p_contact.normal = unit_or_zero(p_contact.point_A - p_contact.point_B, p_contact.depth);
	float k = effective_mass_denominator(p_A, lanes::of(r_A), p_B, lanes::of(r_B), lanes::of(p_contact.normal));
	// Nothing moves along the normal (two immovable bodies): no impulse.
	p_contact.normal_mass = k < 1e-12 ? 0 : 1 / k;
	tell_contact(body_A, p_plain_A, body_B, r_B, p_contact.normal);
	tell_contact(body_B, p_plain_B, body_A, r_A, -p_contact.normal);
}

Vector3 NarrowPair::get_up() const {
	return -gravity->get_normalized();
}

// Between the passes of a step only impulses act, and on the engine's own
// bodies they change velocities only: the rest is read at the first pass.
// A body whose calls a subclass may have changed is read afresh each pass.
bool NarrowPair::begin_pass() {
	if (is_detached())
		return false;
	read_answers();
	if (!both_collidable())
		return false;
	if (!solvers_read || handling_A == PhysicsBody::IMPULSES_BY_CALL || handling_B == PhysicsBody::IMPULSES_BY_CALL) {
		read_solver_bodies();
		solvers_read = true;
	} else {
		step_solver_A.read_velocities();
		step_solver_B.read_velocities();
	}
	return true;
}

void NarrowPair::load_lent_velocities() {
	step_solver_A.load_lent_velocities();
	step_solver_B.load_lent_velocities();
}

void NarrowPair::store_lent_velocities() {
	step_solver_A.store_lent_velocities();
	step_solver_B.store_lent_velocities();
}

void NarrowPair::end_pass() {
	step_solver_A.hand_back_velocities();
	step_solver_B.hand_back_velocities();
}

// Between passes in a row nothing but this pair changes its bodies: what
// begin_pass would read again is what end_pass left. A body solved by
// calls may answer otherwise at each pass: its passes all run.
bool NarrowPair::solve(int p_passes) {
	if (p_passes <= 0 || !begin_pass())
		return false;
	if (against_still)
		return still_A ? solve_against_still<true>(p_passes) : solve_against_still<false>(p_passes);
	load_lent_velocities();
	bool may_settle = is_solved_on_copies();
	bool changed = true;
	for (int pass = 0; pass < p_passes && (changed || !may_settle); pass++)
		changed = solve_contacts();
	store_lent_velocities();
	end_pass();
	return changed;
}

bool NarrowPair::solve_contacts() {
	bool changed = false;
	for (int i = 0; i < contact_count; i++)
		changed |= solve_contact(contacts[i], step_solver_A, step_solver_B);
	return changed;
}

// As solve's passes over the one contact: the still body has no lent
// velocities to load or store, nor any to hand back.
template <bool STILL_A>
bool NarrowPair::solve_against_still(int p_passes) {
	SolverBody &moving = STILL_A ? step_solver_B : step_solver_A;
	StillSide still(STILL_A ? step_solver_A : step_solver_B, still_velocity);
	LanesSide lanes(moving);
	moving.load_lent_velocities();
	bool changed = true;
	for (int pass = 0; pass < p_passes && changed; pass++) {
		if constexpr (STILL_A)
			changed = solve_contact(contacts[0], still, lanes);
		else
			changed = solve_contact(contacts[0], lanes, still);
	}
	moving.store_lent_velocities();
	return changed;
}

namespace {

bool solved_on_copies(PhysicsBody::ImpulseHandling p_handling) {
	return p_handling != PhysicsBody::IMPULSES_BY_CALL;
}

// Whether p_body, handled so, may take impulses while p_other_A and
// p_other_B are solved.
bool changes_none_of(const PhysicsBody *p_body, PhysicsBody::ImpulseHandling p_handling, const PhysicsBody *p_other_A, const PhysicsBody *p_other_B) {
	return p_handling == PhysicsBody::IMPULSES_IGNORED || (p_body != p_other_A && p_body != p_other_B);
}

} // namespace

bool NarrowPair::is_solved_on_copies() const {
	return solved_on_copies(handling_A) && solved_on_copies(handling_B);
}

bool NarrowPair::can_solve_beside(const NarrowPair &p_other) const {
	if (is_detached() || p_other.is_detached() || !is_solved_on_copies() || !p_other.is_solved_on_copies())
		return false;
	return changes_none_of(body_A, handling_A, p_other.body_A, p_other.body_B) && changes_none_of(body_B, handling_B, p_other.body_A, p_other.body_B) && changes_none_of(p_other.body_A, p_other.handling_A, body_A, body_B) && changes_none_of(p_other.body_B, p_other.handling_B, body_A, body_B);
}

// A body read while a later pair begins could end an earlier one (its
// calls may run a script): that one then solves nothing more.
// Every pair here is solved on copies: one whose pass changed nothing is
// settled, and sits out the passes left.
int NarrowPair::solve_side_by_side(NarrowPair *const *p_pairs, int p_count, int p_passes) {
	ERR_FAIL_COND_V(p_count > MAX_SIDE_BY_SIDE, 0);
	if (p_passes <= 0)
		return 0;
	enum {
		NOT_SOLVING = -1
	};
	int counts[MAX_SIDE_BY_SIDE] = {}; // the contacts each solves in this pass
	for (int p = 0; p < p_count; p++)
		counts[p] = p_pairs[p]->begin_pass() ? p_pairs[p]->contact_count : NOT_SOLVING;
	for (int p = 0; p < p_count; p++)
		if (p_pairs[p]->is_detached())
			counts[p] = NOT_SOLVING;
	SideBySideContacts lanes(p_pairs, counts, p_count);
	int changed = lanes.solve(p_passes);
	lanes.store(); // all stored before any hand-back call runs
	for (int p = 0; p < p_count; p++)
		if (counts[p] != NOT_SOLVING)
			p_pairs[p]->end_pass();
	return changed;
}

// Reads the bodies, and what each contact takes from them for the passes
// they hold for. The placements read for this step's contacts stand while
// both bodies answer as they did and count no change since (a script may
// move or weigh a body between the phases). A body that avoids penetration
// itself gets no bias on contacts that hold it up: it is lifted out by
// avoid_penetration instead.
void NarrowPair::read_solver_bodies() {
	bool beside_calls = !is_solved_on_copies();
	bool placements_hold = placements_read && step_solver_A.placement_holds(handling_now_A(), handling_A) && step_solver_B.placement_holds(handling_now_B(), handling_B);
	placements_read = false;
	if (!placements_hold)
		read_placement_A();
	step_solver_A.read_handling(handling_A, beside_calls, class_A == EXACTLY_STATIC_BODY);
	if (!placements_hold)
		read_placement_B();
	step_solver_B.read_handling(handling_B, beside_calls, class_B == EXACTLY_STATIC_BODY);
	bool avoiding = must_avoid_penetration(body_A, as_class_A) || must_avoid_penetration(body_B, as_class_B);
	Vector3 up = avoiding ? get_up() : Vector3(); // read only while avoiding
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		c.pass_normal = lanes::of(c.normal);
		c.r_A = lanes::of(c.point_A - step_solver_A.origin);
		c.r_B = lanes::of(c.point_B - step_solver_B.origin);
		c.bias = avoiding && c.normal.dot(up) > 0.9 ? 0.0f : 9.0f * MAX(c.depth - 0.0001f, 0.0f);
	}
	read_still_velocity();
}

// A body that ignores impulses keeps its velocities over the step, and the
// contact its point: its velocity there is read once, as velocity_at
// would read it at each impulse. The other body is not live: both are
// solved on copies.
void NarrowPair::read_still_velocity() {
	bool still_B = handling_B == PhysicsBody::IMPULSES_IGNORED && handling_A == PhysicsBody::IMPULSES_ON_COPY && step_solver_A.lent_linear;
	still_A = handling_A == PhysicsBody::IMPULSES_IGNORED && handling_B == PhysicsBody::IMPULSES_ON_COPY && step_solver_B.lent_linear;
	against_still = contact_count == 1 && (still_A || still_B);
	if (against_still)
		still_velocity = still_A ? step_solver_A.velocity_in_lanes(contacts[0].r_A) : step_solver_B.velocity_in_lanes(contacts[0].r_B);
}

template <class SideA, class SideB>
inline bool NarrowPair::solve_contact(Contact &p_contact, SideA &p_A, SideB &p_B) {
	float normal_change = push_apart(p_contact, p_A, p_B);
	hold_back(p_contact, normal_change, p_A, p_B);
	return normal_change != 0;
}

// Returns the change of the normal impulse.
template <class SideA, class SideB>
inline float NarrowPair::push_apart(Contact &p_contact, SideA &p_A, SideB &p_B) {
	const Lanes &r_A = p_contact.r_A, &r_B = p_contact.r_B, &normal = p_contact.pass_normal;
	Lanes dv = p_B.velocity_at(r_B) - p_A.velocity_at(r_A);
	float lambda = (p_contact.bias - lanes::dot(normal, dv)) * p_contact.normal_mass;
	float old = p_contact.normal_impulse;
	p_contact.normal_impulse = MAX(old + lambda, 0.0f);
	float delta = p_contact.normal_impulse - old;
	p_A.apply_impulse(r_A, normal * lanes::splat(-delta));
	p_B.apply_impulse(r_B, normal * lanes::splat(delta));
	return delta;
}

template <class SideA, class SideB>
inline void NarrowPair::hold_back(Contact &p_contact, float p_normal_change, SideA &p_A, SideB &p_B) {
	if (p_normal_change != 0 && fabsf(friction) >= 1e-5)
		apply_friction(p_contact, p_A, p_B);
}

// Coulomb friction against the sliding velocity, the accumulated tangent
// impulse held within friction times the normal impulse.
template <class SideA, class SideB>
void NarrowPair::apply_friction(Contact &p_contact, SideA &p_A, SideB &p_B) {
	const Lanes &r_A = p_contact.r_A, &r_B = p_contact.r_B, &normal = p_contact.pass_normal;
	Lanes dv = p_B.velocity_at(r_B) - p_A.velocity_at(r_A);
	Lanes slide = dv - normal * lanes::splat(lanes::dot(dv, normal));
	float speed = lanes::length(slide);
	if (speed <= 1e-5)
		return;
	Lanes t = slide / lanes::splat(speed);
	float k = effective_mass_denominator(p_A, r_A, p_B, r_B, t);
	if (k < 1e-12)
		return;
	float limit = friction * p_contact.normal_impulse;
	float old = p_contact.tangent_impulse;
	p_contact.tangent_impulse = CLAMP(old - speed / k, -limit, limit);
	float delta = p_contact.tangent_impulse - old;
	p_A.apply_impulse(r_A, t * lanes::splat(-delta));
	p_B.apply_impulse(r_B, t * lanes::splat(delta));
}

// Pushes the body that must not penetrate out of the lowest contact that
// holds it up, by its depth along the contact normal.
void NarrowPair::avoid_penetration() {
	if (is_detached())
		return;
	read_answers();
	if (as_class_A && as_class_B)
		return; // neither avoids penetration itself, and asking changes nothing
	if (!both_collidable())
		return;
	bool avoid_A = must_avoid_penetration(body_A, as_class_A), avoid_B = must_avoid_penetration(body_B, as_class_B);
	if (!avoid_A && !avoid_B)
		return;
	Vector3 up = get_up();
	const Contact *lowest = nullptr;
	for (int i = 0; i < contact_count; i++)
		if (contacts[i].normal.dot(up) > 0.9 && (!lowest || contacts[i].midpoint.dot(up) < lowest->midpoint.dot(up)))
			lowest = &contacts[i];
	if (!lowest)
		return;
	float d = lowest->depth - 0.0001f;
	if (d <= 0)
		return;
	if (avoid_A && avoid_B)
		avoid_A = body_B->get_transform().get_translation().dot(up) < body_A->get_transform().get_translation().dot(up);
	if (avoid_A)
		move_body(body_A, lowest->normal * -d);
	else
		move_body(body_B, lowest->normal * d);
}

void NarrowPair::move_body(PhysicsBody *p_body, const Vector3 &p_displacement) {
	Matrix4 transform = p_body->get_transform();
	transform.set_translation(transform.get_translation() + p_displacement);
	p_body->set_transform(transform);
	IRef<IAPI> owner = p_body->get_owner();
	if (!owner.is_null())
		owner->call("avoid_penetration_notify", List<Variant>());
}

NarrowPair::NarrowPair(PhysicsBody *p_first, PhysicsBody *p_second, const VolumeSeparatorManager *p_manager) :
		body_A(p_first), body_B(p_second), gravity(&default_gravity) {
	if (body_B->get_serial() < body_A->get_serial())
		SWAP(body_A, body_B);
	class_A = class_of(body_A);
	class_B = class_of(body_B);
	rigid_A = dynamic_cast<const RigidBody *>(body_A);
	rigid_B = dynamic_cast<const RigidBody *>(body_B);
	as_class_A = class_A != OTHER_CLASS;
	as_class_B = class_B != OTHER_CLASS;
	may_answer_A = !as_class_A && rigid_A && rigid_A->methods_are_own_answering(PhysicsBody::IMPULSES_ON_COPY);
	may_answer_B = !as_class_B && rigid_B && rigid_B->methods_are_own_answering(PhysicsBody::IMPULSES_ON_COPY);
	pick_separator(p_manager);
}

NarrowPair::~NarrowPair() {
	collision_callback.clear();
}
