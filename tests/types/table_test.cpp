/*
 * Checks what a user of the hash table can observe: iteration order, lookups, copying, erasing,
 * allocations and the reports raised on a miss. The helpers walk the table with next, from nullptr
 * until nullptr comes back, and the tests compare that walk with an order worked out by hand from
 * the low three bits of each hash and the insertion order within a bucket. The fixture gathers
 * reports, so an expected one is checked right after the call that raises it. Tests about memory
 * create a CountingStaticPool first, then read its counters or limit its budget.
 */
#include "engine_test.h"
#include "types/counting_static_pool.h"

#include "types/string/ustring.h"
#include "types/table.h"

#include <string>
#include <vector>

namespace {

// Test text as String and back (keys here are ASCII or given as UTF-16).
String S(const std::u16string &p_text) {
	String s;
	s.copy_from(p_text.c_str(), -1);
	return s;
}

// The length is passed along, so the result does not depend on finding a terminator and the empty
// String gives an empty text.
std::u16string U(const String &p_text) {
	return std::u16string(p_text.c_str(), p_text.length());
}

template <class K, class V>
std::vector<K> keys_in_order(const Table<K, V> &p_table) {
	// Keys are copied out, so the result stays usable after the table is changed or destroyed; the
	// pointers next gives point at keys the table owns.
	std::vector<K> keys;
	for (const K *k = p_table.next(nullptr); k; k = p_table.next(k))
		keys.push_back(*k);
	return keys;
}

std::vector<std::u16string> string_keys_in_order(const Table<String, int> &p_table) {
	std::vector<std::u16string> keys;
	for (const String &k : keys_in_order(p_table))
		keys.push_back(U(k));
	return keys;
}

class TableTest : public EngineTest {};

// Buckets are the low three bits of the key; within a bucket the most recent
// key comes first.
TEST_F(TableTest, IntKeysIterateByBucketThenNewestFirst) {
	struct Case {
		std::vector<int> inserted;
		std::vector<int> iterated;
	};
	const Case cases[] = {
		{ { 8, 9 }, { 8, 9 } },
		{ { 9, 8 }, { 8, 9 } },
		{ { 1, 9, 17 }, { 17, 9, 1 } },
		{ { 3, 0, 11, -1 }, { 0, 11, 3, -1 } }, // -1 hashes to 0xFFFFFFFF: bucket 7
		{ { 7, 15, 6 }, { 6, 15, 7 } },
		{ { 5 }, { 5 } },
	};
	// Traced for 3, 0, 11, -1: the buckets are 0, 3, 3 and 7 for 0, 3, 11 and -1, and 11 was
	// linked after 3, so the walk gives 0, 11, 3, -1.
	for (const Case &c : cases) {
		Table<int, int> t;
		for (int k : c.inserted)
			t.set(k, k * 10);
		EXPECT_EQ(keys_in_order(t), c.iterated) << "inserted " << ::testing::PrintToString(c.inserted);
		// No case repeats a key, so the size must equal the number of insertions.
		EXPECT_EQ(t.size(), int(c.inserted.size()));
	}
	expect_no_reports();
}

TEST_F(TableTest, UnsignedKeysUseAllBits) {
	Table<Uint32, bool> t;
	t.set(0xFFFFFFFFu, true);
	// The low three bits put 8 in bucket 0 and 0xFFFFFFFF in bucket 7, so 8 is visited first
	// although it was inserted second.
	t.set(8u, false);
	EXPECT_EQ(keys_in_order(t), (std::vector<Uint32>{ 8u, 0xFFFFFFFFu }));
	EXPECT_TRUE(t.get(0xFFFFFFFFu));
	expect_no_reports();
}

// String keys go by djb2 over their 16-bit characters (bucket in brackets):
// a[6] i[6] q[6] b[7] kiwi[1] fig[3] plum[3] lime[4] pear[5] apple[7]
// size[0] ""[0] été[3].
TEST_F(TableTest, StringKeysIterateByDjb2BucketThenNewestFirst) {
	// Since 33 leaves 1 when divided by 8, the bucket of a non-empty key is (5381 + the sum of its
	// characters) mod 8. For "a" that is 5381 + 97 = 5478, which leaves 6; "i" and "q" lie 8 and
	// 16 higher and so share its bucket.
	struct Case {
		std::vector<std::u16string> inserted;
		std::vector<std::u16string> iterated;
	};
	const Case cases[] = {
		{ { u"a", u"i", u"q" }, { u"q", u"i", u"a" } },
		{ { u"b", u"a" }, { u"a", u"b" } },
		{ { u"apple", u"pear", u"fig", u"plum", u"kiwi", u"lime" },
				{ u"kiwi", u"plum", u"fig", u"lime", u"pear", u"apple" } },
		{ { u"", u"size" }, { u"size", u"" } }, // the empty String hashes to 0
		{ { u"fig", u"\u00e9t\u00e9" }, { u"\u00e9t\u00e9", u"fig" } },
	};
	for (const Case &c : cases) {
		Table<String, int> t;
		// Each value is the insertion index, so reading it back shows that keys sharing a bucket
		// are told apart by their text and not just by their hash.
		for (size_t i = 0; i < c.inserted.size(); i++)
			t.set(S(c.inserted[i]), int(i));
		EXPECT_EQ(string_keys_in_order(t), c.iterated);
		for (size_t i = 0; i < c.inserted.size(); i++)
			EXPECT_EQ(t.get(S(c.inserted[i])), int(i));
	}
	expect_no_reports();
}

TEST_F(TableTest, OverwriteKeepsEntryAndPosition) {
	Table<String, String> t;
	t.set(S(u"a"), S(u"first"));
	t.set(Table<String, String>::Pair(S(u"i"), S(u"other")));
	// Both keys are in bucket 6 with "i" at the head. Replacing the value in place leaves "a"
	// second; unlinking and inserting it again would move it to the front.
	t.set(S(u"a"), S(u"second"));
	EXPECT_EQ(t.size(), 2);
	EXPECT_EQ(U(t.get(S(u"a"))), u"second");
	std::vector<String> keys = keys_in_order(t);
	ASSERT_EQ(keys.size(), 2u);
	EXPECT_EQ(U(keys[0]), u"i");
	EXPECT_EQ(U(keys[1]), u"a");
	expect_no_reports();
}

// The copy walks each source chain from its head and links at the head, so
// every chain comes out reversed; copying again restores the order.
TEST_F(TableTest, CopyReversesEachChain) {
	Table<int, int> source;
	// Bucket 1 receives 1, 9, 17 and bucket 2 receives 2, 10. The negated values let the later
	// lookups show that each value travelled with its key.
	for (int k : { 1, 9, 17, 2, 10 })
		source.set(k, -k);
	ASSERT_EQ(keys_in_order(source), (std::vector<int>{ 17, 9, 1, 10, 2 }));

	Table<int, int> copy(source);
	EXPECT_EQ(keys_in_order(copy), (std::vector<int>{ 1, 9, 17, 2, 10 }));
	Table<int, int> copy_of_copy;
	copy_of_copy = copy;
	EXPECT_EQ(keys_in_order(copy_of_copy), keys_in_order(source));

	for (int k : { 1, 9, 17, 2, 10 })
		EXPECT_EQ(copy.get(k), -k);
	EXPECT_EQ(copy.size(), 5);

	// Here "a", "i" and "q" share bucket 6 while "b" is alone in bucket 7: the copy reverses
	// inside a chain but the order of the buckets stays.
	Table<String, int> strings;
	for (const char16_t *k : { u"a", u"i", u"q", u"b" })
		strings.set(S(k), 0);
	Table<String, int> string_copy = strings;
	EXPECT_EQ(string_keys_in_order(strings), (std::vector<std::u16string>{ u"q", u"i", u"a", u"b" }));
	EXPECT_EQ(string_keys_in_order(string_copy), (std::vector<std::u16string>{ u"a", u"i", u"q", u"b" }));
	expect_no_reports();
}

TEST_F(TableTest, CopiesAreIndependent) {
	Table<String, String> a;
	a.set(S(u"k"), S(u"v"));
	Table<String, String> b = a;
	// Both sides are changed after the copy, an overwrite and an insertion in b and an erase in a,
	// so an entry shared between them would show up in either direction.
	b.set(S(u"k"), S(u"changed"));
	b.set(S(u"new"), S(u"x"));
	a.erase(S(u"k"));
	EXPECT_FALSE(a.has(S(u"k")));
	EXPECT_EQ(a.size(), 0);
	EXPECT_EQ(U(b.get(S(u"k"))), u"changed");
	EXPECT_EQ(b.size(), 2);
	expect_no_reports();
}

TEST_F(TableTest, AssignmentReplacesOrEmpties) {
	Table<int, String> populated;
	populated.set(1, S(u"one"));
	populated.set(2, S(u"two"));

	Table<int, String> target;
	target.set(3, S(u"three"));
	target = populated;
	// Keys 1 and 2 are in different buckets, so the reversal of chains during copying cannot
	// change this order.
	EXPECT_EQ(keys_in_order(target), (std::vector<int>{ 1, 2 }));
	EXPECT_FALSE(target.has(3));

	Table<int, String> &self = target;
	// Emptying the target before reading the source would lose both entries here, since they are
	// the same table.
	target = self;
	EXPECT_EQ(keys_in_order(target), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(U(target.get(2)), u"two");

	target = Table<int, String>();
	EXPECT_TRUE(target.empty());
	EXPECT_EQ(target.next(nullptr), nullptr);
	expect_no_reports();
}

TEST_F(TableTest, BareTableAnswersWithoutReports) {
	Table<String, int> t;
	EXPECT_EQ(t.size(), 0);
	EXPECT_TRUE(t.empty());
	EXPECT_FALSE(t.has(S(u"x")));
	EXPECT_FALSE(t.erase(S(u"x")));
	EXPECT_EQ(t.getptr(S(u"x")), nullptr);
	EXPECT_EQ(t.next(nullptr), nullptr);
	t.clear();
	expect_no_reports();
}

// The bucket array comes with the first insertion and goes with the last
// entry, whichever way the table empties.
TEST_F(TableTest, BucketArrayLivesWhileEntriesDo) {
	struct Case {
		const char *how;
		void (*empty_it)(Table<int, String> &);
	};
	const Case cases[] = {
		{ "erase", [](Table<int, String> &t) { EXPECT_TRUE(t.erase(9)); EXPECT_TRUE(t.erase(1)); } },
		{ "clear", [](Table<int, String> &t) { t.clear(); } },
		{ "assign bare", [](Table<int, String> &t) { t = Table<int, String>(); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.how);
		CountingStaticPool pool;
		{
			// The inner block destroys the table while the pool is still counting, so the last
			// check also covers the destructor.
			Table<int, String> t;
			EXPECT_EQ(pool.allocations(), 0);
			t.set(1, String());
			// The first insertion takes two blocks, the bucket array and then the entry. The empty
			// String values add none to the count, which keeps the later totals exact.
			EXPECT_EQ(pool.descriptions, (std::vector<std::string>{ "HashTable::Entry**", "" }));
			t.set(9, String());
			EXPECT_EQ(pool.allocations(), 3); // one more entry, same buckets
			c.empty_it(t);
			EXPECT_EQ(pool.live_blocks(), 0);
			EXPECT_FALSE(t.has(1));
			EXPECT_EQ(t.size(), 0);
			// Two live blocks again mean that the emptied table made a new bucket array along with
			// its new entry.
			t.set(2, String());
			EXPECT_EQ(pool.live_blocks(), 2);
		}
		EXPECT_EQ(pool.live_blocks(), 0);
	}
	expect_no_reports();
}

TEST_F(TableTest, EraseUnlinksFromAnywhereInTheChain) {
	struct Case {
		int erased;
		std::vector<int> left;
	};
	// One chain, bucket 1: 25, 17, 9, 1 from the head.
	const Case cases[] = {
		{ 25, { 17, 9, 1 } },
		{ 9, { 25, 17, 1 } },
		{ 1, { 25, 17, 9 } },
	};
	// The cases remove the head, a middle entry and the tail, which differ in the link that must
	// be mended.
	for (const Case &c : cases) {
		Table<int, int> t;
		for (int k : { 1, 9, 17, 25 })
			t.set(k, k);
		EXPECT_TRUE(t.erase(c.erased));
		EXPECT_FALSE(t.erase(c.erased));
		EXPECT_FALSE(t.erase(33)); // same bucket, never there
		EXPECT_EQ(keys_in_order(t), c.left);
		EXPECT_EQ(t.size(), 3);
	}
	expect_no_reports();
}

TEST_F(TableTest, GetOfMissingKeyReportsAndGivesAFreshDefault) {
	Table<String, String> t;
	t.set(S(u"present"), S(u"v"));

	// The reference designates storage outside the entries. It is reset on each miss, so text
	// written through it must not be seen by the next failed lookup.
	String &missing = t.get(S(u"absent"));
	expect_single_report("types/table.h", "Condition ' !res ' failed. returned: *res");
	EXPECT_TRUE(missing.empty());
	missing = S(u"written"); // lands nowhere in the table
	EXPECT_FALSE(t.has(S(u"absent")));
	EXPECT_EQ(t.size(), 1);

	const Table<String, String> &ct = t;
	EXPECT_TRUE(ct.get(S(u"absent")).empty()); // nothing written before survives
	expect_single_report("types/table.h", "Condition ' !res ' failed. returned: *res");

	Table<int, int> bare;
	EXPECT_EQ(bare.get(4), 0);
	expect_single_report("types/table.h", "Condition ' !res ' failed. returned: *res");
	EXPECT_EQ(t.getptr(S(u"absent")), nullptr);
	expect_no_reports();
}

TEST_F(TableTest, NextWithAKeyNotInTheTableReports) {
	Table<int, int> t;
	t.set(1, 1);
	t.set(2, 2);
	int gone = 5;
	EXPECT_EQ(t.next(&gone), nullptr);
	expect_single_report("types/table.h", "Condition ' !e ' failed. returned: false");

	// The inner call gives key 1 and the outer one key 2. Reaching the end also gives nullptr but
	// raises no report, unlike asking for the successor of an unknown key.
	const int *last = t.next(t.next(nullptr));
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(*last, 2);
	EXPECT_EQ(t.next(last), nullptr);
	expect_no_reports();
}

// Iterating while erasing works when the successor is taken first.
TEST_F(TableTest, EraseWhileIteratingWithSuccessorTakenFirst) {
	Table<int, int> t;
	for (int k = 0; k < 20; k++)
		t.set(k, k);
	const int *k = t.next(nullptr);
	while (k) {
		// Erasing frees the entry that holds *k, so next(k) could not be asked afterwards. The
		// successor is another entry and stays valid.
		const int *following = t.next(k);
		if (*k % 2 == 0)
			t.erase(*k);
		k = following;
	}
	EXPECT_EQ(t.size(), 10);
	for (int key : keys_in_order(t))
		EXPECT_EQ(key % 2, 1);
	expect_no_reports();
}

TEST_F(TableTest, FailedAllocationsStoreNothing) {
	{
		CountingStaticPool pool;
		pool.budget = 0;
		Table<int, int> t;
		t.set(1, 1); // no bucket array
		EXPECT_FALSE(t.has(1));
		EXPECT_EQ(t.size(), 0);
		EXPECT_EQ(t.next(nullptr), nullptr);
	}
	take_reports(); // the pool's own, if any
	{
		CountingStaticPool pool;
		pool.budget = 1; // the bucket array, not the entry
		Table<int, int> t;
		t.set(1, 1);
		// Only the last message is compared, because the pool may have reported the refused block
		// before the table did.
		EXPECT_EQ(report_messages().back(), "Condition ' !e ' failed. returned: 0");
		take_reports();
		EXPECT_FALSE(t.has(1));
		EXPECT_EQ(t.size(), 0);
		EXPECT_EQ(t.next(nullptr), nullptr);
		// Lifting the limit shows that the failed insertion left the table in a state that still
		// accepts entries.
		pool.budget = -1;
		t.set(1, 1);
		EXPECT_EQ(t.get(1), 1);
	}
	{
		Table<int, int> source;
		for (int k : { 1, 2, 3 })
			source.set(k, k);
		// The pool comes after the source is filled, so the whole budget is left for the copy. Of
		// three entries one fits, and size must agree with what iteration finds.
		CountingStaticPool pool;
		pool.budget = 2; // the bucket array and one entry
		Table<int, int> copy(source);
		EXPECT_EQ(copy.size(), 1);
		EXPECT_EQ(keys_in_order(copy).size(), 1u);
	}
	take_reports();
}

} // namespace
