#include <gtest/gtest.h>

#include "lua/generated_members.h"

// The members the renderer and its resource classes register, in order,
// against the listing taken from their specification of the script API,
// render_members.txt beside this file (format in generated_members.h).

namespace {

const char *const GOLDEN = ENGINE_TEST_DATA_DIR "/../lua/render_members.txt";

TEST(RenderMembers, ClassesRegisterTheGoldenListing) {
	using namespace generated_members;
	std::map<std::string, std::vector<std::string> > generated = read_members("render");
	auto golden = read_golden(GOLDEN);
	for (const auto &expected : golden)
		EXPECT_EQ(generated[expected.first], expected.second) << expected.first;
	EXPECT_EQ(golden.size(), 15u);
}

} // namespace
