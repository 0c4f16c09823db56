// Slot errors kept for the script call that emitted the signal.
#include "lua/lua_slot_errors.h"

#include <lua.hpp>
#include <new>

#include "lua/lua_object_boxes.h"
#include "types/engine_drives.h"

namespace {

// Registry keys, by address: the state's record, the kept error value and
// the function of the call the error waits for.
char record_key;
char error_key;
char call_key;

// One per Lua state, in a userdata the registry keeps for the state's life.
// The return hook is on the main thread exactly while waiting is true, and
// the registry holds the error and the awaited call's function only then.
// The old hook stays readable after the wait, for a coroutine that copied
// the hook while it was on the main thread.
struct WaitingError {
	lua_State *thread = nullptr; // the main thread
	bool waiting = false;
	int depth = 0; // calls on the main thread's stack, the awaited one included
	int drive_depth = 0; // the depth of the call the engine drives Lua from; 0: none
	lua_Hook old_hook = nullptr;
	int old_mask = 0;
	int old_count = 0;
};

WaitingError *find_record(lua_State *L) {
	lua_pushlightuserdata(L, &record_key);
	lua_rawget(L, LUA_REGISTRYINDEX);
	WaitingError *record = static_cast<WaitingError *>(lua_touserdata(L, -1));
	lua_pop(L, 1);
	return record;
}

WaitingError *make_record(lua_State *L) {
	WaitingError *record = find_record(L);
	if (record)
		return record;
	lua_pushlightuserdata(L, &record_key);
	record = new (lua_newuserdata(L, sizeof(WaitingError))) WaitingError; // trivially destructible: Lua frees it
	lua_rawset(L, LUA_REGISTRYINDEX);
	return record;
}

// Pops the value on top into the registry under p_key.
void keep(lua_State *L, char *p_key) {
	lua_pushlightuserdata(L, p_key);
	lua_insert(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

void push_kept(lua_State *L, char *p_key) {
	lua_pushlightuserdata(L, p_key);
	lua_rawget(L, LUA_REGISTRYINDEX);
}

// The number of calls on L's stack. lua_getstack walks down to the level it
// is asked for, so the count is found by doubling and halving rather than
// by asking level after level.
int stack_depth(lua_State *L) {
	lua_Debug ar;
	int high = 1;
	while (lua_getstack(L, high - 1, &ar))
		high *= 2;
	int low = high / 2; // invariant: low <= depth < high
	while (high - low > 1) {
		int middle = low + (high - low) / 2;
		if (lua_getstack(L, middle - 1, &ar))
			low = middle;
		else
			high = middle;
	}
	return low;
}

// Whether the call running on L is the one p_record waits for: at its depth
// and of its function (a call left unseen may be followed by another at the
// same depth).
bool is_awaited_call(lua_State *L, const WaitingError *p_record) {
	lua_Debug ar;
	if (!lua_getstack(L, 0, &ar) || stack_depth(L) != p_record->depth)
		return false;
	lua_getinfo(L, "f", &ar);
	push_kept(L, &call_key);
	bool same = lua_rawequal(L, -1, -2);
	lua_pop(L, 2);
	return same;
}

void on_return(lua_State *L, lua_Debug *ar);

// Puts the old hook back (unless a script has set another meanwhile) and
// leaves the kept error on top of the stack.
void end_wait(lua_State *L, WaitingError *p_record) {
	if (lua_gethook(L) == on_return)
		lua_sethook(L, p_record->old_hook, p_record->old_mask, p_record->old_count);
	p_record->waiting = false;
	push_kept(L, &error_key);
	lua_pushnil(L);
	keep(L, &error_key);
	lua_pushnil(L);
	keep(L, &call_key);
}

// Prints the error on top (popped) as an engine-driven slot's error is.
void print_error(lua_State *L) {
	lua_getfield(L, LUA_GLOBALSINDEX, "print_traceback");
	lua_insert(L, -2);
	if (lua_pcall(L, 1, 0, 0) != 0)
		lua_pop(L, 1);
}

int event_mask(int p_event) {
	return p_event == LUA_HOOKTAILRET ? LUA_MASKRET : 1 << p_event;
}

void forward_to_old_hook(lua_State *L, lua_Debug *ar, const WaitingError *p_record) {
	if (p_record->old_hook && (p_record->old_mask & event_mask(ar->event)))
		p_record->old_hook(L, ar);
}

// Runs on every return on the main thread while an error waits. Returns
// from calls the awaited one made are let through; the awaited call's own
// return raises the error. A return below it means the awaited call was
// left unseen, and its error is printed.
void on_return(lua_State *L, lua_Debug *ar) {
	WaitingError *record = find_record(L);
	if (!record)
		return;
	forward_to_old_hook(L, ar, record);
	if (L != record->thread) { // a coroutine that copied the hook at its creation
		if (!record->waiting)
			lua_sethook(L, record->old_hook, record->old_mask, record->old_count);
		return;
	}
	if (!record->waiting || ar->event != LUA_HOOKRET || stack_depth(L) > record->depth)
		return;
	bool awaited = is_awaited_call(L, record);
	end_wait(L, record);
	if (awaited)
		lua_error(L);
	print_error(L);
}

// The hooks of types/engine_drives.h: a drive starts inside the call running
// on the state in a call, and ends there.
long begin_drive() {
	lua_State *L = lua_state_in_call();
	if (!L)
		return -1;
	WaitingError *record = make_record(L);
	long outer = record->drive_depth;
	record->drive_depth = stack_depth(L);
	return outer;
}

void end_drive(long p_outer) {
	lua_State *L = p_outer < 0 ? nullptr : lua_state_in_call();
	WaitingError *record = L ? find_record(L) : nullptr;
	if (record)
		record->drive_depth = int(p_outer);
}

const bool drive_hooks_set = (engine_drive_begin_hook = begin_drive, engine_drive_end_hook = end_drive, true);

} // namespace

bool lua_slot_error_can_wait(lua_State *p_main) {
	lua_Debug ar;
	if (!lua_getstack(p_main, 0, &ar) || !lua_checkstack(p_main, 4))
		return false;
	WaitingError *record = find_record(p_main);
	if (!record || (!record->waiting && record->drive_depth == 0))
		return true;
	int depth = stack_depth(p_main);
	if (depth <= record->drive_depth)
		return false; // the engine called the slot from a loop it drives
	if (!record->waiting)
		return true;
	if (depth > record->depth || is_awaited_call(p_main, record))
		return false;
	end_wait(p_main, record);
	print_error(p_main);
	return true;
}

// The answers lua_slot_error_can_wait gives before it reads the wait,
// which no slot changes: each of its drives ends before it returns.
bool lua_slot_errors_are_printed(lua_State *p_main) {
	lua_Debug ar;
	if (!lua_getstack(p_main, 0, &ar))
		return true;
	WaitingError *record = find_record(p_main);
	return record && record->drive_depth != 0 && stack_depth(p_main) <= record->drive_depth;
}

void lua_slot_error_wait(lua_State *p_main) {
	WaitingError *record = make_record(p_main);
	keep(p_main, &error_key);
	lua_Debug ar;
	lua_getstack(p_main, 0, &ar);
	lua_getinfo(p_main, "f", &ar);
	keep(p_main, &call_key);
	record->thread = p_main;
	record->depth = stack_depth(p_main);
	record->old_hook = lua_gethook(p_main);
	record->old_mask = lua_gethookmask(p_main);
	record->old_count = lua_gethookcount(p_main);
	record->waiting = true;
	lua_sethook(p_main, on_return, record->old_mask | LUA_MASKRET, record->old_count);
}
