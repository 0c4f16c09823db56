#ifndef BINDINGS_OS_MEMORY_H
#define BINDINGS_OS_MEMORY_H

#include <lua.hpp>

// Hand-written memory entries of the os package (os.pkg).
//
// A script frees or resizes only what its own static allocations returned:
// every address a script's alloc, calloc or realloc gave is remembered with
// the pool that made it until the script frees it. Any other address (a full
// userdata, an engine block listed by a pool, a locked dynamic block, one
// already freed) is refused with a report and nothing is freed. Nil is the
// null address and reaches the pool as it is.

// Memory alloc_static(class, size, description = "") / calloc_static(class,
// count, size, description = ""): the address, or nil.
int memory_alloc_static(lua_State *L);
int memory_calloc_static(lua_State *L);
// Memory realloc_static(class, address, size): the new address, or nil (a
// size of 0 frees the block).
int memory_realloc_static(lua_State *L);
// Memory free_static(class, address).
int memory_free_static(lua_State *L);

// MemoryPoolStatic alloc(self, size, description) (nil passes a null
// description), realloc(self, address, size), free(self, address): as the
// Memory entries, on that pool.
int memory_pool_static_alloc(lua_State *L);
int memory_pool_static_realloc(lua_State *L);
int memory_pool_static_free(lua_State *L);

// MemoryPoolDynamic_Handle new(class, item, check): the handle {-1, check,
// item} that no pool has been chosen for; new(class): the null handle.
// new_local and .call make the same, owned by Lua's collector.
int memory_handle_new(lua_State *L);
int memory_handle_new_local(lua_State *L);
int memory_handle_call(lua_State *L);

// `delete` of MemoryPoolStatic and Lua__MemoryPoolStatic: the current static
// pool serves every allocation, so deleting it is refused with a report.
// The addresses scripts got from a deleted pool are forgotten.
int memory_pool_static_delete(lua_State *L);
int lua_memory_pool_static_delete(lua_State *L);

// new, new_local and .call of Lua__MemoryPoolStatic raise a Lua error: a new
// static pool becomes the process allocator before a script could bind its
// methods, so scripts never make one.
int memory_pool_static_refuse_new(lua_State *L);

// The get_alloc_description override of Lua__MemoryPoolStatic, called with
// the instance's method and the instance on top of L's stack: the text the
// method returned (a string or number), copied so that it outlives the Lua
// string; it stays valid until the next such call. Null for anything else.
const char *memory_pool_static_override_get_alloc_description(lua_State *L, int p_index);

#endif
