# Lua binding packages: binding code generated at build time by tolua++5.1
# from .pkg declaration files (scripts/tolua_generate.sh runs the generator
# with the project's hook file and refuses failed or partial output), and the
# tolua++ runtime, linked against the same C++ build of Lua as the engine.
#
# The binding package (engine/lua/bindings/bindings.cpp) registers the
# packages of ENGINE_BINDING_SEQUENCE in that order; a package named N is
# generated from engine/lua/bindings/N.pkg into
# ${CMAKE_BINARY_DIR}/generated/lua/N_bindings.cpp, registers its entries
# with tolua_N_register and lists the type names it uses in
# tolua_N_type_names (register_usertypes reads them). The .pkg files are the
# only list of bound classes: the order of the classes, constants, functions
# and module sections across the packages is checked against
# engine/lua/bindings/registration_order.txt by a test, and nothing else
# reads that file.

find_program(TOLUA_EXECUTABLE tolua++5.1 REQUIRED)
find_library(TOLUA_LIBRARY NAMES tolua++5.1 REQUIRED)
target_link_libraries(engine_core PUBLIC ${TOLUA_LIBRARY} PkgConfig::DEPS)

set(ENGINE_BINDINGS_DIR ${ENGINE_SRC}/lua/bindings)
set(ENGINE_BINDINGS_MANIFEST ${ENGINE_BINDINGS_DIR}/registration_order.txt)
set(ENGINE_GENERATED_LUA_DIR ${CMAKE_BINARY_DIR}/generated/lua)
set(ENGINE_TOLUA_GENERATE ${CMAKE_SOURCE_DIR}/scripts/tolua_generate.sh)

set(ENGINE_BINDING_SEQUENCE
  core math_values os gui_foundation gui_frames gui_subclasses gui_widgets storage animation script_host scene
  collada physics audio render game gui_theme game_tail)

# engine_binding_package(<name> <.pkg file> <target> [<earlier package>...]):
# generates the package and compiles it into the target. Besides the code it
# writes the package's class record (${name}_classes.lua), and it reads the
# records of the earlier packages named, whose classes its Lua__ wrappers may
# derive from. Every package depends on the hook files, the shared .pkg files of engine/lua/bindings and those records. A target of
# another directory gets the generated file through a custom target, since a
# custom command belongs to the directory that adds it.
set(ENGINE_BINDINGS_SHARED_PKGS ${ENGINE_BINDINGS_DIR}/engine_types.pkg)
function(engine_binding_package name pkg target)
  set(out ${ENGINE_GENERATED_LUA_DIR}/${name}_bindings.cpp)
  set(record ${ENGINE_GENERATED_LUA_DIR}/${name}_classes.lua)
  set(earlier_records "")
  foreach(earlier ${ARGN})
    list(APPEND earlier_records ${ENGINE_GENERATED_LUA_DIR}/${earlier}_classes.lua)
  endforeach()
  add_custom_command(OUTPUT ${out} ${record}
    COMMAND ${CMAKE_COMMAND} -E env TOLUA=${TOLUA_EXECUTABLE}
            ${ENGINE_TOLUA_GENERATE} ${name} ${pkg} ${out} ${record} ${earlier_records}
    DEPENDS ${pkg} ${ENGINE_BINDINGS_DIR}/tolua_hooks.lua ${ENGINE_BINDINGS_DIR}/tolua_wrappers.lua
            ${ENGINE_BINDINGS_SHARED_PKGS} ${ENGINE_TOLUA_GENERATE} ${earlier_records}
    COMMENT "Generating Lua bindings ${name}"
    VERBATIM)
  get_target_property(target_dir ${target} SOURCE_DIR)
  if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    add_custom_target(generate_${name}_bindings DEPENDS ${out})
    add_dependencies(${target} generate_${name}_bindings)
  endif()
  target_sources(${target} PRIVATE ${out})
  # Without this, a method of a class with a Lua__ wrapper first compares the
  # object's virtual function with the wrapper's, which nearly every object
  # (the engine's own) fails, and then calls through its table anyway.
  set_property(SOURCE ${out} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -fno-devirtualize-speculatively)
  # The generated code's globals are the generator's string literals and
  # registration tables, read whole through the Lua API. With UBSan on, each
  # of its checks adds a record that AddressSanitizer would pad and register
  # like a user global: three quarters of a package's writable data, which the
  # leak check scans at every test process's exit, and a third of its
  # compile time. UBSan's checks and ASan's checks of every access stay.
  if(ENGINE_SANITIZE)
    set_property(SOURCE ${out} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS --param=asan-globals=0)
  endif()
endfunction()

set(earlier "")
foreach(name ${ENGINE_BINDING_SEQUENCE})
  engine_binding_package(${name} ${ENGINE_BINDINGS_DIR}/${name}.pkg engine_core ${earlier})
  list(APPEND earlier ${name})
endforeach()

# The order in which bindings_open calls the packages.
set(sequence "")
foreach(name ${ENGINE_BINDING_SEQUENCE})
  string(APPEND sequence "BINDINGS_PACKAGE(${name})\n")
endforeach()
file(CONFIGURE OUTPUT ${ENGINE_GENERATED_LUA_DIR}/bindings_sequence.inc CONTENT "${sequence}")

# Tests: a small package of test classes, the paths the registration-order
# test reads, and the generator's refusal of a broken package.
engine_binding_package(lua_test_package ${CMAKE_SOURCE_DIR}/tests/lua/lua_test_package.pkg engine_test_support
  ${ENGINE_BINDING_SEQUENCE})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/tests/test_paths.cpp TARGET_DIRECTORY engine_test_support APPEND PROPERTY COMPILE_DEFINITIONS
  ENGINE_BINDINGS_MANIFEST="${ENGINE_BINDINGS_MANIFEST}"
  ENGINE_GENERATED_LUA_DIR="${ENGINE_GENERATED_LUA_DIR}")
add_test(NAME LuaBindingsGenerator.RefusesBrokenPackage
  COMMAND ${CMAKE_SOURCE_DIR}/tests/lua/tolua_generate_test.sh ${ENGINE_TOLUA_GENERATE})

if(TARGET bench_lua_bench)
  engine_binding_package(lua_bench_package ${CMAKE_SOURCE_DIR}/bench/lua_bench.pkg bench_lua_bench
    ${ENGINE_BINDING_SEQUENCE})
  target_include_directories(bench_lua_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench)
endif()
if(TARGET bench_lua_override_bench)
  engine_binding_package(lua_override_bench_package ${CMAKE_SOURCE_DIR}/bench/lua_override_bench.pkg
    bench_lua_override_bench ${ENGINE_BINDING_SEQUENCE})
  target_include_directories(bench_lua_override_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench)
endif()
