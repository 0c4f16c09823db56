#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lua/registration_manifest.h"

// The type names each generated package lists for register_usertypes.
#define BINDINGS_PACKAGE(m_name) extern const char *const tolua_##m_name##_type_names[];
#include "lua/bindings_sequence.inc"
#include "test_paths.h"
#undef BINDINGS_PACKAGE

namespace {

const char *const *const package_type_names[] = {
#define BINDINGS_PACKAGE(m_name) tolua_##m_name##_type_names,
#include "lua/bindings_sequence.inc"
#undef BINDINGS_PACKAGE
};

// The generated packages in the order bindings_open registers them.
const char *const packages[] = {
#define BINDINGS_PACKAGE(m_name) #m_name,
#include "lua/bindings_sequence.inc"
#undef BINDINGS_PACKAGE
};

// A class as a generated package registers it.
struct GeneratedClass {
	std::string type;
	std::string lua_name;
	bool has_collector = false;
	bool has_entries = false; // any function, variable, array or constant
};

// The string arguments of one tolua call line: tolua_cclass(tolua_S,"a","b",...).
std::vector<std::string> quoted_arguments(const std::string &p_line) {
	std::vector<std::string> args;
	size_t pos = 0;
	while ((pos = p_line.find('"', pos)) != std::string::npos) {
		size_t end = p_line.find('"', pos + 1);
		args.push_back(p_line.substr(pos + 1, end - pos - 1));
		pos = end + 1;
	}
	return args;
}

// Reads the register function of each package and lists what it registers
// in the globals table and in module sections, with every class wherever it
// stands; entries of class tables only count for their class.
class SequenceReader {
	struct Frame {
		bool is_module;
		int class_index; // into classes, for class tables
	};
	std::vector<Frame> frames;
	std::string declared_module; // from tolua_module, opened by the next tolua_beginmodule

	bool at_module_level() const { return frames.empty() || frames.back().is_module; }
	void mark_entry() {
		if (!frames.empty() && !frames.back().is_module)
			classes[frames.back().class_index].has_entries = true;
	}

public:
	std::vector<std::string> sequence;
	std::vector<GeneratedClass> classes;

	void read_line(const std::string &p_line) {
		std::vector<std::string> args = quoted_arguments(p_line);
		if (p_line.rfind("tolua_module(", 0) == 0) {
			declared_module = args.at(0);
		} else if (p_line.rfind("tolua_beginmodule(", 0) == 0) {
			bool is_module = !declared_module.empty() && args.at(0) == declared_module;
			if (is_module)
				sequence.push_back("module " + declared_module);
			frames.push_back({ is_module, (int)classes.size() - 1 });
			declared_module.clear();
		} else if (p_line.rfind("tolua_endmodule(", 0) == 0) {
			if (frames.back().is_module)
				sequence.push_back("end");
			frames.pop_back();
		} else if (p_line.rfind("tolua_cclass(", 0) == 0) {
			GeneratedClass c;
			c.lua_name = args.at(0);
			c.type = args.at(1);
			c.has_collector = p_line.find(",NULL);") == std::string::npos;
			classes.push_back(c);
			sequence.push_back("class " + c.type + (args.at(2).empty() ? "" : " : " + args.at(2)));
		} else if (p_line.rfind("lua_method(", 0) == 0) {
			mark_entry(); // a method of the class's table
		} else {
			for (const char *kind : { "constant", "function", "variable", "array" }) {
				if (p_line.rfind(std::string("tolua_") + kind + "(", 0) != 0)
					continue;
				if (at_module_level())
					sequence.push_back(std::string(kind) + " " + args.at(0));
				mark_entry();
			}
		}
	}

	void read_package(const std::string &p_name) {
		std::ifstream file(generated_lua_path() + "/" + p_name + "_bindings.cpp");
		ASSERT_TRUE(file.good()) << p_name;
		std::string line;
		std::string opening = "void tolua_" + p_name + "_register (lua_State* tolua_S)";
		while (std::getline(file, line) && line != opening) {
		}
		ASSERT_EQ(line, opening) << p_name;
		bool in_c_branch = false; // the "#else" side of "#ifdef __cplusplus"
		while (std::getline(file, line) && line != "}") {
			size_t start = line.find_first_not_of(" \t");
			if (start == std::string::npos)
				continue;
			line = line.substr(start);
			if (line.rfind("#else", 0) == 0)
				in_c_branch = true;
			else if (line.rfind("#endif", 0) == 0)
				in_c_branch = false;
			else if (!in_c_branch && line[0] != '#')
				read_line(line);
		}
		ASSERT_TRUE(frames.empty()) << p_name;
	}
};

// The Lua name of a type name: its last component, or for a template
// instance the whole name with everything but letters, digits and "_"
// replaced by "_".
std::string lua_name_of(const std::string &p_type) {
	int depth = 0;
	size_t last = 0;
	for (size_t i = 0; i + 1 < p_type.size(); i++) {
		depth += (p_type[i] == '<') - (p_type[i] == '>');
		if (depth == 0 && p_type.compare(i, 2, "::") == 0)
			last = i + 2;
	}
	std::string name = p_type.substr(last);
	if (name.find('<') != std::string::npos)
		for (char &c : name)
			if (!isalnum((unsigned char)c) && c != '_')
				c = '_';
	return name;
}

class RegistrationOrder : public ::testing::Test {
protected:
	SequenceReader generated;
	std::vector<ManifestEntry> manifest = read_registration_manifest();

