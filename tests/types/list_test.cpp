/*
 * Checks the doubly linked List for order, links, memory use and behaviour on bad input. Contents
 * are compared through a forward walk, while the erase test also drains from the back so that both
 * link directions are covered. CountingStaticPool counts blocks and can limit them by a budget,
 * which exposes leaks and failed insertions; Logged records destructions in a static vector that
 * tests must clear before the step they measure. Elements are handled as Iterator pointers, and
 * null marks the end.
 */
#include "engine_test.h"
#include "types/counting_static_pool.h"

#include "types/list.h"
#include "types/string/ustring.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

const char *const OUT_OF_RANGE = "Condition ' p_index<0 || p_index>=size() ' failed. returned: aux";

List<int> make(const std::vector<int> &p_values) {
	List<int> l;
	for (int x : p_values)
		l.push_back(x);
	return l;
}

// Follows the next links only, so a broken back link goes unnoticed here.
std::vector<int> contents(const List<int> &p_list) {
	std::vector<int> out;
	for (const List<int>::Iterator *e = p_list.begin(); e; e = e->next())
		out.push_back(e->get());
	return out;
}

// Logs its id when destroyed, to check which values a list destroys and in
// what order.
struct Logged {
	static std::vector<int> destroyed;
	int id = 0;
	bool operator==(const Logged &p_other) const { return id == p_other.id; }
	~Logged() {
		// Id 0 stays silent, so default-constructed temporaries leave no trace in the log.
		if (id)
			destroyed.push_back(id);
	}
};
std::vector<int> Logged::destroyed;

List<Logged> make_logged(const std::vector<int> &p_ids) {
	List<Logged> l;
	for (int id : p_ids) {
		l.push_back(Logged());
		// The id is set on the stored element after the push. Giving it to the temporary instead
		// would log that temporary's destruction as well.
		l.back()->get().id = id;
	}
	return l;
}

class ListTest : public EngineTest {};

TEST_F(ListTest, NewListIsEmptyAndAllocatesNothing) {
	// Created before the list so that it sees every allocation the list makes. Copying, assigning,
	// clearing and popping an empty list must all work without one.
	CountingStaticPool pool;
	List<String> l;
	EXPECT_EQ(l.size(), 0);
	EXPECT_TRUE(l.empty());
	EXPECT_EQ(l.begin(), nullptr);
	EXPECT_EQ(l.back(), nullptr);
	List<String> copy(l);
	copy = l;
	l.clear();
	l.pop_front();
	EXPECT_EQ(pool.allocations(), 0);
	expect_no_reports();
}

