#include <gtest/gtest.h>

#include "lua/generated_members.h"

// The members each value class of the core and math packages registers, in
// order, against the golden listing math_values_members.txt beside this
// file (format in generated_members.h).

namespace {

const char *const GOLDEN = ENGINE_TEST_DATA_DIR "/../lua/math_values_members.txt";

TEST(MathValuesMembers, ClassesRegisterTheGoldenListing) {
	using namespace generated_members;
	std::map<std::string, std::vector<std::string> > generated = read_members("core");
	for (const auto &entry : read_members("math_values"))
		generated[entry.first] = entry.second;
	auto golden = read_golden(GOLDEN);
	for (const auto &expected : golden)
		EXPECT_EQ(generated[expected.first], expected.second) << expected.first;
	EXPECT_EQ(golden.size(), 32u);
}

} // namespace
