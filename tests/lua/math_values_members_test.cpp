#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members each value class of the core and math packages registers, in
// order, against the golden listing math_values_members.txt beside this
// file (format in binding_members.h).

namespace {

const std::string GOLDEN = test_data_path("/../lua/math_values_members.txt");

TEST(MathValuesMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("core");
	for (const auto &entry : read_binding_members("math_values"))
		generated[entry.first] = entry.second;
	BindingMembers golden = read_golden_members(GOLDEN);
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
	EXPECT_EQ(golden.size(), 32u) << GOLDEN;
}

} // namespace
