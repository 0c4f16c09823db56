# One libFuzzer program per fuzz target of tests/fuzz/ (the file
# <name>_fuzz.cpp defines it); `cmake --build <dir> --target fuzz_targets`
# builds them all as fuzz_<name>.
set(FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
set(FUZZ_TARGETS serialized png wav config object_file http_reply ipc_message lua_to_variant)
add_custom_target(fuzz_targets)
foreach(name IN LISTS FUZZ_TARGETS)
  add_executable(fuzz_${name} ${FUZZ_DIR}/${name}_fuzz.cpp ${FUZZ_DIR}/fuzz_setup.cpp)
  target_compile_definitions(fuzz_${name} PRIVATE FUZZ_TARGET_ONLY)
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_${name} PRIVATE engine_core)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets fuzz_${name})
endforeach()
