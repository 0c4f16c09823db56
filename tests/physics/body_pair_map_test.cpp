#include "engine_test.h"
#include "os/memory_test_support.h"

#include "physics/body_pair_map.h"

#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

typedef std::pair<Uint64, Uint64> Serials;

class BodyPairMapTest : public EngineTest {
protected:
	BodyPairMap<int> map;

	std::vector<Serials> keys_in_order() const {
		std::vector<Serials> keys;
		for (int i = 0; i < map.size(); i++)
			keys.push_back({ map.get(i).key.low, map.get(i).key.high });
		return keys;
	}
};

// Pairs whose serials differ only above the low 32 bits are distinct pairs:
// a key folded into 64 bits would have merged them.
TEST_F(BodyPairMapTest, KeysAreTheSameFromEitherSideAndDistinctForDistinctPairs) {
	const Uint64 high_bit = Uint64(1) << 32;
	const Serials pairs[] = {
		{ 1, 2 },
		{ 1, 2 + high_bit },
		{ 1 + high_bit, 2 },
		{ 2, 3 },
		{ high_bit, high_bit + 1 },
	};
	int value = 0;
	for (const Serials &s : pairs)
		ASSERT_TRUE(map.set(BodyPairKey(s.second, s.first), ++value));
	ASSERT_EQ(map.size(), 5);
	value = 0;
	for (const Serials &s : pairs) {
		int *found = map.getptr(BodyPairKey(s.first, s.second));
		ASSERT_TRUE(found) << s.first << "," << s.second;
		EXPECT_EQ(*found, ++value);
	}
	EXPECT_FALSE(map.getptr(BodyPairKey(2, 2 + high_bit)));
	expect_no_reports();
}

// A seeded run of inserts, replacements and erasures checked after every
// step against the standard ordered map: same keys, same order, same values.
TEST_F(BodyPairMapTest, FollowsAnOrderedMapThroughMixedInsertsAndErasures) {
	std::mt19937 random(30);
	std::uniform_int_distribution<int> serial(1, 40), action(0, 2);
	std::map<Serials, int> model;
	for (int step = 0; step < 3000; step++) {
		Uint64 a = serial(random), b = serial(random);
		BodyPairKey key(a, b);
		Serials s(key.low, key.high);
		if (action(random) == 0) {
			map.erase(key);
			model.erase(s);
		} else {
			ASSERT_TRUE(map.set(key, step));
			model[s] = step;
		}
		ASSERT_EQ(map.size(), int(model.size()));
		ASSERT_EQ(map.has(key), model.count(s) == 1);
	}
	std::vector<Serials> expected;
	for (const auto &entry : model) {
		expected.push_back(entry.first);
		int *found = map.getptr(BodyPairKey(entry.first.second, entry.first.first));
		ASSERT_TRUE(found);
		EXPECT_EQ(*found, entry.second);
	}
	EXPECT_EQ(keys_in_order(), expected);
	EXPECT_GT(map.size(), 100); // the run kept a crowded map
	expect_no_reports();
}

TEST_F(BodyPairMapTest, AnEntryThatCannotBeAddedLeavesTheMapAsItWas) {
	map.set(BodyPairKey(1, 2), 10);
	map.set(BodyPairKey(3, 4), 30);
	{
		RefusingStaticPool refusing;
		refusing.refuse_realloc = true;
		EXPECT_FALSE(map.set(BodyPairKey(2, 3), 20));
		take_reports(); // the array's own reports of the refused growth
		ASSERT_TRUE(map.set(BodyPairKey(4, 3), 40)); // replacing needs no room
	}
	EXPECT_EQ(keys_in_order(), (std::vector<Serials>{ { 1, 2 }, { 3, 4 } }));
	EXPECT_EQ(*map.getptr(BodyPairKey(3, 4)), 40);
	EXPECT_FALSE(map.has(BodyPairKey(2, 3)));
	map.clear();
	EXPECT_EQ(map.size(), 0);
	expect_no_reports();
}

} // namespace
