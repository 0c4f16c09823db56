#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members the centre and box containers, the script window, the signal
// timer, the engine painter, timer and event translator and the theme
// loader register, in order, against the golden listing
// gui_glue_members.txt beside this file (format in binding_members.h).
// Other classes of the same packages have listings of their own.

namespace {

const std::string GOLDEN = test_data_path("/../lua/gui_glue_members.txt");

TEST(GuiGlueMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers generated = read_binding_members("gui_widgets");
	BindingMembers theme = read_binding_members("gui_theme");
	generated.insert(theme.begin(), theme.end());
	BindingMembers golden = read_golden_members(GOLDEN);
	ASSERT_EQ(golden.size(), 12u) << GOLDEN;
	for (const auto &entry : golden)
		EXPECT_EQ(generated[entry.first], entry.second) << entry.first;
}

} // namespace
