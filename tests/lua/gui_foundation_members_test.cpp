#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members each class of the GUI foundation packages (gui_foundation,
// gui_frames and gui_subclasses) registers, in order, against the golden
// listing gui_foundation_members.txt beside this file (format in
// binding_members.h). Classes still registered by name only are not listed.

namespace {

const std::string GOLDEN = test_data_path("/../lua/gui_foundation_members.txt");

TEST(GuiFoundationMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("gui_foundation");
	for (const char *package : { "gui_frames", "gui_subclasses" }) {
		BindingMembers more = read_binding_members(package);
		generated.insert(more.begin(), more.end());
	}
	BindingMembers golden = read_golden_members(GOLDEN);
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
	EXPECT_EQ(golden.size(), 25u) << GOLDEN;
	for (const auto &entry : generated)
		EXPECT_TRUE(golden.count(entry.first)) << entry.first << " registers members the listing lacks";
}

} // namespace
