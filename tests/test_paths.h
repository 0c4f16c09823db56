#ifndef TEST_PATHS_H
#define TEST_PATHS_H

// Where the tests find their data and the programs they run. The folders
// are compiled into test_paths.cpp alone, so every other test object is the
// same in any checkout and the compiler cache serves a clone in another
// folder.

#include <string>

// The tests' data folder (tests/data) followed by p_relative ("/lua/x.lua").
std::string test_data_path(const std::string &p_relative = std::string());
// The folder of the generated binding sources followed by p_relative.
std::string generated_lua_path(const std::string &p_relative = std::string());
std::string bindings_manifest_path();
std::string engine_binary_path();
std::string ogg_fixture_writer_path();
std::string xm_reference_renderer_path();

#endif
