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
			changed |= NarrowPair::solve_side_by_side(&order[at], run_lengths[run], p_passes);
	}
	return changed;
}

bool PairSchedule::all_solved_on_copies(List<NarrowPair *> *p_pairs) {
	for (List<NarrowPair *>::Iterator *e = p_pairs->begin(); e; e = e->next())
		if (!e->get()->is_detached() && !e->get()->is_solved_on_copies())
			return false;
	return true;
}

// Solved on copies, a pair without contacts reads its bodies' velocities
// and hands them back unchanged in each pass: it changes nothing.
bool PairSchedule::takes_part(const NarrowPair *p_pair) const {
	return !p_pair->is_detached() && (!on_copies || p_pair->get_contact_count() > 0);
}

// Each body's counts start at zero for the step, whatever an earlier step
// or another world left there.
void PairSchedule::count_changing_pairs(List<NarrowPair *> *p_pairs) {
	for (List<NarrowPair *>::Iterator *e = p_pairs->begin(); e; e = e->next())
		if (!e->get()->is_detached())
			for (PhysicsBody *body : { e->get()->get_body_A(), e->get()->get_body_B() })
				body->solver_pairs = body->solver_changing_pairs = 0;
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

// A pair ended before the passes solves nothing in them and is left out,
// and so is one that takes no part (see takes_part).
void PairSchedule::plan(List<NarrowPair *> *p_pairs) {
	lone.reset();
	linked.reset();
	on_copies = all_solved_on_copies(p_pairs);
	if (on_copies)
		count_changing_pairs(p_pairs);
	complete = true;
	for (List<NarrowPair *>::Iterator *e = p_pairs->begin(); e && complete; e = e->next()) {
		NarrowPair *pair = e->get();
		if (takes_part(pair))
			complete = (on_copies && is_lone(pair) ? lone : linked).add(pair);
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
	lone.solve_runs(p_passes);
	for (int i = 0; i < p_passes; i++)
		if (!linked.solve_runs(1) && on_copies)
			break;
}
