#ifndef NARROW_PAIR_H
#define NARROW_PAIR_H

#include "collision/volume_separator.h"
#include "physics/ball_on_plane.h"
#include "physics/physics_body.h"
#include "physics/rigid_body.h"
#include "physics/solver_lanes.h"

// The contact state of two bodies whose boxes overlap. Each step the world
// calls collide once (gather this step's contacts), solve once per solver
// pass (normal impulses with a penetration bias, Coulomb friction; the
// passes may end once one changes nothing, see PairSchedule) and
// avoid_penetration once. Contacts live one step; impulses accumulate over
// the passes of that step only. Bodies and separator are not owned and must
// outlive the pair.
class NarrowPair : public VolumeContactHandler {
public:
	enum {
		MAX_PAIR_CONTACTS = 8
	};

	// What every solver pass reads comes first: one cache line of it.
	struct Contact {
		// Read with the bodies for the passes of a step, in lanes: the
		// normal, and the points relative to the origins.
		Lanes pass_normal = Lanes{};
		Lanes r_A = Lanes{}, r_B = Lanes{};
		float normal_impulse = 0;
		float tangent_impulse = 0;
		float normal_mass = 0; // 0 when nothing can move along the normal
		float bias = 0; // the push out of the penetration
		Vector3 normal; // from A into B for penetrating volumes; zero when the points meet
		Vector3 point_A, point_B; // world points on A and on B
		Vector3 local_point_A; // the first reported point in A's frame
		Vector3 local_point_B; // the second reported point in B's frame
		Vector3 midpoint;
		float depth = 0; // |point_B - point_A|
		bool in_body_frames = false; // else the two local points are still as reported
	};

	typedef Method3<PhysicsBody *, PhysicsBody *, const Vector3 &> CollisionCallback;

	// What the solver reads of one body: each read is a virtual call, some
	// copying a matrix, and impulses change velocities only, so origin,
	// mass and inertia hold for a whole pass. A body that allows it has its
	// velocities changed here by the impulses, in lanes: loaded from its
	// own fields before the passes and stored there after them when it
	// lends them, else copied through its calls and handed back at the end
	// of the pass. A lent body beside one solved by calls is read and
	// written through at each impulse instead (live): the calls may read
	// or change it meanwhile, as they could while the solver wrote its
	// fields directly. Not copyable: two copies would each store their
	// lanes over the same lent fields.
	struct SolverBody {
		PhysicsBody *body = nullptr;
		PhysicsBody::ImpulseHandling handling = PhysicsBody::IMPULSES_BY_CALL;
		Vector3 origin;
		LanesMatrix inv_inertia;
		// False for a tensor of zeros (an immovable body's): impulses
		// then never turn it, and the terms it would add are all zero.
		bool turns = false;
		// Solved on copies with a mass that impulses move: false for a body
		// that ignores them, or is immovable.
		bool moves = false;
		bool live = false; // lent, beside a body solved by calls
		float inv_mass = 0;
		Vector3 *lent_linear = nullptr; // the body's own fields; null unless lent
		Vector3 *lent_angular = nullptr;
		Lanes linear_velocity = Lanes{}; // unused while impulses go by call
		Lanes angular_velocity = Lanes{};

		Uint32 placement_changes = 0; // the body's count when its placement was read
		// The handling the pair asked of the body in the step it was read:
		// a body solved by calls may answer other than its fields.
		PhysicsBody::ImpulseHandling placement_handling = PhysicsBody::IMPULSES_BY_CALL;

		// Origin, inertia and mass: all a contact's effective mass needs.
		// p_own is the body when it is a RigidBody whose methods are its
		// class's own: read where the class keeps them, without a call.
		void read_placement(PhysicsBody *p_body, PhysicsBody::ImpulseHandling p_handling, const RigidBody *p_own);
		// Whether what read_placement read of p_body, in this step or an
		// earlier one, still holds for it handled as p_handling: it was
		// read handled so, on copies, and counts no change since. Asks the
		// body nothing: static ground is read once for all the steps it
		// stays where it is.
		bool placement_stands(const PhysicsBody *p_body, PhysicsBody::ImpulseHandling p_handling) const;
		// Whether what read_placement read still holds for a body handled
		// as p_handling that answers p_now: the same, with no change
		// counted since.
		bool placement_holds(PhysicsBody::ImpulseHandling p_now, PhysicsBody::ImpulseHandling p_handling) const;
		// Whether the velocities copied last are those of a StaticBody at
		// rest (no move pending), with its placement count then.
		bool resting_velocities = false;
		Uint32 velocities_changes = 0;

