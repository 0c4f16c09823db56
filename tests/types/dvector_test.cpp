#include "engine_test.h"
#include "types/full_dynamic_pool.h"

#include "os/memory.h"
#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "types/dvector.h"
#include "types/dvector_lock.h"
#include "types/string/ustring.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

DVector<int> make(const std::vector<int> &p_values) {
	DVector<int> v;
	for (int x : p_values)
		v.push_back(x);
	return v;
}

std::vector<int> contents(const DVector<int> &p_v) {
	std::vector<int> out;
	p_v.read_lock();
	const int *r = p_v.read();
	for (int i = 0; r && i < p_v.size(); i++)
		out.push_back(r[i]);
	p_v.unlock();
	return out;
}

bool share_block(const DVector<int> &p_a, const DVector<int> &p_b) {
	p_a.read_lock();
	p_b.read_lock();
	bool same = p_a.read() && p_a.read() == p_b.read();
	p_b.unlock();
	p_a.unlock();
	return same;
}

// Counts live instances, to see every element constructed and destroyed
// exactly once whatever the array does with its block.
struct Tracked {
	static int live;
	int value = 0;
	Tracked() { live++; }
	Tracked(const Tracked &p_from) :
			value(p_from.value) { live++; }
	Tracked &operator=(const Tracked &) = default;
	~Tracked() { live--; }
};
int Tracked::live = 0;

class DVectorTest : public EngineTest {};

// A copy shares the block until either side changes, whichever change it is;
// the other side never sees the change.
TEST_F(DVectorTest, CopySharesUntilTheFirstWriteThroughEitherCopy) {
	struct Case {
		const char *write;
		std::function<void(DVector<int> &)> apply;
		std::vector<int> expected;
	};
	const Case cases[] = {
		{ "set", [](DVector<int> &v) { v.set(1, 99); }, { 1, 99, 3 } },
		{ "resize up", [](DVector<int> &v) { v.resize(4); v.set(3, 4); }, { 1, 2, 3, 4 } },
		{ "resize down", [](DVector<int> &v) { v.resize(1); }, { 1 } },
		{ "push_back", [](DVector<int> &v) { EXPECT_FALSE(v.push_back(7)); }, { 1, 2, 3, 7 } },
		{ "remove", [](DVector<int> &v) { v.remove(0); }, { 2, 3 } },
		{ "clear", [](DVector<int> &v) { v.clear(); }, {} },
		{ "write_lock", [](DVector<int> &v) { v.write_lock(); v.write()[2] = 30; v.unlock(); }, { 1, 2, 30 } },
	};
	for (const Case &c : cases) {
		for (bool through_copy : { true, false }) {
			SCOPED_TRACE(std::string(c.write) + (through_copy ? " through the copy" : " through the original"));
			DVector<int> original = make({ 1, 2, 3 });
			int usage = Memory::get_dynamic_mem_usage();
			DVector<int> copy(original);
			EXPECT_TRUE(share_block(original, copy));
			EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage);

			DVector<int> &changed = through_copy ? copy : original;
			const DVector<int> &other = through_copy ? original : copy;
			c.apply(changed);
			EXPECT_EQ(contents(changed), c.expected);
			EXPECT_EQ(contents(other), (std::vector<int>{ 1, 2, 3 }));
			EXPECT_FALSE(share_block(original, copy));

			// Now private: a further write copies nothing.
			if (changed.size() > 0) {
				int before = Memory::get_dynamic_mem_usage();
				changed.set(0, -1);
				EXPECT_EQ(Memory::get_dynamic_mem_usage(), before);
			}
		}
	}
	expect_no_reports();
}

TEST_F(DVectorTest, ResizeToTheSameSizeKeepsSharing) {
	DVector<int> a = make({ 1, 2 });
	DVector<int> b = a;
	EXPECT_EQ(b.resize(2), OK);
	EXPECT_TRUE(share_block(a, b));
	expect_no_reports();
}

