#ifndef PAIR_SCHEDULE_H
#define PAIR_SCHEDULE_H

#include "physics/narrow_pair.h"
#include "types/list.h"
#include "types/math/inline_array.h"

// The order of one step's solver passes over the world's pairs, with the
// same impulses on every body, in the same order, as passes that each walk
// the whole list.
//
// A lone pair changes no body that another pair changes or reads (a body
// resting alone on static ground): nothing solved beside it reads what it
// changes, so it takes all its passes at once while its contacts are in
// cache. The other pairs are solved pass after pass in list order. Either
// kind goes in runs of up to NarrowPair::MAX_SIDE_BY_SIDE pairs that may
// share a pass (NarrowPair::can_solve_beside).
//
// Pairs are taken as lone only while every pair is solved on copies: no
// body's own call, and so no script, runs during the passes to end a pair
// or change what a pass reads. Then also a lone pair, or the linked pairs
// together, stop at a pass that changes no impulse: every later pass
// would start from the same state and repeat it. And the linked pairs'
// passes then go in waves (Waves), not pass after pass.
class PairSchedule {
	typedef InlineArray<NarrowPair *, 64> PairOrder;
	typedef InlineArray<Uint8, 64> RunLengths;

	struct Part {
		PairOrder order;
		RunLengths run_lengths;
		int run_start = 0;

		// Empty, with the blocks the arrays grew kept.
		void reset();
		// False when the arrays could not grow.
		bool add(NarrowPair *p_pair);
		bool close();
		// Whether the last pass changed an impulse.
		bool solve_runs(int p_passes);
	};

	// The passes of the linked pairs, each pass of each pair taken as soon
	// as every pass that comes before it in the common order (pass after
	// pass, list order within a pass) and changes one of its bodies has
	// been solved. Up a stack, a pair's pass k + 1 then shares the lanes
	// with the pass k of a pair two further up, and the chain of solves
	// that waits on each other gets shorter, while each body still gets
	// its impulses in the common order. Every pair is solved on copies: a
	// pass that changes no impulse is repeated by every later one, so the
	// later passes some pairs took before it ended changed nothing, and
	// the waves end there as the passes would.
	struct Waves {
		typedef InlineArray<int, 16> Numbers; // one per pass, or per step: the blocks grown are kept

		Part steps; // one step per pass of a pair, in wave order
		Numbers step_passes; // the pass each step solves
		Numbers pass_ends; // per pass: the steps up to and with its last one
		InlineArray<Uint8, 16> pass_changed; // per pass: whether a step of it changed an impulse

		// Scratch of plan: the wave of each step in the common order,
		// where each wave starts in the wave order, and the step of the
		// common order at each place of the wave order.
		Numbers waves;
		Numbers wave_starts;
		Numbers common_index;

		// What the waves were last planned for: each linked pair with its
		// bodies and traits (PlannedPair::traits_of). The waves follow from
		// these alone, so they stand for as many passes over the same.
		struct PlannedPair {
			NarrowPair *pair;
			PhysicsBody *body_A, *body_B;
			int traits;

			static int traits_of(const NarrowPair *p_pair);
		};
		InlineArray<PlannedPair, 16> planned_pairs; // empty when no plan stands
		int planned_passes = 0;

		// False when the arrays could not grow.
		bool plan(const PairOrder &p_pairs, int p_passes);
		void solve();

	private:
		bool plan_stands(const PairOrder &p_pairs, int p_passes) const;
		bool remember_plan(const PairOrder &p_pairs, int p_passes);
		bool number_waves(const PairOrder &p_pairs, int p_passes);
		bool sort_steps(int p_wave_count);
		bool lay_out_steps(const PairOrder &p_pairs, int p_passes);
	};

	Part lone; // lone pairs that may share lanes (worth_sharing)
	// The other lone pairs: none shares a pass, and as nothing else reads
	// what one changes, each takes its passes in any order.
	PairOrder lone_singles;
	Part linked;
	Waves waves;
	bool complete = false; // false when some array could not grow
	// Every pair solved on copies: a pass over the linked pairs that
	// changes no impulse leaves what every later pass reads as it was.
	bool on_copies = false;

	// Clears the counts of every body of a pair not ended; returns whether
	// every such pair is solved on copies.
	static bool clear_counts(List<NarrowPair *> *p_pairs);
	// Whether the pair's passes may change a body.
	bool takes_part(const NarrowPair *p_pair) const;
	void count_changing_pairs(List<NarrowPair *> *p_pairs);
	static bool is_lone(const NarrowPair *p_pair);
	bool add_lone(NarrowPair *p_pair);

public:
	// What decides the order holds for the whole step: plan once per step.
	// Planned again, the schedule keeps the blocks its arrays grew, so a
	// world kept planning with one schedule allocates nothing for it once
	// they fit its pairs.
	void plan(List<NarrowPair *> *p_pairs);

	PairSchedule() {}
	explicit PairSchedule(List<NarrowPair *> *p_pairs) { plan(p_pairs); }
	PairSchedule(const PairSchedule &) = delete;
	PairSchedule &operator=(const PairSchedule &) = delete;

	// p_passes solver passes over every pair. A schedule whose arrays could
	// not grow walks the list itself, one pair at a time.
	void solve(List<NarrowPair *> *p_pairs, int p_passes);

	int get_lone_count() const { return lone.order.size() + lone_singles.size(); }
};

#endif
