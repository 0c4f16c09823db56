#ifndef LUA_USERDATA_HEADER_H
#define LUA_USERDATA_HEADER_H

// Reads of Lua's own headers: a full userdata's metatable, environment and
// length in front of its block, and, in a running C function, its first
// argument and its closure's upvalues. Every method call would otherwise
// push both tables of its object (lua_getmetatable, lua_getfenv) only to
// compare them with a table it already holds, find its self and its
// upvalues through the API's index-to-address and type checks, and every
// collected copy would ask its length (lua_objlen).
//
// Lua 5.1 keeps, right before the block lua_touserdata answers, the
// metatable, the environment and the length, each a word; a table's
// lua_topointer is the address those words hold. A state holds, from its
// third word, its top and the base of the running function's arguments,
// each slot a value (the object's address, its type tag); its sixth word is
// the running call's record, whose second word is the slot of the function
// called. A C closure has its upvalue count in its twelfth byte and its
// upvalues, values again, from its sixth word on; a userdata's block starts
// five words past its header, and a string's text three words past its. open() checks that layout against the linked
// library once (a userdata given a metatable and an environment, then other
// ones, must read them back; a closure called with a userdata, a number or
// nothing, or with a string, must read its argument and upvalues as the
// API does); where the
// check fails, in_use() is false and callers take the API path.

#include <cstddef>
#include <cstdint>
#include <lua.hpp>

// A read every bound call makes: always written into its caller, since the
// compiler stops inlining in the large generated binding units and would
// otherwise turn a few loads into a call.
#define LUA_FRAME_READ __attribute__((always_inline)) inline

class LuaUserdataHeader {
	static bool probed;
	static bool layout_matches;

	static constexpr ptrdiff_t WORD = ptrdiff_t(sizeof(void *));
	static constexpr ptrdiff_t METATABLE_OFFSET = -3 * WORD;
	static constexpr ptrdiff_t ENVIRONMENT_OFFSET = -2 * WORD;
	static constexpr ptrdiff_t LENGTH_OFFSET = -WORD;
	static constexpr ptrdiff_t USERDATA_BLOCK_OFFSET = 5 * WORD;
	static constexpr ptrdiff_t STRING_TEXT_OFFSET = 3 * WORD;
	static constexpr ptrdiff_t STATE_TOP_OFFSET = 2 * WORD;
	static constexpr ptrdiff_t STATE_BASE_OFFSET = 3 * WORD;
	static constexpr ptrdiff_t STATE_CALL_OFFSET = 5 * WORD;
	static constexpr ptrdiff_t CALL_FUNCTION_OFFSET = WORD;
	static constexpr ptrdiff_t CLOSURE_IS_C_OFFSET = 10;
	static constexpr ptrdiff_t CLOSURE_UPVALUE_COUNT_OFFSET = 11;
	static constexpr ptrdiff_t CLOSURE_UPVALUES_OFFSET = 5 * WORD;

	// A slot of Lua's stack or of a closure's upvalues.
	struct Value {
		union {
			const void *object; // a collectable's header, or a light userdata's pointer
			lua_Number number;
		};
		int type; // LUA_T...
	};
	static_assert(sizeof(lua_Number) == sizeof(void *), "a value's first word holds a number");

