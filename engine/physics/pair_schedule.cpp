#include "physics/pair_schedule.h"

namespace {

// Only pairs with several contacts share passes: a single contact's solve
// gains less from the shared lanes than copying it into them costs
// (spheres on a mesh or a level step slower so).
bool worth_sharing(const NarrowPair *p_pair) {
	return p_pair->get_contact_count() > 1;
}

} // namespace

void PairSchedule::Part::reset() {
	order.truncate();
	run_lengths.truncate();
	run_start = 0;
}

bool PairSchedule::Part::add(NarrowPair *p_pair) {
	bool joins = order.size() - run_start < NarrowPair::MAX_SIDE_BY_SIDE && order.size() > run_start && worth_sharing(p_pair) && worth_sharing(order[run_start]);
	for (int i = run_start; joins && i < order.size(); i++)
		joins = order[i]->can_solve_beside(*p_pair);
	if (!joins && !close())
		return false;
	return order.push_back(p_pair);
}

bool PairSchedule::Part::close() {
	if (order.size() == run_start)
		return true;
	if (!run_lengths.push_back(Uint8(order.size() - run_start)))
		return false;
	run_start = order.size();
	return true;
}

bool PairSchedule::Part::solve_runs(int p_passes) {
	bool changed = false;
	for (int run = 0, at = 0; run < run_lengths.size(); at += run_lengths[run++]) {
		if (run_lengths[run] == 1)
			changed |= order[at]->solve(p_passes);
		else
			changed |= NarrowPair::solve_side_by_side(&order[at], run_lengths[run], p_passes) != 0;
	}
	return changed;
}

// A step's wave is one past the waves of the steps before it that change
// one of its bodies (the body keeps the wave after its last one). A linked
// pair changes a body, so its own passes follow each other too.
bool PairSchedule::Waves::number_waves(const PairOrder &p_pairs, int p_passes) {
	for (NarrowPair *pair : p_pairs)
		pair->get_body_A()->solver_wave = pair->get_body_B()->solver_wave = 0;
	for (int pass = 0; pass < p_passes; pass++)
		for (NarrowPair *pair : p_pairs) {
			PhysicsBody *A = pair->get_body_A(), *B = pair->get_body_B();
			bool changes_A = pair->changes_body_A(), changes_B = pair->changes_body_B();
			int wave = MAX(changes_A ? A->solver_wave : 0, changes_B ? B->solver_wave : 0);
			if (changes_A)
				A->solver_wave = wave + 1;
			if (changes_B)
				B->solver_wave = wave + 1;
			if (!waves.push_back(wave))
				return false;
		}
	return true;
}

// A counting sort: within a wave the steps keep their common order.
bool PairSchedule::Waves::sort_steps(int p_wave_count) {
	for (int w = 0; w <= p_wave_count; w++)
		if (!wave_starts.push_back(0))
			return false;
	for (int wave : waves)
		wave_starts[wave + 1]++;
	for (int w = 1; w <= p_wave_count; w++)
		wave_starts[w] += wave_starts[w - 1];
	for (int i = 0; i < waves.size(); i++)
		if (!common_index.push_back(0))
			return false;
	for (int i = 0; i < waves.size(); i++)
		common_index[wave_starts[waves[i]]++] = i;
	return true;
}

// Steps of one wave share no changed body, and the runs of steps that
// share lanes are cut where two would (Part::add): a run is solved as its
// steps one after the other.
bool PairSchedule::Waves::lay_out_steps(const PairOrder &p_pairs, int p_passes) {
	for (int pass = 0; pass < p_passes; pass++)
		if (!pass_ends.push_back(0) || !pass_changed.push_back(0))
			return false;
	int count = p_pairs.size();
	for (int at = 0; at < common_index.size(); at++) {
		int pass = common_index[at] / count;
		if (!steps.add(p_pairs[common_index[at] % count]) || !step_passes.push_back(pass))
			return false;
		pass_ends[pass] = at + 1;
	}
	return steps.close();
}

// What decides a pair's place in the waves and runs besides its bodies:
// which of them it changes, and whether it shares lanes.
int PairSchedule::Waves::PlannedPair::traits_of(const NarrowPair *p_pair) {
	return int(p_pair->changes_body_A()) | int(p_pair->changes_body_B()) << 1 | int(worth_sharing(p_pair)) << 2;
}

bool PairSchedule::Waves::plan_stands(const PairOrder &p_pairs, int p_passes) const {
	if (planned_pairs.empty() || p_passes != planned_passes || p_pairs.size() != planned_pairs.size())
		return false;
	for (int p = 0; p < p_pairs.size(); p++) {
		const PlannedPair &planned = planned_pairs[p];
		const NarrowPair *pair = p_pairs[p];
		if (planned.pair != pair || planned.body_A != pair->get_body_A() || planned.body_B != pair->get_body_B() || planned.traits != PlannedPair::traits_of(pair))
			return false;
	}
	return true;
}

bool PairSchedule::Waves::remember_plan(const PairOrder &p_pairs, int p_passes) {
	planned_passes = p_passes;
	for (NarrowPair *pair : p_pairs)
		if (!planned_pairs.push_back({ pair, pair->get_body_A(), pair->get_body_B(), PlannedPair::traits_of(pair) })) {
			planned_pairs.truncate();
			return false;
		}
	return true;
}

