#include "physics/side_by_side_contacts.h"

#include <cmath>
#include <xmmintrin.h>

// Every helper is inlined by force: a vector triple returned from a call
// goes through memory, which costs more than the arithmetic.
#define LANE_OP __attribute__((always_inline)) inline

namespace {

typedef SideBySideContacts::Quad Quad;
typedef SideBySideContacts::QuadMask QuadMask;
typedef SideBySideContacts::Vector3Quad Vector3Quad;

// The single solve compares floats with doubles (speed <= 1e-5,
// k < 1e-12): the same answers come from the nearest floats below.
float largest_float_at_most(double p_bound) {
	float f = float(p_bound);
	return double(f) > p_bound ? nextafterf(f, -INFINITY) : f;
}

float largest_float_below(double p_bound) {
	float f = float(p_bound);
	return double(f) >= p_bound ? nextafterf(f, -INFINITY) : f;
}

const float SLIDE_AT_REST = largest_float_at_most(1e-5); // a slide no faster stays unsolved
const float NO_TANGENT_MASS = largest_float_below(1e-12); // a denominator no larger has no friction

LANE_OP Quad splat(float p_value) { return Quad{ p_value, p_value, p_value, p_value }; }

// Each as the lanes function of the same name rounds one vector.
LANE_OP Vector3Quad add(const Vector3Quad &p_a, const Vector3Quad &p_b) { return { p_a.x + p_b.x, p_a.y + p_b.y, p_a.z + p_b.z }; }
LANE_OP Vector3Quad sub(const Vector3Quad &p_a, const Vector3Quad &p_b) { return { p_a.x - p_b.x, p_a.y - p_b.y, p_a.z - p_b.z }; }
LANE_OP Vector3Quad scale(const Vector3Quad &p_v, Quad p_s) { return { p_v.x * p_s, p_v.y * p_s, p_v.z * p_s }; }
LANE_OP Quad dot(const Vector3Quad &p_a, const Vector3Quad &p_b) { return p_a.x * p_b.x + p_a.y * p_b.y + p_a.z * p_b.z; }

LANE_OP Vector3Quad cross(const Vector3Quad &p_a, const Vector3Quad &p_b) {
	return { p_a.y * p_b.z - p_a.z * p_b.y, p_a.z * p_b.x - p_a.x * p_b.z, p_a.x * p_b.y - p_a.y * p_b.x };
}

enum {
	LANES = 4
};

// As LanesMatrix::transform: the axis columns, then the translation.
LANE_OP Vector3Quad transform(const Vector3Quad *p_columns, const Vector3Quad &p_v) {
	return add(add(add(scale(p_columns[0], p_v.x), scale(p_columns[1], p_v.y)), scale(p_columns[2], p_v.z)), p_columns[3]);
}

LANE_OP Vector3Quad select(QuadMask p_take, const Vector3Quad &p_taken, const Vector3Quad &p_kept) {
	return { p_take ? p_taken.x : p_kept.x, p_take ? p_taken.y : p_kept.y, p_take ? p_taken.z : p_kept.z };
}

void set_lane(Vector3Quad &r_quad, int p_lane, const Lanes &p_value) {
	r_quad.x[p_lane] = p_value[0];
	r_quad.y[p_lane] = p_value[1];
	r_quad.z[p_lane] = p_value[2];
}

void set_lane(Vector3Quad &r_quad, int p_lane, const Vector3 &p_value) {
	r_quad.x[p_lane] = p_value.x;
	r_quad.y[p_lane] = p_value.y;
	r_quad.z[p_lane] = p_value.z;
}

Vector3 vector_of(const Vector3Quad &p_quad, int p_lane) {
	return Vector3(p_quad.x[p_lane], p_quad.y[p_lane], p_quad.z[p_lane]);
}

Lanes lane_of(const Vector3Quad &p_quad, int p_lane) {
	return Lanes{ p_quad.x[p_lane], p_quad.y[p_lane], p_quad.z[p_lane], 0 };
}

// A mask lane is all ones or all zeros: its sign bit tells.
LANE_OP int lanes_set(QuadMask p_mask) {
	return _mm_movemask_ps((__m128)p_mask);
}

LANE_OP bool any(QuadMask p_mask) {
	return lanes_set(p_mask) != 0;
}

LANE_OP bool all(QuadMask p_mask) {
	return lanes_set(p_mask) == (1 << LANES) - 1;
}

int most_of(QuadMask p_counts) {
	return MAX(MAX(p_counts[0], p_counts[1]), MAX(p_counts[2], p_counts[3]));
}

} // namespace

