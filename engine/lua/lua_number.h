#ifndef LUA_NUMBER_H
#define LUA_NUMBER_H

#include <cstdint>
#include <type_traits>

#include "types/typedefs.h"

// The one road from a Lua number to an integer type: the number is truncated
// toward zero into 64 bits (NaN reads as 0, a value beyond the 64-bit range as
// the nearest end of it), then the low bits of the target width are kept, so
// -1 becomes 4294967295 as a Uint32 and 300 becomes 44 as a Uint8. A plain
// cast of an out-of-range double would be undefined.
inline Sint64 lua_number_to_int64(double p_number) {
	if (p_number != p_number)
		return 0;
	if (p_number >= 9223372036854775808.0)
		return INT64_MAX;
	if (p_number <= -9223372036854775808.0)
		return INT64_MIN;
	return (Sint64)p_number;
}

// Integer and enumeration types.
template <class T>
T lua_number_to_integer(double p_number) {
	return (T)(Uint64)lua_number_to_int64(p_number);
}

// A Lua number on its way to a typed slot: floating types take it as it is,
// integer and enumeration types through lua_number_to_integer.
struct LuaNumber {
	double value;

	template <class T>
	operator T() const {
		if constexpr (std::is_floating_point<T>::value)
			return (T)value;
		else
			return lua_number_to_integer<T>(value);
	}
};

#endif
