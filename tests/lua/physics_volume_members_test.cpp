#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members each collision volume class registers, in order, against the
// golden listing physics_volume_members.txt beside this file (format in
// binding_members.h). The bodies and the world of the same package have
// listings of their own.

namespace {

const std::string GOLDEN = test_data_path("/../lua/physics_volume_members.txt");

TEST(PhysicsVolumeMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("physics");
	BindingMembers golden = read_golden_members(GOLDEN);
	EXPECT_EQ(golden.size(), 14u) << GOLDEN;
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
}

} // namespace
