#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members each storage class registers, in order, against the golden
// listing storage_members.txt beside this file (format in
// binding_members.h).

namespace {

const std::string GOLDEN = test_data_path("/../lua/storage_members.txt");

TEST(StorageMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("storage");
	BindingMembers golden = read_golden_members(GOLDEN);
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
	EXPECT_EQ(golden.size(), 33u) << GOLDEN;
	for (const auto &entry : generated)
		EXPECT_TRUE(golden.count(entry.first)) << entry.first << " registers members the listing lacks";
}

} // namespace
