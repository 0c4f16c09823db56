#ifndef LUA_ELEMENT_HANDLES_H
#define LUA_ELEMENT_HANDLES_H

// Element handles: elements a container hands out by the thousand (a list
// walk's iterators). Each is a box (lua/lua_value_box.h) holding a
// ScriptHandle (types/script_handle.h) that the container ends with its
// element, so a kept handle reads as deleted once the element is gone.
//
// The handles a container's userdata gave out live in one handle table,
// the metatable of a box table kept in that userdata's peer: the box table
// holds the container's userdata and is every handle's environment, the
// handle table holds each handle strongly for as long as its element lives.
// So a handle keeps its container alive, the same element gives the same
// handle on every walk (found through the element's own chain of handles
// and the handle's place in the table: no lookup by address, no
// allocation, no finalizer for a walk seen before), and a script's fields
// on one handle are seen on the others of that container. Until a script
// stores a field there, the box table holds nothing a lookup on a handle
// could find, so the class's __index treats its handles as objects without
// a peer: a walk's method calls take the common path.
// Handles whose element went leave the table when it has grown to twice
// what lived at its last clean-up. When the table itself is collected (its
// container's userdata and all its handles unreachable) one finalizer of
// the table ends and unlinks every handle in it, since the container may
// outlive its userdata.

#include <lua.hpp>

#include "types/script_handle.h"

// Pushes p_element, whose container keeps the chain r_handles, as a handle
// of type p_type (a text that lives as long as the process; handles of
// other type texts are kept apart). Its box table is that of the
// container's userdata at p_from or, given p_sibling_block (the block
// lua_touserdata gives for the full userdata at p_from, which a self check
// has just read), that of the handle at p_from: a walk's step.
void lua_push_element_handle(lua_State *L, int p_from, void *p_sibling_block, void *p_element, ScriptHandle **r_handles,
		const char *p_type);

// Whether the full userdata at p_index, whose block is p_block and whose
// environment's lua_topointer is p_environment (as its header reads them),
// is a handle whose environment is a box table without script fields.
bool lua_is_peerless_element_handle(lua_State *L, int p_index, const void *p_block, const void *p_environment);

// The length (lua_objlen) of every handle's userdata: a userdata of any
// other length is no handle, as a lookup can tell from its header.
extern const size_t LUA_ELEMENT_HANDLE_LENGTH;

#endif