TEST_F(DVectorTest, AssignmentSharesAndReleases) {
	DVector<int> a = make({ 1, 2, 3 });
	DVector<int> &self = a;
	a = self;
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));

	DVector<int> b;
	b = a;
	EXPECT_TRUE(share_block(a, b));
	b = DVector<int>(); // a holds its block alone again
	EXPECT_EQ(b.size(), 0);
	int usage = Memory::get_dynamic_mem_usage();
	a.set(0, 10);
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage);
	EXPECT_EQ(contents(a), (std::vector<int>{ 10, 2, 3 }));
	expect_no_reports();
}

// While a block is locked for direct access, set() and get() are refused
// with their reports; size() still answers.
TEST_F(DVectorTest, SetAndGetAreRefusedWhileLocked) {
	struct Case {
		const char *lock;
		std::function<void(DVector<int> &)> take;
	};
	const Case cases[] = {
		{ "write_lock", [](DVector<int> &v) { v.write_lock(); } },
		{ "read_lock", [](DVector<int> &v) { v.read_lock(); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.lock);
		DVector<int> v = make({ 1, 2, 3 });
		c.take(v);
		EXPECT_TRUE(v.is_locked());
		v.set(0, 42);
		expect_single_report("types/dvector.h", "Condition ' Memory::is_locked(mem) ' failed.");
		EXPECT_EQ(v.get(1), 0);
		expect_single_report("types/dvector.h", "Condition ' Memory::is_locked(mem) ' failed. returned: ret");
		EXPECT_EQ(v.size(), 3);
		v.unlock();
		EXPECT_FALSE(v.is_locked());
		EXPECT_EQ(contents(v), (std::vector<int>{ 1, 2, 3 }));
	}
	expect_no_reports();
}

TEST_F(DVectorTest, IndexOutOfRangeIsReportedAndChangesNothing) {
	struct Case {
		const char *call;
		std::function<void(DVector<int> &)> apply;
	};
	const Case cases[] = {
		{ "get(-1)", [](DVector<int> &v) { EXPECT_EQ(v.get(-1), 0); } },
		{ "get(size())", [](DVector<int> &v) { EXPECT_EQ(v[v.size()], 0); } },
		{ "set(-1)", [](DVector<int> &v) { v.set(-1, 5); } },
		{ "set(size())", [](DVector<int> &v) { v.set(v.size(), 5); } },
		{ "remove(-1)", [](DVector<int> &v) { v.remove(-1); } },
		{ "remove(size())", [](DVector<int> &v) { v.remove(v.size()); } },
	};
	for (const Case &c : cases) {
		for (bool empty : { false, true }) {
			SCOPED_TRACE(std::string(c.call) + (empty ? " on an empty array" : ""));
			DVector<int> v = empty ? DVector<int>() : make({ 1, 2 });
			c.apply(v);
			expect_single_report("types/dvector.h", "Index p_index out of size (size()).");
			EXPECT_EQ(contents(v), (empty ? std::vector<int>() : std::vector<int>{ 1, 2 }));
		}
	}
}

TEST_F(DVectorTest, DefaultValuesOfOutOfRangeGets) {
	DVector<String> strings;
	strings.push_back(String("x"));
	EXPECT_TRUE(strings.get(1).empty());
	expect_single_report("types/dvector.h", "Index p_index out of size (size()).");
	DVector<double> reals;
	EXPECT_EQ(reals.get(0), 0.0);
	expect_single_report("types/dvector.h", "Index p_index out of size (size()).");
}

TEST_F(DVectorTest, RemoveMovesLaterElementsDown) {
	struct Case {
		int index;
		std::vector<int> left;
	};
	const Case cases[] = {
		{ 0, { 2, 3 } },
		{ 1, { 1, 3 } },
		{ 2, { 1, 2 } },
	};
	for (const Case &c : cases) {
		DVector<int> v = make({ 1, 2, 3 });
		v.remove(c.index);
		EXPECT_EQ(contents(v), c.left);
		EXPECT_EQ(v.size(), 2);
	}
	DVector<int> single = make({ 5 });
	single.remove(0);
	EXPECT_EQ(single.size(), 0);
	expect_no_reports();
}

// The block holds exactly a two-int header and the elements, and exists only
// while the array has elements.
TEST_F(DVectorTest, BlockIsExactlySizedAndFreedWhenEmpty) {
	int baseline = Memory::get_dynamic_mem_usage();
	DVector<double> v;
	EXPECT_FALSE(v.push_back(1.5));
	EXPECT_EQ(Memory::get_dynamic_mem_usage() - baseline, 8 + int(sizeof(double)));
	EXPECT_EQ(v.resize(10), OK);
	EXPECT_EQ(Memory::get_dynamic_mem_usage() - baseline, 8 + 10 * int(sizeof(double)));
	EXPECT_EQ(v.get(0), 1.5);
	EXPECT_EQ(v.resize(0), OK);
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), baseline);
	EXPECT_EQ(v.size(), 0);
	v.read_lock();
	EXPECT_EQ(v.read(), nullptr);
	v.unlock();
	expect_no_reports();
}