		// The rest, for the passes: how impulses reach the body's velocities.
		// p_exact_static: the body is of exactly StaticBody.
		void read_handling(PhysicsBody::ImpulseHandling p_handling, bool p_beside_calls, bool p_exact_static);
		void copy_velocities();
		void copy_static_velocities();
		// Impulses leave an ignoring body's velocities as the first pass
		// read them.
		void read_velocities();
		void load_lent_velocities();
		void write_lent_velocities();
		void store_lent_velocities();
		// p_r is relative to the body's origin.
		Lanes velocity_at(const Lanes &p_r);
		void apply_impulse(const Lanes &p_r, const Lanes &p_impulse);
		// What the two above do for a body solved in its lanes and not
		// live, without asking how it is solved (the impulse only for a
		// body that moves).
		Lanes velocity_in_lanes(const Lanes &p_r) const;
		void push_in_lanes(const Lanes &p_r, const Lanes &p_impulse);
		void hand_back_velocities() const;
		// The rotational part of the effective mass along a direction.
		float rotational_term(const Lanes &p_r, const Lanes &p_dir) const;

		SolverBody() {}
		SolverBody(const SolverBody &) = delete;
		SolverBody &operator=(const SolverBody &) = delete;
	};

private:
	friend class SideBySideContacts;

	// The fields a solver pass reads come first, the contacts' storage
	// last: passes over many pairs then touch few cache lines of each.
	int contact_count = 0; // contacts [0, contact_count) are this step's
	float friction = 1.0f;
	// A has the lower serial, so the order is the same on every run.
	PhysicsBody *body_A; // both null once detached
	PhysicsBody *body_B;
	// The engine's own body classes. An object of exactly one of them is
	// asked nothing its class answers for it: whether it collides and
	// must avoid penetration (as PhysicsBody answers), how it takes
	// impulses (a StaticBody ignores them, a RigidBody takes them on
	// copies). That spares several calls per pair and step. An object
	// keeps its class for life: known at construction.
	enum BodyClass : Uint8 {
		OTHER_CLASS,
		EXACTLY_STATIC_BODY,
		EXACTLY_RIGID_BODY,
	};
	BodyClass class_A = OTHER_CLASS, class_B = OTHER_CLASS;
	// Each body as a RigidBody, null for a body of another class.
	const RigidBody *rigid_A = nullptr, *rigid_B = nullptr;
	// Whether a body answers what PhysicsBody answers for it (whether it
	// collides and must avoid penetration) as of the last read_answers: a
	// body of one of the classes above, or a RigidBody whose methods are
	// its class's own as its handling then told (a script's overriding
	// nothing). For such a body of another class the handling is asked
	// instead of those questions, once, and kept for the pass.
	bool as_class_A = false, as_class_B = false;
	// Whether a body of another class may answer so (a RigidBody that did
	// not keep plain impulses when the pair was made): only such a body is
	// asked its handling for it, and a pair without one asks nothing.
	bool may_answer_A = false, may_answer_B = false;
	PhysicsBody::ImpulseHandling answered_A = PhysicsBody::IMPULSES_BY_CALL;
	PhysicsBody::ImpulseHandling answered_B = PhysicsBody::IMPULSES_BY_CALL;
	// Asked each step: a script body's answer changes when its script
	// overrides one of its methods.
	PhysicsBody::ImpulseHandling handling_A = PhysicsBody::IMPULSES_BY_CALL;
	PhysicsBody::ImpulseHandling handling_B = PhysicsBody::IMPULSES_BY_CALL;
	VolumeSeparator *separator = nullptr; // null when a body is pure, or refused
	BallOnPlane ball_on_plane; // set for a ball on a floor, separated without the separator's calls
	bool swapped = false; // set while a pure body B reports its point first
	// The gravity "up" is read from: the adopting world's, a default before.
	const Vector3 *gravity;

	CollisionCallback collision_callback;

