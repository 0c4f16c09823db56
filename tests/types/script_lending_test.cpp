#include "engine_test.h"

#include "types/script_lending.h"

#include <vector>

// Lending is counted per object, and any number of objects can be lent at
// once: a scene lends every body its nodes own.

namespace {

class ScriptLendingTest : public EngineTest {};

TEST_F(ScriptLendingTest, EveryObjectOfALargeSceneStaysLentUntilItsOwnLendingEnds) {
	const int OBJECTS = 300;
	std::vector<int> objects(OBJECTS);
	for (int &object : objects)
		script_lend(&object);
	for (int &object : objects)
		EXPECT_TRUE(script_is_lent(&object));

	// Ending them from the middle out, every other one first, leaves exactly
	// the rest lent.
	for (int i = 1; i < OBJECTS; i += 2)
		script_end_lending(&objects[i]);
	for (int i = 0; i < OBJECTS; i++)
		EXPECT_EQ(script_is_lent(&objects[i]), i % 2 == 0) << "object " << i;
	for (int i = 0; i < OBJECTS; i += 2)
		script_end_lending(&objects[i]);
	for (int &object : objects)
		EXPECT_FALSE(script_is_lent(&object));
	expect_no_reports();
}

TEST_F(ScriptLendingTest, NestedLendsEndWithTheLast) {
	int object = 0, other = 0;
	script_lend(&object);
	script_lend(&other);
	script_lend(&object);
	script_end_lending(&object);
	EXPECT_TRUE(script_is_lent(&object));
	script_end_lending(&object);
	EXPECT_FALSE(script_is_lent(&object));
	EXPECT_TRUE(script_is_lent(&other));
	script_end_lending(&other);
	EXPECT_FALSE(script_is_lent(nullptr));
	expect_no_reports();
}

TEST_F(ScriptLendingTest, EndingALendingNeverStartedIsReported) {
	int object = 0;
	script_end_lending(&object);
	expect_single_report("types/script_lending.cpp", "Condition ' !entry ' failed.");
	EXPECT_FALSE(script_is_lent(&object));
}

} // namespace