TEST_F(DVectorTest, BadSizesAreRefused) {
	struct Case {
		int size;
		Error err;
		const char *report;
	};
	const Case cases[] = {
		{ -1, ERR_INVALID_PARAMETER, "Condition ' p_size<0 ' failed. returned: ERR_INVALID_PARAMETER" },
		{ INT_MAX, ERR_OUT_OF_MEMORY, "Condition ' size_overflows(p_size, sizeof(T), sizeof(Header)) ' failed. returned: ERR_OUT_OF_MEMORY" },
		// 8 header bytes plus (INT_MAX - 8) / 4 + 1 ints pass INT_MAX.
		{ (INT_MAX - 8) / 4 + 1, ERR_OUT_OF_MEMORY, "Condition ' size_overflows(p_size, sizeof(T), sizeof(Header)) ' failed. returned: ERR_OUT_OF_MEMORY" },
	};
	for (const Case &c : cases) {
		DVector<int> v = make({ 1 });
		DVector<int> shared = v;
		EXPECT_EQ(v.resize(c.size), c.err);
		expect_single_report("types/dvector.h", c.report);
		EXPECT_EQ(contents(v), std::vector<int>{ 1 });
		EXPECT_TRUE(share_block(v, shared)); // refused before any copy
	}
}

// Every element is constructed and destroyed exactly once, through growth,
// shrinking, the private copy and the release of the last holder.
TEST_F(DVectorTest, ElementLifetimes) {
	Tracked::live = 0;
	{
		DVector<Tracked> a;
		a.resize(4);
		EXPECT_EQ(Tracked::live, 4);
		a.resize(2);
		EXPECT_EQ(Tracked::live, 2);
		Tracked t;
		t.value = 7;
		a.set(1, t);
		DVector<Tracked> b = a;
		EXPECT_EQ(Tracked::live, 3); // shared: no element copied
		b.set(0, t);
		EXPECT_EQ(Tracked::live, 5); // b's private copy
		EXPECT_EQ(a.get(0).value, 0);
		EXPECT_EQ(b.get(1).value, 7);
		EXPECT_EQ(Tracked::live, 5);
		a = DVector<Tracked>();
		EXPECT_EQ(Tracked::live, 3);
	}
	EXPECT_EQ(Tracked::live, 0);
	expect_no_reports();
}

TEST_F(DVectorTest, StringElementsStartNullAndSurviveTheCopy) {
	DVector<String> a;
	a.resize(2);
	EXPECT_TRUE(a.get(0).empty());
	a.set(1, String("text"));
	DVector<String> b = a;
	b.set(1, String("other"));
	EXPECT_TRUE(a.get(1) == "text");
	EXPECT_TRUE(b.get(1) == "other");
	a.resize(1);
	EXPECT_EQ(a.size(), 1);
	expect_no_reports();
}

