// Hand-written memory entries of the os package: static blocks scripts own.
#include "lua/bindings/os_memory.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_kept_text.h"
#include "lua/lua_number.h"
#include "lua/tolua_support.h"
#include "os/memory.h"
#include "types/table.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// The live static blocks scripts allocated, by address, with the pool each
// came from. An address is here from the allocation that returned it until
// the script frees it (or resizes it away); nothing else is ever here.
// Main thread only, like every script. Never destroyed: a block a script
// keeps to the end stays the script's (and reachable) until the process
// exits, and no static destructor frees entries after the pool is gone.
typedef Table<Uint64, MemoryPoolStatic *> ScriptBlocks;

ScriptBlocks &script_blocks_table() {
	alignas(ScriptBlocks) static unsigned char storage[sizeof(ScriptBlocks)];
	static ScriptBlocks *blocks = ::new (static_cast<void *>(storage)) ScriptBlocks;
	return *blocks;
}

Uint64 block_key(void *p_ptr) {
	return Uint64(reinterpret_cast<uintptr_t>(p_ptr));
}

void remember_block(void *p_ptr, MemoryPoolStatic *p_pool) {
	if (p_ptr)
		script_blocks_table().set(block_key(p_ptr), p_pool);
}

// The pool a script block came from; null for any other address.
MemoryPoolStatic *script_block_pool(void *p_ptr) {
	MemoryPoolStatic **pool = script_blocks_table().getptr(block_key(p_ptr));
	return pool ? *pool : nullptr;
}

void forget_pool_blocks(MemoryPoolStatic *p_pool) {
	const Uint64 *key = script_blocks_table().next(nullptr);
	while (key) {
		Uint64 current = *key;
		key = script_blocks_table().next(key);
		if (script_blocks_table().get(current) == p_pool)
			script_blocks_table().erase(current);
	}
}

void push_address(lua_State *L, void *p_ptr) {
	if (p_ptr)
		lua_pushlightuserdata(L, p_ptr);
	else
		lua_pushnil(L);
}

// A full userdata is a Lua object's box, never a block a script allocated.
void *address_argument(lua_State *L, int p_index) {
	return lua_islightuserdata(L, p_index) ? lua_touserdata(L, p_index) : nullptr;
}

bool is_script_address(lua_State *L, int p_index, MemoryPoolStatic *p_pool) {
	return lua_isnil(L, p_index) || (lua_islightuserdata(L, p_index) && script_block_pool(lua_touserdata(L, p_index)) == p_pool);
}

size_t size_argument(lua_State *L, int p_index) {
	return lua_number_to_integer<Uint32>(lua_tonumber(L, p_index));
}

// Engine sizes are signed 32-bit: a larger block is refused, not made.
void *allocate_script_block(MemoryPoolStatic *p_pool, size_t p_bytes, const char *p_description) {
	ERR_FAIL_COND_V(p_bytes > size_t(INT_MAX), nullptr);
	return p_pool ? p_pool->alloc(p_bytes, p_description) : Memory::alloc_static(p_bytes, p_description);
}

// Frees a script block (or hands null to the pool, which reports it).
void free_script_block(lua_State *L, int p_index, MemoryPoolStatic *p_pool) {
	ERR_FAIL_COND(!is_script_address(L, p_index, p_pool));
	void *ptr = address_argument(L, p_index);
	script_blocks_table().erase(block_key(ptr));
	p_pool->free(ptr);
}

// Resizes a script block; the block stays the script's when the pool could
// not resize it.
void *resize_script_block(lua_State *L, int p_index, MemoryPoolStatic *p_pool) {
	ERR_FAIL_COND_V(!is_script_address(L, p_index, p_pool), nullptr);
	void *ptr = address_argument(L, p_index);
	size_t bytes = size_argument(L, p_index + 1);
	ERR_FAIL_COND_V(bytes > size_t(INT_MAX), nullptr);
	void *result = p_pool->realloc(ptr, bytes);
	if (result || bytes == 0)
		script_blocks_table().erase(block_key(ptr));
	remember_block(result, p_pool);
	return result;
}

MemoryPoolStatic *current_pool() {
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	ERR_FAIL_COND_V(!pool, nullptr);
	return pool;
}

int push_new_block(lua_State *L, void *p_ptr, MemoryPoolStatic *p_pool) {
	remember_block(p_ptr, p_pool);
	push_address(L, p_ptr);
	return 1;
}

void check_class_call(lua_State *L, const char *p_class, int p_numbers, int p_strings, const char *p_function) {
	tolua_Error err;
	bool ok = tolua_isusertable(L, 1, p_class, 0, &err);
	int index = 2;
	for (int i = 0; ok && i < p_numbers; i++)
		ok = tolua_isnumber(L, index++, 0, &err);
	for (int i = 0; ok && i < p_strings; i++)
		ok = tolua_isstring(L, index++, 1, &err);
	check_arguments(L, ok && tolua_isnoobj(L, index, &err), p_function, &err);
}

// self (or the class table) then an address and as many numbers.
void check_address_call(lua_State *L, bool p_on_class, const char *p_class, int p_numbers, const char *p_function) {
	tolua_Error err;
	bool ok = p_on_class ? tolua_isusertable(L, 1, p_class, 0, &err) : tolua_isusertype(L, 1, p_class, 0, &err);
	ok = ok && tolua_isuserdata(L, 2, 0, &err);
	for (int i = 0; ok && i < p_numbers; i++)
		ok = tolua_isnumber(L, 3 + i, 0, &err);
	check_arguments(L, ok && tolua_isnoobj(L, 3 + p_numbers, &err), p_function, &err);
}

