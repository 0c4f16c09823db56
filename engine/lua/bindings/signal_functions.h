#ifndef SIGNAL_FUNCTIONS_H
#define SIGNAL_FUNCTIONS_H

#include <lua.hpp>

#include "types/string/ustring.h"

// Hand-written global functions of the script API around engine signals and
// registry references.

// global_disconnect_signal(signal, id): ends the connection id of signal,
// which must be the userdata of a connectable signal type (any other value
// is reported). Raises "Invalid parameters to SignalBase::disconnect" without
// a signal or without an id of 0 or more. The globals library installs it as
// the disconnect method of every signal type.
int global_disconnect_signal(lua_State *L);

// get_registry() -> the registry table.
int get_registry(lua_State *L);

// take_ref(value): keeps value in the registry, in place of the value an
// earlier call kept (that reference is printed as "unref <n>" and freed).
// use_ref() -> the kept value, nil when none. One kept value per Lua state.
int take_ref(lua_State *L);
int use_ref(lua_State *L);

// The name under which tolua knows the userdata at p_index, what tolua.type
// gives for it; the empty text for any other value.
String lua_usertype_name(lua_State *L, int p_index);

#endif