TEST_F(DVectorTest, EmptyArrayNeverReachesThePoolExceptIsLocked) {
	DVector<int> v;
	EXPECT_EQ(v.size(), 0);
	v.read_lock();
	v.write_lock();
	EXPECT_EQ(v.read(), nullptr);
	EXPECT_EQ(v.write(), nullptr);
	v.unlock();
	EXPECT_EQ(v.resize(0), OK);
	expect_no_reports();

	EXPECT_FALSE(v.is_locked());
	ASSERT_EQ(reports().size(), 1u);
	EXPECT_EQ(reports()[0].file, "os/memory.cpp");
}

// With the default pool full, a shared array cannot get its private copy:
// every change is refused and nothing is written into the shared block.
TEST_F(DVectorTest, FailedPrivateCopyLeavesBothCopiesUntouched) {
	DVector<int> a = make({ 1, 2, 3 });
	DVector<int> b = a;

	FullDynamicPool full;
	take_reports();

	b.set(0, 9);
	EXPECT_TRUE(b.push_back(4));
	EXPECT_EQ(b.resize(1), ERR_OUT_OF_MEMORY);
	b.write_lock();
	EXPECT_EQ(b.write(), nullptr);
	b.unlock();
	take_reports();
	EXPECT_TRUE(share_block(a, b));

	full.release();
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 2, 3 }));
	b.set(0, 9);
	EXPECT_EQ(contents(b), (std::vector<int>{ 9, 2, 3 }));
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	expect_no_reports();
}

// A move hands the block over without counting or copying: the target holds
// what the source held (still shared with any other copy, which a write
// through the target leaves alone), the block it held before is released,
// and the source is an empty array that works as any other.
TEST_F(DVectorTest, MoveHandsTheBlockOverAndEmptiesTheSource) {
	enum Target { CONSTRUCTED, EMPTY, OWN_BLOCK, SAME_BLOCK };
	struct Case {
		const char *name;
		std::vector<int> source;
		bool shared; // another copy holds the source's block
		Target target;
	};
	const Case cases[] = {
		{ "unshared, constructed", { 1, 2, 3 }, false, CONSTRUCTED },
		{ "shared, constructed", { 1, 2, 3 }, true, CONSTRUCTED },
		{ "empty, constructed", {}, false, CONSTRUCTED },
		{ "unshared over an empty array", { 1, 2, 3 }, false, EMPTY },
		{ "shared over an empty array", { 1, 2, 3 }, true, EMPTY },
		{ "unshared over an array with its own block", { 1, 2, 3 }, false, OWN_BLOCK },
		{ "shared over an array with its own block", { 1, 2, 3 }, true, OWN_BLOCK },
		{ "empty over an array with its own block", {}, false, OWN_BLOCK },
		{ "over a copy of the source's block", { 1, 2, 3 }, false, SAME_BLOCK },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		int baseline = Memory::get_dynamic_mem_usage();
		DVector<int> source = make(c.source);
		DVector<int> sharer;
		if (c.shared)
			sharer = source;
		DVector<int> target = c.target == OWN_BLOCK ? make({ 7, 8 }) : DVector<int>();
		if (c.target == SAME_BLOCK)
			target = source;
		int usage = Memory::get_dynamic_mem_usage();
		int released = c.target == OWN_BLOCK ? 8 + 2 * int(sizeof(int)) : 0;

		auto expect_handed_over = [&](DVector<int> &r_moved_into) {
			EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage - released);
			EXPECT_EQ(contents(r_moved_into), c.source);
			EXPECT_EQ(source.size(), 0);
			if (c.shared) {
				EXPECT_TRUE(share_block(r_moved_into, sharer));
				r_moved_into.set(0, -1);
				EXPECT_EQ(contents(sharer), c.source);
			}
			EXPECT_FALSE(source.push_back(5));
			EXPECT_EQ(contents(source), std::vector<int>{ 5 });
			EXPECT_EQ(r_moved_into.size(), int(c.source.size()));
		};
		if (c.target == CONSTRUCTED) {
			DVector<int> constructed(std::move(source));
			expect_handed_over(constructed);
		} else {
			target = std::move(source);
			expect_handed_over(target);
		}
		source = DVector<int>();
		target = DVector<int>();
		sharer = DVector<int>();
		EXPECT_EQ(Memory::get_dynamic_mem_usage(), baseline);
	}
	expect_no_reports();
}

