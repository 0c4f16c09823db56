#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members each audio class registers, in order, against the golden
// listing audio_members.txt beside this file (format in binding_members.h),
// which is the script API's own list of them.

namespace {

const std::string GOLDEN = test_data_path("/../lua/audio_members.txt");

TEST(AudioMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("audio");
	BindingMembers golden = read_golden_members(GOLDEN);
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
	EXPECT_EQ(golden.size(), 9u) << GOLDEN;
	for (const auto &entry : generated)
		EXPECT_TRUE(golden.count(entry.first)) << entry.first << " registers members the listing lacks";
}

} // namespace