	static LUA_FRAME_READ const void *word_before(const void *p_block, ptrdiff_t p_offset) {
		return *reinterpret_cast<const void *const *>(static_cast<const char *>(p_block) + p_offset);
	}
	static LUA_FRAME_READ const Value *stack_slot(lua_State *L, ptrdiff_t p_offset) {
		return static_cast<const Value *>(word_before(L, p_offset));
	}
	static LUA_FRAME_READ void *block_of(const Value &p_userdata) {
		return const_cast<char *>(static_cast<const char *>(p_userdata.object) + USERDATA_BLOCK_OFFSET);
	}
	// Upvalue p_upvalue (from 1) of the running C closure; null past its
	// last, or with no C function running.
	static LUA_FRAME_READ const Value *closure_upvalue(lua_State *L, int p_upvalue) {
		const Value *function = static_cast<const Value *>(word_before(word_before(L, STATE_CALL_OFFSET), CALL_FUNCTION_OFFSET));
		if (function->type != LUA_TFUNCTION)
			return nullptr;
		const uint8_t *closure = static_cast<const uint8_t *>(function->object);
		if (!closure[CLOSURE_IS_C_OFFSET] || closure[CLOSURE_UPVALUE_COUNT_OFFSET] < p_upvalue)
			return nullptr;
		return reinterpret_cast<const Value *>(closure + CLOSURE_UPVALUES_OFFSET) + (p_upvalue - 1);
	}
	static bool reads_back(lua_State *L, int p_userdata, int p_metatable, int p_environment);
	static bool frames_read_back(lua_State *L);

public:
	// Checks the layout in L, the first time it is called: every state of
	// the process runs one library.
	static void open(lua_State *L);
	static LUA_FRAME_READ bool in_use() { return layout_matches; }
	// Turns the reads off (or on again where open() found the layout), so
	// that tests walk the API path on this Lua too.
	static void set_in_use(bool p_in_use) { layout_matches = p_in_use; }

	// Of the block of a full userdata, while in_use(): its metatable's and
	// environment's lua_topointer (null for no metatable), and its length
	// (lua_objlen).
	static LUA_FRAME_READ const void *metatable(const void *p_block) { return word_before(p_block, METATABLE_OFFSET); }
	static const void *environment(const void *p_block) { return word_before(p_block, ENVIRONMENT_OFFSET); }
	static size_t length(const void *p_block) { return reinterpret_cast<size_t>(word_before(p_block, LENGTH_OFFSET)); }

	// The block of the value at p_index when it is a full userdata whose
	// metatable is p_metatable (a table's lua_topointer; null, as a missing
	// upvalue reads, matches nothing), read from the header; null
	// otherwise, and always where the layout did not match.
	static void *block_with_metatable(lua_State *L, int p_index, const void *p_metatable) {
		if (!layout_matches || !p_metatable || lua_type(L, p_index) != LUA_TUSERDATA)
			return nullptr;
		void *block = lua_touserdata(L, p_index);
		return metatable(block) == p_metatable ? block : nullptr;
	}

	// In a running C function, while in_use(): the type of its argument
	// p_index (from 1; lua_type(L, p_index)), LUA_TNONE past the last.
	static LUA_FRAME_READ int argument_type(lua_State *L, int p_index) {
		const Value *argument = stack_slot(L, STATE_BASE_OFFSET) + (p_index - 1);
		return argument < stack_slot(L, STATE_TOP_OFFSET) ? argument->type : LUA_TNONE;
	}

	// In a running C function, while in_use(): the block of its argument
	// p_index (from 1) when that is a full userdata (lua_touserdata(L,
	// p_index)), null for any other value or none.
	static LUA_FRAME_READ void *argument_block(lua_State *L, int p_index) {
		if (argument_type(L, p_index) != LUA_TUSERDATA)
			return nullptr;
		return block_of(stack_slot(L, STATE_BASE_OFFSET)[p_index - 1]);
	}

	static LUA_FRAME_READ void *first_argument_block(lua_State *L) { return argument_block(L, 1); }

	// In a running C function, while in_use(): how many arguments it has
	// (lua_gettop).
	static LUA_FRAME_READ ptrdiff_t argument_count(lua_State *L) {
		return stack_slot(L, STATE_TOP_OFFSET) - stack_slot(L, STATE_BASE_OFFSET);
	}

	// In a running C function with at least p_index arguments
	// (argument_count), while in_use(): the block of its argument p_index
	// (from 1) when that is a full userdata, null for any other value; the
	// frame's bounds are not read again.
	static LUA_FRAME_READ void *counted_argument_block(lua_State *L, int p_index) {
		const Value &argument = stack_slot(L, STATE_BASE_OFFSET)[p_index - 1];
		return argument.type == LUA_TUSERDATA ? block_of(argument) : nullptr;
	}
	// The same for its type (argument_type).
	static LUA_FRAME_READ int counted_argument_type(lua_State *L, int p_index) {
		return stack_slot(L, STATE_BASE_OFFSET)[p_index - 1].type;
	}