TEST_F(DVectorTest, MoveIntoItselfKeepsTheElements) {
	DVector<int> a = make({ 1, 2 });
	DVector<int> &self = a;
	a = std::move(self);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2 }));
	expect_no_reports();
}

// Moving asks the pool for nothing, and the last holder gives its block
// back, so both work with the pool exhausted; every element is destroyed
// exactly once.
TEST_F(DVectorTest, MovesAndReleasesWorkWithThePoolExhausted) {
	Tracked::live = 0;
	DVector<Tracked> a;
	a.resize(3);
	DVector<Tracked> copy = a;
	FullDynamicPool full;
	take_reports();
	int full_usage = Memory::get_dynamic_mem_usage();

	DVector<Tracked> b(std::move(a));
	DVector<Tracked> c;
	c = std::move(b);
	EXPECT_EQ(Tracked::live, 3);
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), full_usage);
	EXPECT_EQ(c.size(), 3);
	EXPECT_EQ(a.size() + b.size(), 0);

	copy = DVector<Tracked>();
	EXPECT_EQ(Tracked::live, 3); // c still holds the block
	c = std::move(a);
	EXPECT_EQ(Tracked::live, 0);
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), full_usage - (8 + 3 * int(sizeof(Tracked))));
	expect_no_reports();
}

// A read view holds one lock for its life and answers the elements with
// their count; views nest, and an empty array locks nothing.
TEST_F(DVectorTest, ReadViewHoldsOneLockWithTheCount) {
	const std::vector<int> arrays[] = { {}, { 4 }, { 1, 2, 3 } };
	for (const std::vector<int> &values : arrays) {
		SCOPED_TRACE(values.size());
		DVector<int> v = make(values);
		{
			DVectorReadView<int> outer(v);
			ASSERT_EQ(outer.size(), int(values.size()));
			EXPECT_EQ(std::vector<int>(outer.ptr(), outer.ptr() + outer.size()), values);
			EXPECT_EQ(outer.ptr() == nullptr, values.empty());
			{
				DVectorReadView<int> inner(v);
				EXPECT_EQ(inner.ptr(), outer.ptr());
			}
			if (!values.empty()) {
				EXPECT_TRUE(v.is_locked()); // the outer view's lock outlives the inner one
			}
		}
		if (!values.empty()) {
			EXPECT_FALSE(v.is_locked());
			v.set(0, 9); // a write goes through once the views are gone
			EXPECT_EQ(v.get(0), 9);
		}
	}
	expect_no_reports();
}

