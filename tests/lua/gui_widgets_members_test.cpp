#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members each everyday widget, container, label and button class of
// the widgets package registers, in order, against the golden listing
// gui_widgets_members.txt beside this file (format in binding_members.h).
// Other classes of the package have listings of their own.

namespace {

const std::string GOLDEN = test_data_path("/../lua/gui_widgets_members.txt");

TEST(GuiWidgetsMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("gui_widgets");
	BindingMembers golden = read_golden_members(GOLDEN);
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
	EXPECT_EQ(golden.size(), 43u) << GOLDEN;
}

} // namespace
