// The folders below are given to this file alone by the build.
#include "test_paths.h"

std::string test_data_path(const std::string &p_relative) {
	return ENGINE_TEST_DATA_DIR + p_relative;
}

std::string generated_lua_path(const std::string &p_relative) {
	return ENGINE_GENERATED_LUA_DIR + p_relative;
}

std::string bindings_manifest_path() {
	return ENGINE_BINDINGS_MANIFEST;
}

std::string engine_binary_path() {
	return ENGINE_BINARY;
}

std::string ogg_fixture_writer_path() {
	return OGG_FIXTURE_WRITER;
}

std::string xm_reference_renderer_path() {
	return XM_REFERENCE_RENDERER;
}