void check_pool_alloc(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "MemoryPoolStatic", 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isstring(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"alloc", &err);
}

int delete_pool(lua_State *L, const char *p_class) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, p_class, 0, &err) && tolua_isnoobj(L, 2, &err), "delete", &err);
	MemoryPoolStatic *self = check_self<MemoryPoolStatic>(L, "delete");
	// Every later allocation would reach a freed pool.
	ERR_FAIL_COND_V(self == MemoryPoolStatic::get_singleton(), 0);
	forget_pool_blocks(self);
	lua_delete_usertype(L, self);
	return 0;
}

// The null handle for the class table alone, else {-1, check, item}.
MemoryPoolDynamic_Handle *new_handle(lua_State *L, const char *p_function) {
	tolua_Error err;
	if (tolua_isusertable(L, 1, "MemoryPoolDynamic_Handle", 0, &err) && tolua_isnoobj(L, 2, &err))
		return memnew(MemoryPoolDynamic_Handle);
	check_arguments(L, tolua_isusertable(L, 1, "MemoryPoolDynamic_Handle", 0, &err) && tolua_isuserdata(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			p_function, &err);
	MemoryPoolDynamic_Handle *handle = memnew(MemoryPoolDynamic_Handle);
	if (handle) {
		handle->_item = lua_touserdata(L, 2);
		handle->_check = lua_number_to_integer<Uint32>(lua_tonumber(L, 3));
	}
	return handle;
}

int push_new_handle(lua_State *L, const char *p_function, bool p_collected) {
	MemoryPoolDynamic_Handle *handle = new_handle(L, p_function);
	if (!handle) {
		lua_pushnil(L);
		return 1;
	}
	lua_push_object(L, handle, "MemoryPoolDynamic_Handle");
	if (p_collected)
		lua_register_gc_top(L);
	return 1;
}

} // namespace

int memory_handle_new(lua_State *L) {
	return push_new_handle(L, "new", false);
}

int memory_handle_new_local(lua_State *L) {
	return push_new_handle(L, "new_local", true);
}

int memory_handle_call(lua_State *L) {
	return push_new_handle(L, "new_local", true);
}

int memory_alloc_static(lua_State *L) {
	check_class_call(L, "Memory", 1, 1, "alloc_static");
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	return push_new_block(L, allocate_script_block(pool, size_argument(L, 2), lua_kept_text(L, 3, "")), pool);
}

int memory_calloc_static(lua_State *L) {
	check_class_call(L, "Memory", 2, 1, "calloc_static");
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	void *ptr = Memory::calloc_static(size_argument(L, 2), size_argument(L, 3), lua_kept_text(L, 4, ""));
	return push_new_block(L, ptr, pool);
}

int memory_realloc_static(lua_State *L) {
	check_address_call(L, true, "Memory", 1, "realloc_static");
	MemoryPoolStatic *pool = current_pool();
	if (!pool) {
		lua_pushnil(L);
		return 1;
	}
	push_address(L, resize_script_block(L, 2, pool));
	return 1;
}

int memory_free_static(lua_State *L) {
	check_address_call(L, true, "Memory", 0, "free_static");
	MemoryPoolStatic *pool = current_pool();
	if (pool)
		free_script_block(L, 2, pool);
	return 0;
}

int memory_pool_static_alloc(lua_State *L) {
	check_pool_alloc(L);
	MemoryPoolStatic *self = check_self<MemoryPoolStatic>(L, "alloc");
	return push_new_block(L, allocate_script_block(self, size_argument(L, 2), lua_kept_text(L, 3, nullptr)), self);
}

int memory_pool_static_realloc(lua_State *L) {
	check_address_call(L, false, "MemoryPoolStatic", 1, "realloc");
	push_address(L, resize_script_block(L, 2, check_self<MemoryPoolStatic>(L, "realloc")));
	return 1;
}

int memory_pool_static_free(lua_State *L) {
	check_address_call(L, false, "MemoryPoolStatic", 0, "free");
	free_script_block(L, 2, check_self<MemoryPoolStatic>(L, "free"));
	return 0;
}

int memory_pool_static_delete(lua_State *L) {
	return delete_pool(L, "MemoryPoolStatic");
}

int lua_memory_pool_static_delete(lua_State *L) {
	return delete_pool(L, "Lua__MemoryPoolStatic");
}

int memory_pool_static_refuse_new(lua_State *L) {
	return luaL_error(L, "a static memory pool cannot be made by a script: it would serve every allocation before its methods exist");
}

const char *memory_pool_static_override_get_alloc_description(lua_State *L, int p_index) {
	// A fixed buffer: this may run inside the process allocator itself, where
	// allocating would re-enter it. Descriptions are short labels.
	static char description[256];
	lua_pushnumber(L, p_index);
	lua_call(L, 2, 1);
	const char *text = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
	if (text) {
		strncpy(description, text, sizeof(description) - 1);
		description[sizeof(description) - 1] = 0;
	}
	lua_pop(L, 1);
	return text ? description : nullptr;
}
