#ifndef BINDING_MEMBERS_H
#define BINDING_MEMBERS_H

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "test_paths.h"

// The members each class of a generated binding package registers, read
// from its register function, and the golden listings they are compared
// with: one line per class, its Lua table name, a colon and its entries'
// Lua names in the order of their first registration (overloads register a
// name again; constants and variables count).

typedef std::map<std::string, std::vector<std::string> > BindingMembers;

inline std::string binding_first_quoted(const std::string &p_line) {
	size_t start = p_line.find('"');
	if (start == std::string::npos)
		return "";
	return p_line.substr(start + 1, p_line.find('"', start + 1) - start - 1);
}

inline bool binding_starts_with(const std::string &p_text, const std::string &p_prefix) {
	return p_text.rfind(p_prefix, 0) == 0;
}

// Each class section's entries, read from a package's register function.
inline BindingMembers read_binding_members(const std::string &p_package) {
	BindingMembers members;
	std::ifstream file(generated_lua_path() + "/" + p_package + "_bindings.cpp");
	std::string line;
	std::string opening = "void tolua_" + p_package + "_register (lua_State* tolua_S)";
	while (std::getline(file, line) && line != opening) {
	}
	std::vector<std::string> sections;
	while (std::getline(file, line) && line != "}") {
		line.erase(0, line.find_first_not_of(" \t"));
		if (binding_starts_with(line, "tolua_beginmodule("))
			sections.push_back(binding_first_quoted(line));
		else if (binding_starts_with(line, "tolua_endmodule("))
			sections.pop_back();
		else if (!sections.empty() && !sections.back().empty()) {
			for (const char *kind : { "tolua_function(", "lua_method(", "tolua_variable(", "lua_array_variable(", "tolua_constant(" }) {
				if (!binding_starts_with(line, kind))
					continue;
				std::vector<std::string> &names = members[sections.back()];
				std::string name = binding_first_quoted(line);
				bool seen = false;
				for (const std::string &n : names)
					seen = seen || n == name;
				if (!seen)
					names.push_back(name);
			}
		}
	}
	return members;
}

// The golden listing at p_path; empty when it cannot be read.
inline BindingMembers read_golden_members(const std::string &p_path) {
	BindingMembers golden;
	std::ifstream file(p_path);
	std::string line;
	while (std::getline(file, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		size_t colon = line.find(':');
		std::istringstream words(line.substr(colon + 1));
		std::vector<std::string> &expected = golden[line.substr(0, colon)];
		for (std::string word; words >> word;)
			expected.push_back(word);
	}
	return golden;
}

#endif