	// What the first solver pass of a step read, for the passes after it.
	bool solvers_read = false;
	// The placements of both bodies were read for this step's contacts
	// into the step's solver bodies, which the first pass may keep.
	bool placements_read = false;
	SolverBody step_solver_A;
	SolverBody step_solver_B;
	// Read with the solver bodies for the step: one contact between a body
	// that impulses leave alone (its velocity at the contact then holds
	// for the step) and one solved in its own lent fields. The passes then
	// know how each body takes an impulse and need not ask at each one
	// (solve_against_still), with the same float operations in the same
	// order.
	bool against_still = false;
	bool still_A = false; // which of the two is the still one
	Lanes still_velocity = Lanes{}; // the still body's at the contact

	// Only this step's: nothing reads an earlier step's contacts, and a
	// second array would double what every step walks.
	Contact contacts[MAX_PAIR_CONTACTS];

	static BodyClass class_of(const PhysicsBody *p_body);
	// The body's answers, asked only of another class.
	static PhysicsBody::ImpulseHandling handling_of(const PhysicsBody *p_body, BodyClass p_class);
	// Asked only of a body that does not answer as its class (p_as_class).
	static bool is_collidable(const PhysicsBody *p_body, bool p_as_class);
	static bool must_avoid_penetration(const PhysicsBody *p_body, bool p_as_class);
	// Brings as_class_A and as_class_B up to date.
	void read_answers() {
		if (may_answer_A || may_answer_B)
			ask_answers();
	}
	void ask_answers();
	// The handling a body answers now, asked at most once since read_answers.
	PhysicsBody::ImpulseHandling handling_now_A() const { return may_answer_A ? answered_A : handling_of(body_A, class_A); }
	PhysicsBody::ImpulseHandling handling_now_B() const { return may_answer_B ? answered_B : handling_of(body_B, class_B); }
	// p_rigid when its methods are its class's own, handled as p_handling.
	static const RigidBody *own_rigid(const RigidBody *p_rigid, PhysicsBody::ImpulseHandling p_handling);
	void read_placement_A() { step_solver_A.read_placement(body_A, handling_A, own_rigid(rigid_A, handling_A)); }
	void read_placement_B() { step_solver_B.read_placement(body_B, handling_B, own_rigid(rigid_B, handling_B)); }
	bool both_collidable() const;