bool PairSchedule::Waves::plan(const PairOrder &p_pairs, int p_passes) {
	if (plan_stands(p_pairs, p_passes))
		return true;
	planned_pairs.truncate();
	steps.reset();
	step_passes.truncate();
	pass_ends.truncate();
	pass_changed.truncate();
	waves.truncate();
	wave_starts.truncate();
	common_index.truncate();
	if (!number_waves(p_pairs, p_passes))
		return false;
	int wave_count = 0;
	for (int wave : waves)
		wave_count = MAX(wave_count, wave + 1);
	return sort_steps(wave_count) && lay_out_steps(p_pairs, p_passes) && remember_plan(p_pairs, p_passes);
}

// A pass's changes are known once its last step is solved.
void PairSchedule::Waves::solve() {
	for (Uint8 &changed : pass_changed)
		changed = 0;
	int pass = 0;
	for (int run = 0, at = 0; run < steps.run_lengths.size(); run++) {
		int length = steps.run_lengths[run];
		NarrowPair **pairs = &steps.order[at];
		int changed = length == 1 ? int(pairs[0]->solve()) : NarrowPair::solve_side_by_side(pairs, length);
		for (int i = 0; i < length; i++)
			pass_changed[step_passes[at + i]] |= (changed >> i) & 1;
		at += length;
		for (; pass < pass_ends.size() && pass_ends[pass] <= at; pass++)
			if (!pass_changed[pass])
				return;
	}
}

// Each body's counts start at zero for the step, whatever an earlier step
// or another world left there.
bool PairSchedule::clear_counts(List<NarrowPair *> *p_pairs) {
	bool all_on_copies = true;
	for (List<NarrowPair *>::Iterator *e = p_pairs->begin(); e; e = e->next()) {
		NarrowPair *pair = e->get();
		if (pair->is_detached())
			continue;
		all_on_copies = all_on_copies && pair->is_solved_on_copies();
		for (PhysicsBody *body : { pair->get_body_A(), pair->get_body_B() })
			body->solver_pairs = body->solver_changing_pairs = 0;
	}
	return all_on_copies;
}

// Solved on copies, a pair without contacts reads its bodies' velocities
// and hands them back unchanged in each pass: it changes nothing.
bool PairSchedule::takes_part(const NarrowPair *p_pair) const {
	return !p_pair->is_detached() && (!on_copies || p_pair->get_contact_count() > 0);
}

// On counts cleared by clear_counts.
void PairSchedule::count_changing_pairs(List<NarrowPair *> *p_pairs) {
	for (List<NarrowPair *>::Iterator *e = p_pairs->begin(); e; e = e->next()) {
		NarrowPair *pair = e->get();
		if (!takes_part(pair))
			continue;
		pair->get_body_A()->solver_pairs++;
		pair->get_body_B()->solver_pairs++;
		pair->get_body_A()->solver_changing_pairs += pair->changes_body_A();
		pair->get_body_B()->solver_changing_pairs += pair->changes_body_B();
	}
}

// A body the pair changes is in no other pair; a body it only reads is
// changed by none.
bool PairSchedule::is_lone(const NarrowPair *p_pair) {
	const PhysicsBody *A = p_pair->get_body_A(), *B = p_pair->get_body_B();
	bool A_alone = p_pair->changes_body_A() ? A->solver_pairs == 1 : A->solver_changing_pairs == 0;
	bool B_alone = p_pair->changes_body_B() ? B->solver_pairs == 1 : B->solver_changing_pairs == 0;
	return A_alone && B_alone;
}

bool PairSchedule::add_lone(NarrowPair *p_pair) {
	return worth_sharing(p_pair) ? lone.add(p_pair) : lone_singles.push_back(p_pair);
}

// A pair ended before the passes solves nothing in them and is left out,
// and so is one that takes no part (see takes_part).
void PairSchedule::plan(List<NarrowPair *> *p_pairs) {
	lone.reset();
	lone_singles.truncate();
	linked.reset();
	on_copies = clear_counts(p_pairs);
	if (on_copies)
		count_changing_pairs(p_pairs);
	complete = true;
	for (List<NarrowPair *>::Iterator *e = p_pairs->begin(); e && complete; e = e->next()) {
		NarrowPair *pair = e->get();
		if (takes_part(pair))
			complete = on_copies && is_lone(pair) ? add_lone(pair) : linked.add(pair);
	}
	complete = complete && lone.close() && linked.close();
}

void PairSchedule::solve(List<NarrowPair *> *p_pairs, int p_passes) {
	if (!complete) {
		for (int i = 0; i < p_passes; i++)
			for (List<NarrowPair *>::Iterator *e = p_pairs->begin(); e; e = e->next())
				e->get()->solve();
		return;
	}
	for (NarrowPair *pair : lone_singles)
		pair->solve(p_passes);
	lone.solve_runs(p_passes);
	if (linked.order.empty())
		return; // bodies resting apart: no waves to plan
	if (on_copies && waves.plan(linked.order, p_passes)) {
		waves.solve();
		return;
	}
	for (int i = 0; i < p_passes; i++)
		if (!linked.solve_runs(1) && on_copies)
			break;
}
