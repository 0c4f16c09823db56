#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members the menu, dialog, tree, tab, icon, button and composite box
// classes of the widgets package register, in order, against the golden
// listing gui_menus_trees_members.txt beside this file (format in
// binding_members.h). The package's other classes have listings of their
// own.

namespace {

const std::string GOLDEN = test_data_path("/../lua/gui_menus_trees_members.txt");

TEST(GuiMenusTreesMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("gui_widgets");
	BindingMembers golden = read_golden_members(GOLDEN);
	EXPECT_EQ(golden.size(), 42u) << GOLDEN;
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
}

} // namespace
