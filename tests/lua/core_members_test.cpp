#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members each object-model class of the core package registers, in
// order, against the golden listing core_members.txt beside this file
// (format in binding_members.h). The package's value types are listed by
// their own tests.

namespace {

const std::string GOLDEN = test_data_path("/../lua/core_members.txt");

TEST(CoreMembers, ObjectModelClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("core");
	BindingMembers golden = read_golden_members(GOLDEN);
	EXPECT_EQ(golden.size(), 22u) << GOLDEN;
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
}

} // namespace
