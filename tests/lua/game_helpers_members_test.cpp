#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The functions the gameplay helpers register, in order, against the golden
// listing game_helpers_members.txt beside this file (format in
// binding_members.h).

namespace {

const std::string GOLDEN = test_data_path("/../lua/game_helpers_members.txt");

TEST(GameHelpersMembers, HelpersRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("game_tail");
	BindingMembers golden = read_golden_members(GOLDEN);
	ASSERT_EQ(golden.size(), 1u) << GOLDEN;
	EXPECT_EQ(generated["HelpersC"], golden["HelpersC"]);
}

} // namespace
