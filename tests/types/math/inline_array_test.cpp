#include "engine_test.h"

#include <vector>

#include "types/math/inline_array.h"

namespace {

typedef InlineArray<int, 3> Array;

std::vector<int> contents(const Array &p_array) {
	return std::vector<int>(p_array.begin(), p_array.end());
}

void fill(Array &r_array, int p_count) {
	for (int i = 0; i < p_count; i++)
		ASSERT_TRUE(r_array.push_back(i * 10));
}

class InlineArrayTest : public EngineTest {};

// Growth spills the inline items into the block, twice over, and removals
// at either end and in the middle keep the rest in order, inline or not.
TEST_F(InlineArrayTest, ItemsKeepTheirOrderThroughGrowthAndRemoval) {
	const struct {
		int filled;
		int removed;
		std::vector<int> left;
	} cases[] = {
		{ 3, 0, { 10, 20 } },
		{ 3, 1, { 0, 20 } },
		{ 3, 2, { 0, 10 } },
		{ 4, 3, { 0, 10, 20 } },
		{ 7, 0, { 10, 20, 30, 40, 50, 60 } },
		{ 7, 4, { 0, 10, 20, 30, 50, 60 } },
		{ 13, 12, { 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110 } },
	};
	for (const auto &c : cases) {
		Array array;
		fill(array, c.filled);
		array.remove_at(c.removed);
		EXPECT_EQ(contents(array), c.left) << c.filled << " filled, " << c.removed << " removed";
		EXPECT_TRUE(array.push_back(-1));
		EXPECT_EQ(array[array.size() - 1], -1);
	}
}

// An item of the array itself, pushed as the array grows, is copied before
// the growth moves it.
TEST_F(InlineArrayTest, PushingItsOwnItemWhileGrowingCopiesIt) {
	for (int filled : { 3, 6 }) {
		Array array;
		fill(array, filled);
		ASSERT_TRUE(array.push_back(array[1]));
		EXPECT_EQ(array[filled], 10) << filled;
	}
}

TEST_F(InlineArrayTest, FindClearAndBadIndices) {
	Array array;
	fill(array, 5);
	EXPECT_EQ(array.find(30), 3);
	EXPECT_EQ(array.find(35), -1);
	array.remove_at(5);
	expect_single_report("types/math/inline_array.h", "Index p_index out of size (count).");
	EXPECT_EQ(array.size(), 5);
	array.clear();
	EXPECT_TRUE(array.empty());
	EXPECT_EQ(array.begin(), array.end());
	array.pop_back(); // nothing to pop
	EXPECT_EQ(array.size(), 0);
	fill(array, 4);
	EXPECT_EQ(contents(array), std::vector<int>({ 0, 10, 20, 30 }));
}

} // namespace