TEST_F(ListTest, PushFrontAndBackOrder) {
	List<int> l;
	l.push_front(2);
	EXPECT_EQ(l.begin(), l.back());
	l.push_back(3);
	l.push_front(1);
	EXPECT_EQ(contents(l), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(l.size(), 3);
	EXPECT_EQ(l[0], 1);
	EXPECT_EQ(l[2], 3);
	EXPECT_EQ(l.back()->get(), 3);
	l[1] = 20;
	l.begin()->set(10);
	EXPECT_EQ(contents(l), (std::vector<int>{ 10, 20, 3 }));
	expect_no_reports();
}

// However the last element goes, the Data record goes with it, and the next
// insertion makes a fresh one.
TEST_F(ListTest, DataRecordLivesOnlyWhileElementsDo) {
	struct Case {
		const char *how;
		// Has to empty a list holding 7 and 8, by a different route in each case.
		std::function<void(List<int> &)> remove_all;
	};
	const Case cases[] = {
		{ "erase element", [](List<int> &l) { EXPECT_TRUE(l.erase(l.begin())); EXPECT_TRUE(l.erase(l.begin())); } },
		{ "erase value", [](List<int> &l) { EXPECT_TRUE(l.erase(7)); EXPECT_TRUE(l.erase(8)); } },
		{ "pop_front", [](List<int> &l) { l.pop_front(); l.pop_front(); } },
		{ "clear", [](List<int> &l) { l.clear(); } },
		{ "assign empty", [](List<int> &l) { l = List<int>(); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.how);
		CountingStaticPool pool;
		{
			// The inner block ends the list's life before the last check, so that check also
			// covers what the destructor frees.
			List<int> l;
			l.push_back(7);
			// The first insertion takes two blocks and the second only one, as the Data record is
			// already there: 2, then 3 in total.
			EXPECT_EQ(pool.allocations(), 2); // Data record and element
			l.push_back(8);
			EXPECT_EQ(pool.allocations(), 3);
			c.remove_all(l);
			EXPECT_EQ(pool.live_blocks(), 0);
			EXPECT_TRUE(l.empty());
			EXPECT_EQ(l.size(), 0);
			EXPECT_EQ(l.begin(), nullptr);
			EXPECT_EQ(l.back(), nullptr);
			l.push_front(9);
			EXPECT_EQ(pool.live_blocks(), 2);
			EXPECT_EQ(contents(l), std::vector<int>{ 9 });
		}
		EXPECT_EQ(pool.live_blocks(), 0);
	}
	expect_no_reports();
}

TEST_F(ListTest, EraseUnlinksFirstMiddleAndLast) {
	struct Case {
		int position;
		std::vector<int> left;
	};
	const Case cases[] = {
		{ 0, { 2, 3, 4 } },
		{ 1, { 1, 3, 4 } },
		{ 3, { 1, 2, 3 } },
	};
	for (const Case &c : cases) {
		List<int> l = make({ 1, 2, 3, 4 });
		List<int>::Iterator *e = l.begin();
		for (int i = 0; i < c.position; i++)
			e = e->next();
		EXPECT_TRUE(l.erase(e));
		EXPECT_EQ(contents(l), c.left);
		EXPECT_EQ(l.size(), 3);
		// The back links hold too: draining from the back meets every value.
		std::vector<int> backwards;
		while (l.back()) {
			// Values come out last first and are inserted at the front, so the vector ends up in
			// list order and can be compared with the same expectation.
			backwards.insert(backwards.begin(), l.back()->get());
			l.erase(l.back());
		}
		EXPECT_EQ(backwards, c.left);
	}
	expect_no_reports();
}

TEST_F(ListTest, EraseRefusesNullAndForeignElements) {
	List<int> a = make({ 1, 2 });
	List<int> b = make({ 1, 2 });
	// Both lists hold equal values, so the refusal must come from the element belonging to another
	// list and not from its contents.
	EXPECT_FALSE(a.erase(b.begin()));
	EXPECT_FALSE(a.erase(static_cast<const List<int>::Iterator *>(nullptr)));
	List<int> empty;
	// An empty list has no Data record to compare against, and must still answer false.
	EXPECT_FALSE(empty.erase(a.begin()));
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 2 }));
	expect_no_reports();
}

TEST_F(ListTest, EraseByValueRemovesOnlyTheFirstMatch) {
	List<int> l = make({ 5, 1, 5, 2, 5 });
	EXPECT_TRUE(l.erase(5));
	EXPECT_EQ(contents(l), (std::vector<int>{ 1, 5, 2, 5 }));
	EXPECT_FALSE(l.erase(9));
	// After the first 5 is gone the list is 1, 5, 2, 5, which puts 2 in the third element.
	EXPECT_EQ(l.find(2), l.begin()->next()->next());
	EXPECT_EQ(l.find(9), nullptr);
	expect_no_reports();
}

// Erasing while walking works when the successor is taken first.
TEST_F(ListTest, EraseDuringIteration) {
	List<int> l = make({ 1, 2, 3, 4, 5, 6 });
	for (List<int>::Iterator *e = l.begin(); e;) {
		// Erasing frees the element, so its next pointer must be read beforehand.
		List<int>::Iterator *following = e->next();
		if (e->get() % 2 == 0)
			l.erase(e);
		e = following;
	}
	EXPECT_EQ(contents(l), (std::vector<int>{ 1, 3, 5 }));
	EXPECT_EQ(l.size(), 3);
	expect_no_reports();
}

