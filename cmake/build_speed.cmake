# Build time: CI runs three builds on machines that may have two cores, so
# the build reuses earlier work (ccache), links with mold when it is there,
# and compiles the heavy common headers once per target (precompiled
# headers). The engine library, tests and benchmarks are unity builds in
# small batches, so that a compile error still names a file near its cause.
#
# Included before any target is defined: the compiler launcher and the
# linker apply to every target made after.

# The launcher runs ccache; it removes a precompiled header's old file before
# making it again (see scripts/compiler-launcher.sh).
find_program(ENGINE_CCACHE ccache)
if(ENGINE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/scripts/compiler-launcher.sh)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/scripts/compiler-launcher.sh)
endif()

find_program(ENGINE_MOLD mold)
if(ENGINE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Source files per unity unit.
set(ENGINE_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity unit of the engine library, test and benchmark targets")

# The headers nearly every engine source reads, Lua and tolua++ first in the
# order the engine includes them (tolua++'s memory macros are then replaced
# by the engine's own where a source asks for them).
set(ENGINE_COMMON_HEADERS
  <lua.hpp> <tolua++.h> <string> <vector> <functional>
  ${CMAKE_SOURCE_DIR}/engine/types/error_macros.h
  ${CMAKE_SOURCE_DIR}/engine/os/memory.h
  ${CMAKE_SOURCE_DIR}/engine/types/variant.h
  ${CMAKE_SOURCE_DIR}/engine/types/iapi/iapi.h)

# engine_precompile(<target> [<extra header>...]): the common headers, and
# the target's own heavy ones, compiled once for the target.
function(engine_precompile target)
  target_precompile_headers(${target} PRIVATE ${ENGINE_COMMON_HEADERS} ${ARGN})
endfunction()

# The names a source defines at file level (in its anonymous namespace):
# classes, aliases, functions and constants declared at the start of a line.
function(engine_file_level_names src out)
  file(STRINGS ${src} lines REGEX "^[A-Za-z_]")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(TEST|TYPED_TEST|INSTANTIATE|namespace|template|public|private|protected|return)")
      continue()
    endif()
    if(line MATCHES "^(class|struct|union|enum class|enum) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[A-Za-z_][^=(;{]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *(\\(|=|\\[|;|{)")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# engine_unity(<target> [INCLUDE_ROOT <dir>]): compiles the target's sources
# in unity units of ENGINE_UNITY_BATCH_SIZE files. Files keep their helpers
# in anonymous namespaces under short names, so a file never shares a unit
# with a file that defines one of its names (it goes into a later unit).
#
# Without INCLUDE_ROOT (tests, benchmarks) a unit includes its files by
# paths relative to itself, so its text is the same in every checkout and
# the compiler cache serves a clone in another folder (CMake's own unity
# files name them by absolute path).
#
# With INCLUDE_ROOT (the engine library) only the files below that folder,
# which must be on the target's include path, are batched, and a unit
# includes them by their path below it: each file then has the name in
# reports (__FILE__) it has when compiled alone. A library file whose
# directives reach the files after it in a unit (a macro defined or
# undefined, X11's headers, which define macros and types under common
# names, a pragma, a namespace opened with `using namespace`) is compiled on
# its own too, so no library code compiles differently for being batched.
function(engine_unity target)
  cmake_parse_arguments(PARSE_ARGV 1 unity "" "INCLUDE_ROOT" "")
  # A unity unit includes each file, so GCC takes a class in a file's
  # anonymous namespace for one defined in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(all_sources ${target} SOURCES)
  set(sources ${all_sources})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(unity_INCLUDE_ROOT)
    list(FILTER sources INCLUDE REGEX "^${unity_INCLUDE_ROOT}/")
  endif()
  # Each file goes into the first unit that has room and defines none of its
  # file-level names, so two files defining one name never share a unit.
  set(alone "")
  set(batched "")
  set(unit_count 0)
  foreach(src ${sources})
    if(unity_INCLUDE_ROOT)
      file(STRINGS ${src} directives REGEX "^(#(define|undef|pragma)|#include <X11/|using namespace)")
      if(directives)
        list(APPEND alone ${src})
        continue()
      endif()
    endif()
    engine_file_level_names(${src} names)
    set(chosen ${unit_count})
    foreach(unit RANGE ${unit_count})
      if(unit EQUAL unit_count)
        break()
      endif()
      list(LENGTH files_of_unit_${unit} size)
      if(size EQUAL ENGINE_UNITY_BATCH_SIZE)
        continue()
      endif()
      set(clash FALSE)
      foreach(name ${names})
        list(FIND names_of_unit_${unit} ${name} found)
        if(found GREATER -1)
          set(clash TRUE)
          break()
        endif()
      endforeach()
      if(NOT clash)
        set(chosen ${unit})
        break()
      endif()
    endforeach()
    if(chosen EQUAL unit_count)
      math(EXPR unit_count "${unit_count} + 1")
    endif()
    list(APPEND files_of_unit_${chosen} ${src})
    list(APPEND names_of_unit_${chosen} ${names})
    list(APPEND batched ${src})
  endforeach()
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  set(units "")
  if(unit_count GREATER 0)
    math(EXPR last_unit "${unit_count} - 1")
    foreach(index RANGE ${last_unit})
      set(content "")
      foreach(src ${files_of_unit_${index}})
        if(unity_INCLUDE_ROOT)
          file(RELATIVE_PATH relative ${unity_INCLUDE_ROOT} ${src})
        else()
          file(RELATIVE_PATH relative ${unity_dir} ${src})
        endif()
        string(APPEND content "#include \"${relative}\"\n")
      endforeach()
      set(unit ${unity_dir}/unity_${index}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${content}" @ONLY)
      list(APPEND units ${unit})
    endforeach()
  endif()
  list(REMOVE_ITEM all_sources ${batched})
  set_property(TARGET ${target} PROPERTY SOURCES ${all_sources} ${units})
endfunction()
