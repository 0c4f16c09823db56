// Parameter counts of Lua functions, read from their dumps.
#include "lua/lua_function_arity.h"

#include <cstring>

namespace {

// A Lua 5.1 dump: a 12-byte header (its byte 4 the version, 7 and 8 the
// sizes of int and size_t), the source name as a size_t and its bytes, the
// first and last line as ints, then one byte each: the upvalue count, the
// parameter count and the variable-count flags.
const size_t HEADER_SIZE = 12;
const size_t VERSION_AT = 4;
const size_t INT_SIZE_AT = 7;
const size_t SIZE_T_SIZE_AT = 8;
const unsigned char VERSION_51 = 0x51;
const size_t UNKNOWN = size_t(-1);

// What the dump's writer has read so far. The prototype's fields sit past
// the source name, whose length the dump gives first: their place is known
// once that length was read, and the dump is stopped once they were.
struct PrototypeReading {
	size_t position = 0; // bytes of the dump seen
	unsigned char header[HEADER_SIZE] = {};
	unsigned char source_length[sizeof(size_t)] = {};
	size_t parameters_at = UNKNOWN; // the parameter count's place, the flags' next
	unsigned char counts[2] = {}; // the parameter count, the variable-count flags
	bool known = false; // counts read from a dump this reader knows

	// Copies into r_bytes the bytes of the block that fall in the dump's
	// range [p_from, p_from + p_count).
	void take(size_t p_from, unsigned char *r_bytes, size_t p_count, const unsigned char *p_block, size_t p_size) const {
		size_t begin = p_from > position ? p_from : position;
		size_t end = p_from + p_count < position + p_size ? p_from + p_count : position + p_size;
		if (begin < end)
			memcpy(r_bytes + (begin - p_from), p_block + (begin - position), end - begin);
	}
	bool header_fits() const {
		return header[VERSION_AT] == VERSION_51 && header[INT_SIZE_AT] == sizeof(int) && header[SIZE_T_SIZE_AT] == sizeof(size_t);
	}
	// Answers false (stop) once the counts are read or the dump is unknown.
	bool read(const unsigned char *p_block, size_t p_size) {
		take(0, header, HEADER_SIZE, p_block, p_size);
		take(HEADER_SIZE, source_length, sizeof(size_t), p_block, p_size);
		if (parameters_at == UNKNOWN && position + p_size >= HEADER_SIZE + sizeof(size_t)) {
			if (!header_fits())
				return false;
			size_t length;
			memcpy(&length, source_length, sizeof(size_t));
			parameters_at = HEADER_SIZE + sizeof(size_t) + length + 2 * sizeof(int) + 1;
		}
		if (parameters_at != UNKNOWN)
			take(parameters_at, counts, 2, p_block, p_size);
		position += p_size;
		known = parameters_at != UNKNOWN && position >= parameters_at + 2;
		return !known;
	}
};

int read_dump(lua_State *, const void *p_block, size_t p_size, void *p_reading) {
	return static_cast<PrototypeReading *>(p_reading)->read(static_cast<const unsigned char *>(p_block), p_size) ? 0 : 1;
}

} // namespace

int lua_visible_arguments(lua_State *L, int p_index, int p_offered) {
	if (lua_type(L, p_index) != LUA_TFUNCTION || lua_iscfunction(L, p_index))
		return p_offered;
	PrototypeReading reading;
	lua_pushvalue(L, p_index); // lua_dump dumps the function on top
	lua_dump(L, read_dump, &reading);
	lua_pop(L, 1);
	if (!reading.known || reading.counts[1] != 0)
		return p_offered;
	return reading.counts[0] < p_offered ? reading.counts[0] : p_offered;
}
