#include <gtest/gtest.h>

#include "lua/binding_members.h"
#include "test_paths.h"

// The members the key, memory, lock, thread, profiler, shell, network peer,
// resolver and IPC classes register, in order, against the golden listing
// os_members.txt beside this file (format in binding_members.h).

namespace {

// The golden listing separates names by spaces, so a space inside a Lua
// name (".const _userdata") is written "%20" there.
std::vector<std::string> listed_names(const std::vector<std::string> &p_names) {
	std::vector<std::string> listed;
	for (std::string name : p_names) {
		for (size_t at = name.find(' '); at != std::string::npos; at = name.find(' ', at))
			name.replace(at, 1, "%20");
		listed.push_back(name);
	}
	return listed;
}

const std::string GOLDEN = test_data_path("/../lua/os_members.txt");

TEST(OsMembers, ClassesRegisterTheGoldenListing) {
	BindingMembers os = read_binding_members("os");
	BindingMembers core = read_binding_members("core");
	BindingMembers golden = read_golden_members(GOLDEN);
	ASSERT_EQ(golden.size(), 22u) << GOLDEN;
	for (const auto &entry : golden) {
		const BindingMembers &generated = entry.first == "PerformanceMetrics" ? core : os;
		EXPECT_EQ(listed_names(generated.count(entry.first) ? generated.at(entry.first) : std::vector<std::string>()), entry.second)
				<< entry.first;
	}
}

} // namespace
