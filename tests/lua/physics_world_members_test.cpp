#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members the physics world and body classes register, in order,
// against the golden listing physics_world_members.txt beside this file
// (format in binding_members.h). The volume classes of the same package
// have listings of their own.

namespace {

const std::string GOLDEN = test_data_path("/../lua/physics_world_members.txt");

TEST(PhysicsWorldMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("physics");
	BindingMembers golden = read_golden_members(GOLDEN);
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
	EXPECT_EQ(golden.size(), 14u) << GOLDEN;
}

} // namespace
