#ifndef GENERATED_MEMBERS_H
#define GENERATED_MEMBERS_H

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The members each class of a generated binding package registers, read
// from the package's register function, and golden listings to compare them
// with: one line per class, its Lua table name, a colon and its entries' Lua
// names in the order of their first registration (overloads register a name
// again; constants count); blank lines and lines starting with # are skipped.

namespace generated_members {

inline std::string first_quoted(const std::string &p_line) {
	size_t start = p_line.find('"');
	if (start == std::string::npos)
		return "";
	return p_line.substr(start + 1, p_line.find('"', start + 1) - start - 1);
}

inline bool starts_with(const std::string &p_text, const std::string &p_prefix) {
	return p_text.rfind(p_prefix, 0) == 0;
}

// Each class section's entries, read from a package's register function.
inline std::map<std::string, std::vector<std::string> > read_members(const std::string &p_package) {
	std::map<std::string, std::vector<std::string> > members;
	std::ifstream file(std::string(ENGINE_GENERATED_LUA_DIR) + "/" + p_package + "_bindings.cpp");
	std::string line;
	std::string opening = "void tolua_" + p_package + "_register (lua_State* tolua_S)";
	while (std::getline(file, line) && line != opening) {
	}
	std::vector<std::string> sections;
	while (std::getline(file, line) && line != "}") {
		line.erase(0, line.find_first_not_of(" \t"));
		if (starts_with(line, "tolua_beginmodule("))
			sections.push_back(first_quoted(line));
		else if (starts_with(line, "tolua_endmodule("))
			sections.pop_back();
		else if (!sections.empty() && !sections.back().empty()) {
			for (const char *kind : { "tolua_function(", "lua_method(", "tolua_variable(", "tolua_array(", "tolua_constant(" }) {
				if (!starts_with(line, kind))
					continue;
				std::vector<std::string> &names = members[sections.back()];
				std::string name = first_quoted(line);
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

// The golden listing at p_path: Lua table name -> expected entries, in file
// order of the classes.
inline std::vector<std::pair<std::string, std::vector<std::string> > > read_golden(const std::string &p_path) {
	std::vector<std::pair<std::string, std::vector<std::string> > > classes;
	std::ifstream golden(p_path);
	std::string line;
	while (std::getline(golden, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		size_t colon = line.find(':');
		std::istringstream words(line.substr(colon + 1));
		std::vector<std::string> expected;
		for (std::string word; words >> word;)
			expected.push_back(word);
		classes.emplace_back(line.substr(0, colon), expected);
	}
	return classes;
}

} // namespace generated_members

#endif