// Script indexes arrive unchecked: out of range is reported and answered
// with a spare default value that is safe to read and to assign to, and that
// forgets what was written to it.
TEST_F(ListTest, IndexOutOfRangeReportsAndGivesASpareValue) {
	// With three elements the valid indexes are 0 to 2. The value 3 is the first one past the end,
	// and the int limits would expose arithmetic on the index before the check.
	const int indexes[] = { -1, 3, INT_MIN, INT_MAX };
	for (int index : indexes) {
		SCOPED_TRACE(index);
		List<String> l;
		for (const char *text : { "a", "b", "c" })
			l.push_back(String(text));

		String &spare = l[index];
		expect_single_report("types/list.h", OUT_OF_RANGE);
		EXPECT_TRUE(spare.empty());
		spare = String("written");

		const List<String> &cl = l;
		// The earlier write went to the spare value, which must be empty again on the next bad
		// access; otherwise one caller's text would leak to another.
		EXPECT_TRUE(cl[index].empty());
		expect_single_report("types/list.h", OUT_OF_RANGE);
		EXPECT_EQ(l.size(), 3);
		EXPECT_TRUE(l[2] == "c");
	}
	List<int> empty;
	EXPECT_EQ(empty[0], 0);
	expect_single_report("types/list.h", OUT_OF_RANGE);
	EXPECT_TRUE(empty.empty());
}

TEST_F(ListTest, CopiesAreIndependent) {
	List<int> a = make({ 1, 2, 3 });
	List<int> b(a);
	// Separate elements are what makes the following edits independent: each list is changed at a
	// different place, and neither change shows in the other.
	EXPECT_NE(a.begin(), b.begin());
	b.push_back(4);
	a.erase(a.begin());
	b.begin()->set(100);
	EXPECT_EQ(contents(a), (std::vector<int>{ 2, 3 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 100, 2, 3, 4 }));
	expect_no_reports();
}

TEST_F(ListTest, SelfAssignmentKeepsContents) {
	List<int> l = make({ 1, 2, 3 });
	List<int> &self = l;
	// Assignment destroys the old values before copying, so without a check for the same object it
	// would copy from an already emptied list.
	l = self;
	EXPECT_EQ(contents(l), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(l.size(), 3);
	expect_no_reports();
}

// Values are destroyed front to back, each exactly once; assignment destroys
// the target's old values before it copies.
TEST_F(ListTest, ValuesAreDestroyedOnceFrontToBack) {
	{
		List<Logged> target = make_logged({ 1, 2, 3 });
		List<Logged> source = make_logged({ 4, 5 });
		// Building and returning the lists may have destroyed copies that carry ids, so the log
		// starts afresh here.
		Logged::destroyed.clear();
		target = source;
		EXPECT_EQ(Logged::destroyed, (std::vector<int>{ 1, 2, 3 }));
		ASSERT_EQ(target.size(), 2);
		EXPECT_EQ(target[0].id, 4);
		EXPECT_EQ(target[1].id, 5);
		Logged::destroyed.clear();
	}
	// source, then target (reverse declaration order), each front to back
	EXPECT_EQ(Logged::destroyed, (std::vector<int>{ 4, 5, 4, 5 }));

	List<Logged> l = make_logged({ 1, 2, 3 });
	Logged::destroyed.clear();
	l.clear();
	EXPECT_EQ(Logged::destroyed, (std::vector<int>{ 1, 2, 3 }));
	// The log is static and outlives the test, so it is left empty for the next user.
	Logged::destroyed.clear();
	expect_no_reports();
}

TEST_F(ListTest, FailedAllocationStoresNothing) {
	List<int> l;
	{
		CountingStaticPool pool;
		// With no budget even the Data record cannot be had, and the list stays as it was.
		pool.budget = 0;
		l.push_back(1);
		EXPECT_TRUE(l.empty());
		EXPECT_EQ(l.begin(), nullptr);
		pool.budget = 1; // the Data record but not the element
		l.push_front(1);
		EXPECT_TRUE(l.empty());
		// The record obtained from the budget of 1 has to be given back when the element fails, or
		// an empty list would hold memory.
		EXPECT_EQ(pool.live_blocks(), 0);
		pool.budget = 2;
		l.push_back(1);
		// Now the record exists and only the new element fails. The list must keep its single
		// value and a matching size at both ends.
		pool.budget = 0;
		l.push_back(2);
		l.push_front(0);
		EXPECT_EQ(contents(l), std::vector<int>{ 1 });
		EXPECT_EQ(l.size(), 1);
	}
	// Drops whatever the failed allocations reported, as this test does not check their messages.
	take_reports();
}

} // namespace