struct SideBySideContacts::BodyOps {
	// A body that lends its velocities has them copied straight between its
	// own fields and the lanes, as NarrowPair::SolverBody would have done
	// on its way in and out.
	static void load(BodyQuad &r_quad, int p_lane, const NarrowPair::SolverBody &p_body) {
		if (p_body.lent_linear) {
			set_lane(r_quad.linear, p_lane, *p_body.lent_linear);
			set_lane(r_quad.angular, p_lane, *p_body.lent_angular);
		} else {
			set_lane(r_quad.linear, p_lane, p_body.linear_velocity);
			set_lane(r_quad.angular, p_lane, p_body.angular_velocity);
		}
#pragma GCC unroll 4 // the rolled loop's counting and addressing cost more than its twelve stores
		for (int c = 0; c < 4; c++)
			set_lane(r_quad.inv_inertia[c], p_lane, p_body.inv_inertia.columns[c]);
		r_quad.inv_mass[p_lane] = p_body.inv_mass;
		r_quad.moves[p_lane] = p_body.moves ? -1 : 0;
		r_quad.turns[p_lane] = p_body.turns ? -1 : 0;
	}

	static void store(const BodyQuad &p_quad, int p_lane, NarrowPair::SolverBody &r_body) {
		if (r_body.lent_linear && !r_body.live) {
			*r_body.lent_linear = vector_of(p_quad.linear, p_lane);
			*r_body.lent_angular = vector_of(p_quad.angular, p_lane);
		} else {
			r_body.linear_velocity = lane_of(p_quad.linear, p_lane);
			r_body.angular_velocity = lane_of(p_quad.angular, p_lane);
		}
	}

	LANE_OP static Vector3Quad velocity_at(const BodyQuad &p_body, const Vector3Quad &p_r) {
		return add(p_body.linear, cross(p_body.angular, p_r));
	}

	// In the lanes of p_acting where the body moves.
	LANE_OP static void apply_impulse(BodyQuad &r_body, const Vector3Quad &p_r, const Vector3Quad &p_impulse, QuadMask p_acting) {
		QuadMask moving = p_acting & r_body.moves;
		if (!any(moving))
			return; // static ground beside every pair
		Vector3Quad linear = add(r_body.linear, scale(p_impulse, r_body.inv_mass));
		Vector3Quad angular = add(r_body.angular, transform(r_body.inv_inertia, cross(p_r, p_impulse)));
		QuadMask turning = moving & r_body.turns;
		if (all(turning)) { // the common case: no lane to keep
			r_body.linear = linear;
			r_body.angular = angular;
			return;
		}
		r_body.linear = select(moving, linear, r_body.linear);
		r_body.angular = select(turning, angular, r_body.angular);
	}

	LANE_OP static Quad rotational_term(const BodyQuad &p_body, const Vector3Quad &p_r, const Vector3Quad &p_dir) {
		if (!any(p_body.turns))
			return Quad{}; // static ground beside every pair
		Quad term = dot(p_dir, cross(transform(p_body.inv_inertia, cross(p_r, p_dir)), p_r));
		return p_body.turns ? term : Quad{};
	}
};

void SideBySideContacts::load_lane(int p_lane, NarrowPair &p_pair, int p_count) {
	counts[p_lane] = p_count;
	friction[p_lane] = p_pair.friction;
	friction_acts[p_lane] = fabsf(p_pair.friction) >= 1e-5 ? -1 : 0;
	BodyOps::load(body_A, p_lane, p_pair.step_solver_A);
	BodyOps::load(body_B, p_lane, p_pair.step_solver_B);
	for (int i = 0; i < p_count; i++) {
		const NarrowPair::Contact &from = p_pair.contacts[i];
		ContactQuad &to = contacts[i];
		set_lane(to.normal, p_lane, from.pass_normal);
		set_lane(to.r_A, p_lane, from.r_A);
		set_lane(to.r_B, p_lane, from.r_B);
		to.normal_mass[p_lane] = from.normal_mass;
		to.bias[p_lane] = from.bias;
		to.normal_impulse[p_lane] = from.normal_impulse;
		to.tangent_impulse[p_lane] = from.tangent_impulse;
	}
}

