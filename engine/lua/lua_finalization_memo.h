#ifndef LUA_FINALIZATION_MEMO_H
#define LUA_FINALIZATION_MEMO_H

#include "lua/lua_values.h"

// Remembers, per script class (the metatable of an instance's peer), that
// the engine may finalize its instances without the class library: the
// library would run no finalizer but the stock one, nothing past the peer
// answers "_signal_handler" (so the wrapper's own handler is the one that
// finalizer ends) and the handler class's clear_connections is the stock
// one. ToluaBase finds that out by walking the class on the first
// destruction; later ones of the same class ask the memo.
//
// A memo holds while every table those walks read (each level of the class,
// the library, the handler class) carries the write mark set when it was
// made (no key written there since, see LuaOverrideWatch), each level still
// has the metatable it had (a metatable replaced writes no key), and the
// library and the handler class are still the ones given. Only classes whose
// levels each index themselves or nothing are kept: the walk of metatables is
// then also the walk of __index tables. Memos live in a registry table weak
// both ways: one lost to a collection is made again.
//
// The library is the global "class": where the globals table holds it
// itself, the memo also marks that table, and while no string key of it is
// written the global needs no read. The memo found last is kept per thread
// (a state runs on one) until it is collected, so that destructions of one
// class in a row find it without a lookup.
class LuaFinalizationMemo {
public:
	// With a peer at p_peer, whose class passed the checks above and that
	// holds no handler itself, the library at p_library and the handler
	// class's metatable at p_handler_class: keeps a memo of the class.
	static void remember(lua_State *L, int p_peer, int p_library, int p_handler_class);
	// Whether a memo of the peer's class holds, with those same values.
	static bool holds(lua_State *L, int p_peer, int p_library, int p_handler_class);
	// Whether, for the peer table at p_peer, a memo of its class holds with
	// the library the global "class" has held since the memo read it, and
	// the peer holds no "_signal_handler" itself: what the finalization
	// checks would find, without reading the global or the handler class
	// (which a state keeps once found). Runs no Lua; false where any of it
	// would need a read, and the caller then reads afresh.
	static bool vouches_for(lua_State *L, int p_peer);
};

#endif