	// While in_use(): the type of the value on top of the stack
	// (lua_type(L, -1)), LUA_TNONE where the running function's frame is
	// empty.
	static LUA_FRAME_READ int top_type(lua_State *L) {
		const Value *top = stack_slot(L, STATE_TOP_OFFSET);
		return top > stack_slot(L, STATE_BASE_OFFSET) ? top[-1].type : LUA_TNONE;
	}

	// In a running C function, while in_use(): its argument p_index (from
	// 1), a number (argument_type() is LUA_TNUMBER).
	static lua_Number argument_number(lua_State *L, int p_index) {
		return stack_slot(L, STATE_BASE_OFFSET)[p_index - 1].number;
	}

	// In a running C function, while in_use(): the text of its argument
	// p_index (from 1), a string (argument_type() is LUA_TSTRING), as
	// lua_tostring gives it.
	static LUA_FRAME_READ const char *argument_text(lua_State *L, int p_index) {
		return static_cast<const char *>(stack_slot(L, STATE_BASE_OFFSET)[p_index - 1].object) + STRING_TEXT_OFFSET;
	}

	// In a running C function, while in_use(): the pointer its closure's
	// upvalue p_upvalue (from 1) holds as a light userdata
	// (lua_touserdata(L, lua_upvalueindex(p_upvalue))), null for any other
	// value or a closure with fewer upvalues. Outside a C function (a call
	// from C with no function running) it is null too.
	static void *upvalue_pointer(lua_State *L, int p_upvalue) {
		const Value *upvalue = closure_upvalue(L, p_upvalue);
		return upvalue && upvalue->type == LUA_TLIGHTUSERDATA ? const_cast<void *>(upvalue->object) : nullptr;
	}

	// In a running C function, while in_use(): its closure's upvalues when
	// it has at least p_count of them, null otherwise (and outside a C
	// function), for pointer_at to read several with one walk to them.
	static LUA_FRAME_READ const void *closure_upvalues(lua_State *L, int p_count) {
		const Value *last = closure_upvalue(L, p_count);
		return last ? last - (p_count - 1) : nullptr;
	}

	// Of non-null p_upvalues from closure_upvalues: the pointer upvalue
	// p_upvalue (from 1, at most the count asked) holds as a light
	// userdata, null for any other value (upvalue_pointer).
	static LUA_FRAME_READ const void *pointer_at(const void *p_upvalues, int p_upvalue) {
		const Value &upvalue = static_cast<const Value *>(p_upvalues)[p_upvalue - 1];
		return upvalue.type == LUA_TLIGHTUSERDATA ? upvalue.object : nullptr;
	}

	// The same for the block of a full userdata the upvalue holds
	// (upvalue_block).
	static LUA_FRAME_READ void *block_at(const void *p_upvalues, int p_upvalue) {
		const Value &upvalue = static_cast<const Value *>(p_upvalues)[p_upvalue - 1];
		return upvalue.type == LUA_TUSERDATA ? block_of(upvalue) : nullptr;
	}

	// In a running C closure made with at least p_upvalue upvalues (which
	// no script can change), while in_use(): the block of a full userdata
	// its upvalue p_upvalue holds (upvalue_block), without checking the
	// closure's kind and count again.
	static LUA_FRAME_READ void *own_upvalue_block(lua_State *L, int p_upvalue) {
		const Value *function = static_cast<const Value *>(word_before(word_before(L, STATE_CALL_OFFSET), CALL_FUNCTION_OFFSET));
		const Value &upvalue = reinterpret_cast<const Value *>(static_cast<const char *>(function->object) + CLOSURE_UPVALUES_OFFSET)[p_upvalue - 1];
		return upvalue.type == LUA_TUSERDATA ? block_of(upvalue) : nullptr;
	}

	// The same for the block of a full userdata the upvalue holds.
	static void *upvalue_block(lua_State *L, int p_upvalue) {
		const Value *upvalue = closure_upvalue(L, p_upvalue);
		return upvalue && upvalue->type == LUA_TUSERDATA ? block_of(*upvalue) : nullptr;
	}
};

#endif