// NarrowPair::push_apart, then hold_back.
SideBySideContacts::QuadMask SideBySideContacts::solve_contact(int p_index, QuadMask p_active) {
	ContactQuad &c = contacts[p_index];
	Vector3Quad dv = sub(BodyOps::velocity_at(body_B, c.r_B), BodyOps::velocity_at(body_A, c.r_A));
	Quad lambda = (c.bias - dot(c.normal, dv)) * c.normal_mass;
	Quad old = c.normal_impulse, sum = old + lambda, zero = Quad{};
	c.normal_impulse = p_active ? (sum > zero ? sum : zero) : old;
	Quad delta = c.normal_impulse - old;
	BodyOps::apply_impulse(body_A, c.r_A, scale(c.normal, -delta), p_active);
	BodyOps::apply_impulse(body_B, c.r_B, scale(c.normal, delta), p_active);
	QuadMask changed = p_active & (delta != zero);
	if (any(changed & friction_acts))
		apply_friction(c, changed & friction_acts);
	return changed;
}

// NarrowPair::apply_friction: the lanes that return early there keep their
// values.
void SideBySideContacts::apply_friction(ContactQuad &p_contact, QuadMask p_acting) {
	ContactQuad &c = p_contact;
	Vector3Quad dv = sub(BodyOps::velocity_at(body_B, c.r_B), BodyOps::velocity_at(body_A, c.r_A));
	Vector3Quad slide = sub(dv, scale(c.normal, dot(dv, c.normal)));
	Quad speed = _mm_sqrt_ps(dot(slide, slide));
	p_acting &= ~(speed <= splat(SLIDE_AT_REST));
	Vector3Quad t = { slide.x / speed, slide.y / speed, slide.z / speed };
	Quad k = body_A.inv_mass + body_B.inv_mass + BodyOps::rotational_term(body_A, c.r_A, t) + BodyOps::rotational_term(body_B, c.r_B, t);
	p_acting &= ~(k <= splat(NO_TANGENT_MASS));
	Quad limit = friction * c.normal_impulse, least = -limit;
	Quad old = c.tangent_impulse, wanted = old - speed / k;
	Quad clamped = wanted < least ? least : (wanted > limit ? limit : wanted);
	c.tangent_impulse = p_acting ? clamped : old;
	Quad delta = c.tangent_impulse - old;
	BodyOps::apply_impulse(body_A, c.r_A, scale(t, -delta), p_acting);
	BodyOps::apply_impulse(body_B, c.r_B, scale(t, delta), p_acting);
}

SideBySideContacts::SideBySideContacts(NarrowPair *const *p_pairs, const int *p_counts, int p_pair_count) :
		pairs(p_pairs), pair_count(p_pair_count), counts(), friction(), friction_acts(), body_A(), body_B() {
	int most = 0;
	for (int p = 0; p < p_pair_count; p++)
		most = MAX(most, p_counts[p]);
	for (int i = 0; i < most; i++)
		contacts[i] = ContactQuad();
	for (int p = 0; p < p_pair_count; p++) {
		loaded_counts[p] = p_counts[p];
		if (p_counts[p] >= 0)
			load_lane(p, *p_pairs[p], p_counts[p]);
	}
}

// A lane that sits out settled in its last pass: its bit stays clear.
int SideBySideContacts::solve(int p_passes) {
	QuadMask changed = {};
	for (int pass = 0, most = most_of(counts); pass < p_passes && most > 0; pass++) {
		changed = QuadMask{};
		for (int i = 0; i < most; i++)
			changed |= solve_contact(i, QuadMask{ i, i, i, i } < counts);
		counts &= changed; // a settled lane sits out
		most = most_of(counts);
	}
	return lanes_set(changed);
}

void SideBySideContacts::store() const {
	for (int p = 0; p < pair_count; p++) {
		if (loaded_counts[p] < 0)
			continue;
		NarrowPair &pair = *pairs[p];
		BodyOps::store(body_A, p, pair.step_solver_A);
		BodyOps::store(body_B, p, pair.step_solver_B);
		for (int i = 0; i < loaded_counts[p]; i++) {
			pair.contacts[i].normal_impulse = contacts[i].normal_impulse[p];
			pair.contacts[i].tangent_impulse = contacts[i].tangent_impulse[p];
		}
	}
}