// A view over one copy keeps what it saw while the other copy sharing its
// block writes: a direct write or a resize gives that copy a private block,
// and set() is refused as under any lock.
TEST_F(DVectorTest, ReadViewKeepsWhatItSawWhileAnotherCopyWrites) {
	DVector<int> seen = make({ 1, 2, 3 });
	DVector<int> writer = seen;
	{
		DVectorReadView<int> view(seen);
		writer.set(0, 7);
		expect_single_report("types/dvector.h", "Condition ' Memory::is_locked(mem) ' failed.");
		writer.write_lock();
		writer.write()[1] = 20;
		writer.unlock();
		EXPECT_EQ(writer.resize(4), OK);
		writer.set(3, 40);
		EXPECT_EQ(view.size(), 3);
		EXPECT_EQ(std::vector<int>(view.ptr(), view.ptr() + 3), (std::vector<int>{ 1, 2, 3 }));
	}
	EXPECT_EQ(contents(seen), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(contents(writer), (std::vector<int>{ 1, 20, 3, 40 }));
	EXPECT_FALSE(seen.is_locked());
	expect_no_reports();
}

// A lock the pool refuses (the block's lock count at its limit) gives an
// empty view that leaves the count where it was: it unlocks nothing.
TEST_F(DVectorTest, ReadViewRefusedByThePoolLocksAndUnlocksNothing) {
	DVector<int> v = make({ 1, 2 });
	for (int i = 0; i < MemoryPoolDynamicMalloc::MAX_LOCKS; i++)
		v.read_lock();
	{
		DVectorReadView<int> view(v);
		EXPECT_EQ(view.ptr(), nullptr);
		EXPECT_EQ(view.size(), 0);
	}
	expect_single_report("drivers/libc/memory_pool_dynamic_malloc.cpp", "Condition ' alloc_item->lock==MAX_LOCKS ' failed. returned: nullptr");
	for (int i = 0; i < MemoryPoolDynamicMalloc::MAX_LOCKS; i++)
		v.unlock();
	EXPECT_FALSE(v.is_locked());
	expect_no_reports();
}

// An array made from elements holds copies of them in one exactly sized
// block, unlocked, and shares nothing with where they came from.
TEST_F(DVectorTest, MadeFromElementsHoldsCopiesInAnExactBlock) {
	const std::vector<int> sources[] = { {}, { 4 }, { 1, 2, 3 } };
	for (const std::vector<int> &source : sources) {
		std::vector<int> elements = source;
		int baseline = Memory::get_dynamic_mem_usage();
		DVector<int> v(elements.data(), int(elements.size()));
		EXPECT_EQ(contents(v), source);
		EXPECT_EQ(Memory::get_dynamic_mem_usage() - baseline, source.empty() ? 0 : 8 + int(source.size() * sizeof(int)));
		EXPECT_FALSE(!source.empty() && v.is_locked()); // an empty array has no block to ask about
		for (int &x : elements)
			x = -x - 1;
		EXPECT_EQ(contents(v), source);
		if (!source.empty()) {
			v.set(0, 9); // the only holder: written in place
			EXPECT_EQ(v.get(0), 9);
		}
	}
	Tracked::live = 0;
	{
		Tracked from[3];
		from[2].value = 5;
		DVector<Tracked> v(from, 3);
		EXPECT_EQ(Tracked::live, 6);
		EXPECT_EQ(v.get(2).value, 5);
	}
	EXPECT_EQ(Tracked::live, 0);
	expect_no_reports();
}

TEST_F(DVectorTest, MadeFromElementsStaysEmptyWhenRefused) {
	const int one = 1;
	struct Case {
		int count;
		bool pool_full;
		const char *report;
	};
	// The array's own report comes last: a full pool reports first.
	const Case cases[] = {
		{ -1, false, "Condition ' p_count<0 ' failed." },
		{ (INT_MAX - 8) / 4 + 1, false, "Condition ' size_overflows(p_count, sizeof(T), sizeof(Header)) ' failed." },
		{ 1, true, "Condition ' block.is_null() ' failed." },
	};
	for (const Case &c : cases) {
		FullDynamicPool full;
		if (!c.pool_full)
			full.release();
		take_reports();
		DVector<int> v(&one, c.count);
		EXPECT_EQ(v.size(), 0);
		std::vector<CapturedReport> seen = take_reports();
		ASSERT_FALSE(seen.empty());
		EXPECT_EQ(seen.size() > 1, c.pool_full);
		EXPECT_EQ(seen.back().file, "types/dvector.h");
		EXPECT_EQ(seen.back().message, c.report);
	}
	expect_no_reports();
}

} // namespace
