#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members each game module class registers, in order, against the
// golden listing game_members.txt beside this file (format in
// binding_members.h). The gameplay helpers of the second package have a
// listing of their own.

namespace {

const std::string GOLDEN = test_data_path("/../lua/game_members.txt");

TEST(GameMembers, LevelClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("game");
	BindingMembers tail = read_binding_members("game_tail");
	generated["MapServer"] = tail["MapServer"];
	generated["VariantFile"] = tail["VariantFile"];
	BindingMembers golden = read_golden_members(GOLDEN);
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
	EXPECT_EQ(golden.size(), 17u) << GOLDEN;
	for (const auto &entry : generated)
		EXPECT_TRUE(golden.count(entry.first)) << entry.first << " registers members the listing lacks";
}

} // namespace
