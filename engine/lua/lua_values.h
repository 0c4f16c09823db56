#ifndef LUA_VALUES_H
#define LUA_VALUES_H

#include <lua.hpp>
#include <tolua++.h>

#include "lua/lua_object_boxes.h"
#include "types/string/ustring.h"
#include "types/variant.h"

// Values between the engine and Lua. Text crosses as UTF-8; Variants cross as
// native Lua values where Lua has one, as the engine object's userdata for
// an object, and as Lua-owned copies otherwise. Nothing here raises a Lua
// error: checks fill a tolua_Error for the caller, and every function leaves
// the stack as documented (reads restore it, pushes add exactly one value).

// Text: UTF-8 in both directions; an invalid sequence, nil or a value that is
// not a string or number reads as the empty text.
void lua_push_string(lua_State *L, const String &p_text);
String lua_to_string(lua_State *L, int p_index);
// Pushes p_text, the text read from the argument at p_index: the argument
// itself when it is a string that reads back as the same bytes (ASCII
// without a zero byte), so a key handed back costs no new string.
void lua_push_string_argument(lua_State *L, int p_index, const String &p_text);

// Variants.
void lua_push_variant(lua_State *L, const Variant &p_value);
int lua_is_variant(lua_State *L, int p_index, tolua_Error *p_error);
Variant lua_to_variant(lua_State *L, int p_index);

// Pushes the text of the string literal p_literal, made a Lua string once
// per state and kept in the registry under the literal's address (a
// literal's address names its text for the program's life): a callback
// naming a Lua field on every call reads a table instead of hashing text.
void lua_push_literal_string(lua_State *L, const char *p_literal);

// Calls the function below the p_nargs arguments on top of the stack in
// protected mode, with the global named p_handler as message handler (none
// when that global is nil). Returns the lua_pcall status. On success only the
// p_nresults results remain above the height the stack had before the
// function was pushed; on failure the handler slot and the error value stay
// for the caller, which restores its stack height.
// This runs on every callback into Lua: the default handler is kept per
// state and read again only once its globals table was written or replaced,
// so a script that replaces or removes it is heard at the next call.
int lua_dbcall(lua_State *L, int p_nargs, int p_nresults, const char *p_handler = "print_traceback");

// Pushes the default message handler global ("print_traceback") as
// lua_getglobal reads it now, without the kept value lua_dbcall uses: for
// callers that write globals so often that a kept one would rarely hold.
// Returns whether the globals table itself holds it (false when its
// __index answered or nothing did).
bool lua_push_default_handler_now(lua_State *L);

#endif