	void SetUp() override {
		for (const char *p : packages)
			generated.read_package(p);
	}
};

TEST_F(RegistrationOrder, GeneratedSequenceFollowsTheManifest) {
	std::vector<std::string> expected;
	for (const ManifestEntry &e : manifest)
		if (e.kind != "usertype" && !e.pending)
			expected.push_back(e.text());
	ASSERT_GT(expected.size(), 389u);
	size_t i = 0;
	while (i < expected.size() && i < generated.sequence.size() && expected[i] == generated.sequence[i])
		i++;
	std::ostringstream context;
	for (size_t j = i >= 3 ? i - 3 : 0; j < i + 3 && j < generated.sequence.size(); j++)
		context << (j == i ? "> " : "  ") << generated.sequence[j] << "\n";
	EXPECT_EQ(i, expected.size()) << "first difference at entry " << i << ": manifest has '"
								  << (i < expected.size() ? expected[i] : "(end)") << "', generated:\n"
								  << context.str();
	EXPECT_EQ(generated.sequence.size(), expected.size());
}

// Lua names follow the type names; a class has a collector unless the
// manifest says it has none, or until its subsystem binds its members.
TEST_F(RegistrationOrder, ClassNamesAndCollectors) {
	std::vector<const ManifestEntry *> manifest_classes;
	for (const ManifestEntry &e : manifest)
		if (e.kind == "class")
			manifest_classes.push_back(&e);
	ASSERT_EQ(generated.classes.size(), manifest_classes.size());
	for (size_t i = 0; i < manifest_classes.size(); i++) {
		const GeneratedClass &c = generated.classes[i];
		EXPECT_EQ(c.lua_name, lua_name_of(c.type));
		if (manifest_classes[i]->no_collector)
			EXPECT_FALSE(c.has_collector) << c.type;
		else
			EXPECT_EQ(c.has_collector, c.has_entries) << c.type;
	}
}

// tolua crashes on a push of a type it does not know, so every type a
// package of the binding package names must be one that register_usertypes
// registers. IRef<T> types are basic types of the bindings, never pushed as
// usertypes.
TEST_F(RegistrationOrder, EveryTypeTheBindingsNameIsRegistered) {
	std::vector<std::string> registered;
	for (const ManifestEntry &e : manifest)
		if (e.kind == "class" || e.kind == "usertype")
			registered.push_back(e.name);
	int named = 0;
	for (const char *p : packages) {
		std::ifstream file(generated_lua_path() + "/" + p + "_bindings.cpp");
		std::string line;
		const std::string prefix = " tolua_usertype(tolua_S,\"";
		while (std::getline(file, line)) {
			if (line.rfind(prefix, 0) != 0)
				continue;
			std::string type = quoted_arguments(line).at(0);
			if (type.rfind("IRef<", 0) == 0 && type != "IRef<IObj>")
				continue;
			EXPECT_NE(std::find(registered.begin(), registered.end(), type), registered.end()) << p << ": " << type;
			named++;
		}
	}
	EXPECT_GE(named, 389);
}

// register_usertypes is generated from the packages alone; the names it
// registers are exactly the classes and further type names of the manifest.
TEST_F(RegistrationOrder, RegisteredTypeNamesEqualTheManifest) {
	std::set<std::string> expected, generated_names;
	for (const ManifestEntry &e : manifest)
		if (e.kind == "class" || e.kind == "usertype")
			expected.insert(e.name);
	for (const char *const *names : package_type_names)
		for (; *names; names++)
			generated_names.insert(*names);
	std::vector<std::string> missing, extra;
	std::set_difference(expected.begin(), expected.end(), generated_names.begin(), generated_names.end(),
			std::back_inserter(missing));
	std::set_difference(generated_names.begin(), generated_names.end(), expected.begin(), expected.end(),
			std::back_inserter(extra));
	EXPECT_TRUE(missing.empty()) << "in the manifest only, first: " << (missing.empty() ? "" : missing[0]);
	EXPECT_TRUE(extra.empty()) << "generated only, first: " << (extra.empty() ? "" : extra[0]);
	EXPECT_GT(generated_names.size(), 389u);
}

} // namespace
