/*
 * Reads the bindings manifest line by line into entries that keep its order, skipping empty lines
 * and those that start with "#". A line holds a kind, then a name, and for a class possibly a base
 * after " : ", with bracketed marks at the end that are cut off before the rest is split.
 */
#ifndef REGISTRATION_MANIFEST_H
#define REGISTRATION_MANIFEST_H

#include <fstream>
#include <string>
#include <vector>
#include "test_paths.h"

// One line of engine/lua/bindings/registration_order.txt.
struct ManifestEntry {
	std::string kind; // "constant", "function", "class", "module", "end", "usertype"
	std::string name; // for a class its type name
	std::string base; // classes only
	bool no_collector = false;
	bool pending = false;

	// The entry as the registration sequence spells it.
	std::string text() const {
		std::string t = kind;
		if (!name.empty())
			t += " " + name;
		if (!base.empty())
			t += " : " + base;
		return t;
	}
};

inline bool take_suffix(std::string &r_line, const std::string &p_suffix) {
	if (r_line.size() < p_suffix.size() || r_line.compare(r_line.size() - p_suffix.size(), p_suffix.size(), p_suffix) != 0)
		return false;
	r_line.erase(r_line.size() - p_suffix.size());
	return true;
}

inline std::vector<ManifestEntry> read_registration_manifest() {
	std::vector<ManifestEntry> entries;
	std::ifstream file(bindings_manifest_path());
	std::string line;
	while (std::getline(file, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		ManifestEntry e;
		// Marks come off from the end inwards, so a line with both must end in "[no collector]
		// [pending]". In the other order "[pending]" would stay in the name or base.
		e.pending = take_suffix(line, " [pending]");
		e.no_collector = take_suffix(line, " [no collector]");
		size_t space = line.find(' ');
		e.kind = line.substr(0, space);
		if (space != std::string::npos)
			e.name = line.substr(space + 1);
		size_t colon = e.name.find(" : ");
		if (e.kind == "class" && colon != std::string::npos) {
			e.base = e.name.substr(colon + 3);
			e.name.erase(colon);
		}
		entries.push_back(e);
	}
	return entries;
}

#endif
