#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members the renderer and its resource classes register, in order,
// against the golden listing render_members.txt beside this file (format in
// binding_members.h).

namespace {

const std::string GOLDEN = test_data_path("/../lua/render_members.txt");

TEST(RenderMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("render");
	BindingMembers golden = read_golden_members(GOLDEN);
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
	EXPECT_EQ(golden.size(), 20u) << GOLDEN;
}

} // namespace
