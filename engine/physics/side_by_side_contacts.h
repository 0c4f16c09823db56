#ifndef SIDE_BY_SIDE_CONTACTS_H
#define SIDE_BY_SIDE_CONTACTS_H

// The solver passes of pairs solved side by side, one pair per SSE lane.

#include "physics/narrow_pair.h"

// Up to NarrowPair::MAX_SIDE_BY_SIDE pairs that may share their passes,
// copied apart into vectors with one lane per pair: the lanes hold no
// common changed body, so each lane runs the very float operations of
// NarrowPair::solve_contact on its own pair, in the same order, and gives
// the same bits, while one instruction serves four pairs. A branch of the
// single solve (a body that does not move or turn, friction that does not
// act, a contact past the pair's count) is a mask here: a lane it leaves
// out keeps its values.
// Invariant: every loaded pair is solved on copies and has begun its pass;
// lanes of no pair are zeros and never active. Nothing is written back to
// the pairs, nor to the velocities their bodies lend, before store().
class SideBySideContacts {
public:
	typedef float Quad __attribute__((vector_size(16)));
	typedef int QuadMask __attribute__((vector_size(16)));

	struct Vector3Quad {
		Quad x, y, z;
	};

private:
	// What a pass reads and changes of one side of the pairs.
	struct BodyQuad {
		Vector3Quad linear, angular;
		Vector3Quad inv_inertia[4]; // the tensor's columns, translation last
		Quad inv_mass;
		QuadMask moves, turns;
	};
	struct ContactQuad {
		Vector3Quad normal, r_A, r_B;
		Quad normal_mass, bias, normal_impulse, tangent_impulse;
	};

	NarrowPair *const *pairs;
	int pair_count;
	int loaded_counts[NarrowPair::MAX_SIDE_BY_SIDE]; // the contact count of each lane's pair, negative when not solving
	QuadMask counts; // the contacts each lane solves in this pass; 0 once settled or when not solving
	Quad friction;
	QuadMask friction_acts;
	BodyQuad body_A, body_B;
	ContactQuad contacts[NarrowPair::MAX_PAIR_CONTACTS];

	struct BodyOps;

	void load_lane(int p_lane, NarrowPair &p_pair, int p_count);
	// Both halves of contact p_index in every lane where p_active is set:
	// the lanes whose normal impulse changed.
	QuadMask solve_contact(int p_index, QuadMask p_active);
	void apply_friction(ContactQuad &p_contact, QuadMask p_acting);

public:
	// p_counts[p] is the contact count of p_pairs[p], or negative for a
	// pair that solves nothing in this pass.
	SideBySideContacts(NarrowPair *const *p_pairs, const int *p_counts, int p_pair_count);
	SideBySideContacts(const SideBySideContacts &) = delete;
	SideBySideContacts &operator=(const SideBySideContacts &) = delete;

	// p_passes passes, a lane whose pass changed no impulse sitting out the
	// passes left. The lanes whose last pass changed an impulse: bit p for
	// lane p.
	int solve(int p_passes);
	// Hands the velocities and impulses back to the pairs that solved, and
	// to the bodies that lend their velocities.
	void store() const;
};

#endif