	void pick_separator(const VolumeSeparatorManager *p_manager);
	void gather_contacts();
	void gather_ball_on_plane();
	void collide_pure(PhysicsBody *p_pure, PhysicsBody *p_other);
	void prepare_contacts();
	// Reads both placements; p_may_stand keeps one that stands.
	void read_placements(bool p_may_stand);
	// Its normal and effective mass from the bodies as read; tells both.
	// p_plain_A, p_plain_B: the body's notify_contact is PhysicsBody's.
	void prepare_contact(Contact &p_contact, const SolverBody &p_A, const SolverBody &p_B, bool p_plain_A, bool p_plain_B);
	// Whether the body, handled as p_handling and told of contacts with
	// no script running, answers as PhysicsBody does for its class.
	bool is_plain(BodyClass p_class, const RigidBody *p_rigid, PhysicsBody::ImpulseHandling p_handling) const { return p_class != OTHER_CLASS || own_rigid(p_rigid, p_handling); }
	static void tell_contact(PhysicsBody *p_body, bool p_plain, PhysicsBody *p_other, const Vector3 &p_point, const Vector3 &p_normal);
	// The first contact of a step between bodies solved on copies: it is
	// compared with none (see add_contact).
	void add_lone_contact(const Vector3 *p_points);
	void store_contact(Contact &r_contact, const Vector3 *p_points, const Vector3 &p_local_A, const Vector3 &p_local_B, bool p_in_body_frames, const Vector3 &p_midpoint);
	// Points reported on A and on B, into A's and B's frames: contacts
	// are told apart there.
	void to_body_frames(Vector3 &r_on_A, Vector3 &r_on_B) const;
	// The slot a new contact takes in a full array; 0 drops it.
	int replacement_slot(const Vector3 &p_midpoint) const;
	Vector3 get_up() const;
	void read_solver_bodies();
	// The halves of a solver pass around its contacts: false when the pair
	// solves nothing this pass.
	bool begin_pass();
	// Around the passes themselves, once every pair solved with this one
	// has begun: no call of a body runs between them but those of a body
	// solved by calls.
	void load_lent_velocities();
	void store_lent_velocities();
	void end_pass();
	// One pass over the contacts: whether it changed any impulse.
	bool solve_contacts();
	// A contact's solve in its two halves (SideBySideContacts does the
	// same in lanes, operation for operation: a change here is one there).
	// push_apart returns the change of the normal impulse; friction acts
	// only when that is not zero, so a zero change leaves the contact as
	// it was.
	// Each side is a SolverBody, or a side that knows how its body takes
	// impulses for the step (see the source).
	template <class SideA, class SideB>
	bool solve_contact(Contact &p_contact, SideA &p_A, SideB &p_B);
	template <class SideA, class SideB>
	float push_apart(Contact &p_contact, SideA &p_A, SideB &p_B);
	template <class SideA, class SideB>
	void hold_back(Contact &p_contact, float p_normal_change, SideA &p_A, SideB &p_B);
	template <class SideA, class SideB>
	void apply_friction(Contact &p_contact, SideA &p_A, SideB &p_B);
	template <bool STILL_A>
	bool solve_against_still(int p_passes);
	void read_still_velocity();
	void move_body(PhysicsBody *p_body, const Vector3 &p_displacement);

public:
	void add_contact(const Vector3 *p_points, bool p_valid) override;
	void collide(float p_step);
	// p_passes solver passes in a row: more than one only for a pair whose
	// changed bodies no other pair of the step touches. Returns whether the
	// last pass run changed an impulse. Solved on copies, a pass that
	// changes none leaves the state every later pass starts from as it
	// found it: the passes end there, with the same result.
	bool solve(int p_passes = 1);
	// Whether this pair and p_other, solved after it, may share their
	// solver passes: both solved on copies, with no body in common that
	// impulses change (a body that ignores them, such as static ground, is
	// only read). Each body then gets its impulses in the same order as
	// when the pairs are solved one after the other.
	bool can_solve_beside(const NarrowPair &p_other) const;
	enum {
		MAX_SIDE_BY_SIDE = 4
	};
	// p_passes solver passes over up to MAX_SIDE_BY_SIDE pairs, each able to
	// be solved beside every other, one pair in each lane of the solver's
	// vectors (SideBySideContacts): bit for bit the pairs' solve(p_passes)
	// one after the other.
	// Returns the pairs whose last pass run changed an impulse: bit p for
	// p_pairs[p], each bit what that pair's solve(p_passes) returns.
	static int solve_side_by_side(NarrowPair *const *p_pairs, int p_count, int p_passes = 1);
	// Neither body is solved through its calls (as of the last collide).
	bool is_solved_on_copies() const;
	// Whether this step's impulses may change body A, body B: false for a
	// body that ignores them.
	bool changes_body_A() const { return handling_A != PhysicsBody::IMPULSES_IGNORED; }
	bool changes_body_B() const { return handling_B != PhysicsBody::IMPULSES_IGNORED; }
	void avoid_penetration();

	// Makes the pair inert for good: it forgets its bodies and gathers,
	// solves and moves nothing. For a pair ended while it is still listed.
	void detach();
	bool is_detached() const { return !body_A; }

	// p_gravity lives as long as the pair (the world's settings).
	void set_world_gravity(const Vector3 *p_gravity) { gravity = p_gravity; }
	void set_collision_callback(const CollisionCallback &p_callback) { collision_callback = p_callback; }

	PhysicsBody *get_body_A() const { return body_A; }
	PhysicsBody *get_body_B() const { return body_B; }
	VolumeSeparator *get_separator() const { return separator; }
	float get_friction() const { return friction; }
	int get_contact_count() const { return contact_count; }
	const Contact &get_contact(int p_index) const { return contacts[p_index]; }

	// A non-pure body without a volume is refused with a report: the pair
	// then never gathers contacts.
	NarrowPair(PhysicsBody *p_first, PhysicsBody *p_second, const VolumeSeparatorManager *p_manager);
	NarrowPair(const NarrowPair &) = delete;
	NarrowPair &operator=(const NarrowPair &) = delete;
	~NarrowPair() override;
};

#endif
