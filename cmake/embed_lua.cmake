# The Lua libraries that every Lua state runs ("lua/class.lua",
# "lua/globals.lua") travel inside the program: at build time each source is
# turned into a byte array of exactly its length (no terminating zero) in a
# generated translation unit of engine_core (declared in lua/embedded_lua.h).
# Only the .lua sources are kept in the tree.
#
# Included from the top CMakeLists.txt after engine_core is defined, this file
# adds the build steps; the build steps run this same file as a script:
#   cmake -DINPUT=<file.lua> -DOUTPUT=<file.cpp> -DNAME=<embedded name>
#         -DSYMBOL=<variable> -P embed_lua.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${INPUT} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")

  # One character literal per byte, sixteen to a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REPEAT "'\\\\x[0-9a-f][0-9a-f]'," 16 line_pattern)
  string(REGEX REPLACE "(${line_pattern})" "\\1\n\t" bytes "${bytes}")

  set(text "// Generated from ${NAME} at build time; do not edit.\n")
  string(APPEND text "#include \"lua/embedded_lua.h\"\n\n")
  if(byte_count EQUAL 0)
    string(APPEND text "const EmbeddedLua ${SYMBOL} = { \"${NAME}\", \"\", 0 };\n")
  else()
    string(APPEND text "static const char ${SYMBOL}_text[${byte_count}] = {\n\t${bytes}\n};\n\n")
    string(APPEND text "const EmbeddedLua ${SYMBOL} = { \"${NAME}\", ${SYMBOL}_text, ${byte_count} };\n")
  endif()

  # Rewritten only when the text changes, so an unchanged source rebuilds
  # nothing.
  if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old_text)
    if(old_text STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${OUTPUT} "${text}")
  return()
endif()

set(ENGINE_EMBEDDED_LUA class globals)

foreach(lua_stem IN LISTS ENGINE_EMBEDDED_LUA)
  set(lua_src ${ENGINE_SRC}/lua/${lua_stem}.lua)
  set(lua_out ${CMAKE_BINARY_DIR}/generated/lua/embedded_${lua_stem}_lua.cpp)
  add_custom_command(
    OUTPUT ${lua_out}
    COMMAND ${CMAKE_COMMAND}
      -DINPUT=${lua_src}
      -DOUTPUT=${lua_out}
      -DNAME=lua/${lua_stem}.lua
      -DSYMBOL=embedded_${lua_stem}_lua
      -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${lua_src} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Embedding lua/${lua_stem}.lua"
    VERBATIM)
  target_sources(engine_core PRIVATE ${lua_out})
endforeach()
