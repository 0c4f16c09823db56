// Hand-written entries of the storage package.
#include "lua/bindings/storage.h"

#include "fileio/deserializer_file.h"
#include "fileio/iapi_data.h"
#include "fileio/md5sum.h"
#include "fileio/serializer_file.h"
#include "fileio/sql_client_sqlite.h"
#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_number.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_values.h"
#include "lua/tolua_base.h"
#include "lua/tolua_support.h"
#include "types/error_macros.h"

#include <climits>
#include <type_traits>

namespace {

// Converts a Lua number to the element type of an array row. The branch is chosen at compile time,
// so lua_number_to_integer is never instantiated for float or double, which take a plain cast.
template <class E>
E element_of(lua_Number p_number) {
	if constexpr (std::is_integral<E>::value)
		return lua_number_to_integer<E>(p_number);
	else
		return E(p_number);
}

// The count a one-element buffer can serve: a larger one is reported and
// clamped to 1, a negative one moves nothing.
int one_element_count(lua_State *L, int p_index) {
	int count = lua_number_to_integer<int>(lua_tonumber(L, p_index));
	// A count of 3 is reported and leaves here as 1. The return below then sees only 1 or less: 1
	// stays 1, and -2 becomes 0.
	ERR_FAIL_COND_V(count > 1, 1);
	return MAX(count, 0);
}

// self, value, count: the operation sees a one-element buffer holding the
// value; the element after the call is the result.
template <class Self, class E, class Call>
int element_row(lua_State *L, const char *p_type, const char *p_function, Call p_call) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, p_type, 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			p_function, &err);
	Self *self = check_self<Self>(L, p_function);
	E element = element_of<E>(lua_tonumber(L, 2));
	// The element lives in this frame, so the operation may use the pointer only during the call.
	// The count is held to 0 or 1 because there is no second element behind it.
	p_call(self, &element, one_element_count(L, 3));
	// A reading operation has overwritten the element by now, while a count of 0 leaves the
	// converted argument to be returned.
	lua_pushnumber(L, lua_Number(element));
	return 1;
}

// self, bytes (a string or nil), count: the checks of the rows that take
// their bytes from a string.
void check_bytes_call(lua_State *L, const char *p_type, const char *p_function) {
	tolua_Error err;
	// tolua_isstring lets nil through, which is how nil bytes reach string_bytes.
	check_arguments(L, tolua_isusertype(L, 1, p_type, 0, &err) && tolua_isstring(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			p_function, &err);
}

// The string at p_index (null for nil) and the count at p_count_index,
// clamped to the string's length.
const Uint8 *string_bytes(lua_State *L, int p_index, int p_count_index, int &r_count) {
	size_t available = 0;
	// The pointer belongs to the Lua string, so it is good only while that string stays on the
	// stack. For nil, available stays 0 and the count comes out as 0.
	const char *bytes = lua_isnil(L, p_index) ? nullptr : lua_tolstring(L, p_index, &available);
	// The length is capped at INT_MAX before it is narrowed, so a huge string cannot turn into a
	// negative bound. For "abc", a count of 10 gives 3 and a count of -1 gives 0.
	r_count = CLAMP(lua_number_to_integer<int>(lua_tonumber(L, p_count_index)), 0, int(MIN(available, size_t(INT_MAX))));
	return reinterpret_cast<const Uint8 *>(bytes);
}

// Shared by both SQL client entries: p_type changes only which userdata the check accepts, and the
// object is used as an SQL_Client either way.
int make_blob_row(lua_State *L, const char *p_type) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, p_type, 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"make_blob", &err);
	SQL_Client *self = check_self<SQL_Client>(L, "make_blob");
	Uint8 byte = lua_number_to_integer<Uint8>(lua_tonumber(L, 2));
	// One byte is all there is to read, so a length of 20 becomes 1 and a negative one becomes 0.
	int length = CLAMP(lua_number_to_integer<int>(lua_tonumber(L, 3)), 0, 1);
	lua_push_string(L, self->make_blob(&byte, length));
	lua_pushnumber(L, byte);
	return 2;
}

// The callers pass the temporary that compute returns, so Lua is given a copy of its own rather
// than a view.
void push_digest(lua_State *L, const MD5Checksum::Digest &p_digest) {
	lua_push_copy(L, p_digest, "MD5Checksum::Digest");
}

} // namespace

// Defines one entry by handing element_row a lambda without captures. The m_call text is pasted
// into its body, so it must use exactly the names self, element and count.
#define STORAGE_ELEMENT_ROW(m_name, m_class, m_type, m_function, m_element, m_call) \
	int m_name(lua_State *L) { \
		return element_row<m_class, m_element>(L, m_type, m_function, [](m_class *self, m_element *element, int count) { m_call; }); \
	}

// The rows of the 16-, 32- and 64-bit, float and double arrays; m_scope
// names the class whose own operation runs, or nothing for the virtual one.
#define STORAGE_WIDE_ROWS(m_prefix, m_class, m_type, m_function, m_method, m_scope) \
	STORAGE_ELEMENT_ROW(m_prefix##uint16_array, m_class, m_type, m_function "uint16_array", Uint16, self->m_scope m_method##uint16_array(element, count)) \
	STORAGE_ELEMENT_ROW(m_prefix##uint32_array, m_class, m_type, m_function "uint32_array", Uint32, self->m_scope m_method##uint32_array(element, count)) \
	STORAGE_ELEMENT_ROW(m_prefix##uint64_array, m_class, m_type, m_function "uint64_array", Uint64, self->m_scope m_method##uint64_array(element, count)) \
	STORAGE_ELEMENT_ROW(m_prefix##float_array, m_class, m_type, m_function "float_array", float, self->m_scope m_method##float_array(element, count)) \
	STORAGE_ELEMENT_ROW(m_prefix##double_array, m_class, m_type, m_function "double_array", double, self->m_scope m_method##double_array(element, count))

// The uint8 row stands apart from the wide rows because the base-class entries write theirs by
// hand, on strings. The method name is also turned into text: add_ becomes "add_" and joins
// "uint8_array" to give the name used in errors. The empty last argument leaves the call
// unqualified.
#define STORAGE_ALL_ROWS(m_prefix, m_class, m_type, m_method) \
	STORAGE_ELEMENT_ROW(m_prefix##uint8_array, m_class, m_type, #m_method "uint8_array", Uint8, self->m_method##uint8_array(element, count)) \
	STORAGE_WIDE_ROWS(m_prefix, m_class, m_type, #m_method, m_method, )

// Each STORAGE_ALL_ROWS line defines six entries, here serializer_add_uint8_array to
// serializer_add_double_array. The two STORAGE_WIDE_ROWS lines define five each and pass a class
// scope, so the call skips virtual dispatch and runs the file class's own operation even on an
// object that overrides it.
STORAGE_ALL_ROWS(serializer_add_, Serializer, "Serializer", add_)
STORAGE_ALL_ROWS(deserializer_get_, Deserializer, "Deserializer", get_)
STORAGE_ALL_ROWS(serializer_file_add_, Serializer_File, "Serializer_File", add_)
STORAGE_ALL_ROWS(deserializer_file_get_, Deserializer_File, "Deserializer_File", get_)
STORAGE_WIDE_ROWS(serializer_file_base_add_, Serializer_File, "Lua__Serializer_File", "Serializer_File__add_", add_, Serializer_File::)
STORAGE_WIDE_ROWS(deserializer_file_base_get_, Deserializer_File, "Lua__Deserializer_File", "Deserializer_File__get_", get_, Deserializer_File::)

#undef STORAGE_ALL_ROWS
#undef STORAGE_WIDE_ROWS
#undef STORAGE_ELEMENT_ROW

int serializer_file_base_add_uint8_array(lua_State *L) {
	check_bytes_call(L, "Lua__Serializer_File", "Serializer_File__add_uint8_array");
	Serializer_File *self = check_self<Serializer_File>(L, "Serializer_File__add_uint8_array");
	int count = 0;
	const Uint8 *bytes = string_bytes(L, 2, 3, count);
	// Only nil gives a null pointer. An empty string still makes the call, with a count of 0.
	if (bytes)
		self->Serializer_File::add_uint8_array(bytes, count);
	return 0;
}

int deserializer_file_base_get_uint8_array(lua_State *L) {
	check_bytes_call(L, "Lua__Deserializer_File", "Deserializer_File__get_uint8_array");
	Deserializer_File *self = check_self<Deserializer_File>(L, "Deserializer_File__get_uint8_array");
	// Never more than the file still holds, read in pieces into Lua's own
	// buffer, so a script's count allocates nothing up front.
	int remaining = MIN(lua_number_to_integer<int>(lua_tonumber(L, 3)), self->get_bytes_left());
	luaL_Buffer bytes;
	// From here to luaL_pushresult the buffer may keep finished pieces on the Lua stack, so code
	// in between must leave the stack balanced.
	luaL_buffinit(L, &bytes);
	while (remaining > 0) {
		// luaL_prepbuffer offers room for LUAL_BUFFERSIZE bytes, so no piece may be larger. A
		// remainder of two buffers and 10 bytes is read as two full pieces and one of 10.
		int piece = MIN(remaining, int(LUAL_BUFFERSIZE));
		Uint8 *dst = reinterpret_cast<Uint8 *>(luaL_prepbuffer(&bytes));
		self->Deserializer_File::get_uint8_array(dst, piece);
		// The bytes were written straight into the buffer's space, so it must be told how many
		// there are; otherwise they would not be part of the result.
		luaL_addsize(&bytes, piece);
		remaining -= piece;
	}
	// When the loop did not run, for a count of 0 or less or at the end of the file, this pushes
	// an empty string.
	luaL_pushresult(&bytes);
	return 1;
}

int sql_client_make_blob(lua_State *L) {
	return make_blob_row(L, "SQL_Client");
}

int sql_client_sqlite_make_blob(lua_State *L) {
	return make_blob_row(L, "SQL_Client_SQLite");
}

int sql_client_sqlite_base_make_blob(lua_State *L) {
	check_bytes_call(L, "Lua__SQL_Client_SQLite", "SQL_Client_SQLite__make_blob");
	SQL_Client_SQLite *self = check_self<SQL_Client_SQLite>(L, "SQL_Client_SQLite__make_blob");
	int count = 0;
	const Uint8 *bytes = string_bytes(L, 2, 3, count);
	// Nil is passed on as a null pointer with a count of 0, so make_blob must accept that pair.
	// The qualified name calls this class's own version, not an override.
	lua_push_string(L, self->SQL_Client_SQLite::make_blob(bytes, count));
	return 1;
}

int md5_compute(lua_State *L) {
	tolua_Error err;
	// The byte form is tried first, without raising: a mismatch only fills err, and the call falls
	// through to the vector form. Self is the class table here, as compute is static.
	if (tolua_isusertable(L, 1, "MD5Checksum", 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err)) {
		Uint8 byte = lua_number_to_integer<Uint8>(lua_tonumber(L, 2));
		int length = CLAMP(lua_number_to_integer<int>(lua_tonumber(L, 3)), 0, 1);
		push_digest(L, MD5Checksum::compute(&byte, length));
		// The byte goes back after its conversion to Uint8, as the second result behind the
		// digest.
		lua_pushnumber(L, byte);
		return 2;
	}
	// A call that fits neither form is reported by this check, so the error describes the vector
	// form. Nil needs its own test because tolua_isusertype accepts it.
	check_arguments(L, tolua_isusertable(L, 1, "MD5Checksum", 0, &err) && !tolua_isvaluenil(L, 2, &err) && tolua_isusertype(L, 2, "const DVector<Uint8>", 0, &err) && tolua_isnoobj(L, 3, &err),
			"compute", &err);
	const DVector<Uint8> *data = static_cast<const DVector<Uint8> *>(tolua_tousertype(L, 2, nullptr));
	// A userdata of the right type can still hold a null pointer, and the vector is dereferenced
	// below.
	if (!data)
		tolua_error(L, "invalid 'data' in function 'compute'", nullptr);
	push_digest(L, MD5Checksum::compute(*data));
	return 1;
}

int md5_digest_bytes(lua_State *L) {
	MD5Checksum::Digest *self = static_cast<MD5Checksum::Digest *>(tolua_tousertype(L, 1, nullptr));
	if (!self)
		tolua_error(L, "invalid 'self' in accessing variable 'digest'", nullptr);
	int length = 0;
	// The bound is tested before the byte, so digest[16] is never read. A digest starting 0x12,
	// 0x34, 0x00 gives a length of 2, and a digest with no zero byte gives 16.
	while (length < 16 && self->digest[length])
		length++;
	lua_pushlstring(L, reinterpret_cast<const char *>(self->digest), length);
	return 1;
}

int md5_digest_set_bytes(lua_State *L) {
	MD5Checksum::Digest *self = static_cast<MD5Checksum::Digest *>(tolua_tousertype(L, 1, nullptr));
	if (!self)
		tolua_error(L, "invalid 'self' in accessing variable 'digest'", nullptr);
	tolua_Error err;
	if (!tolua_istable(L, 2, 0, &err))
		tolua_error(L, "#vinvalid type in variable assignment.", &err);
	for (int i = 0; i < 16; i++) {
		// Lua tables count from 1, so digest[0] comes from entry 1 and digest[15] from entry 16. A
		// missing entry is nil, which lua_tonumber reads as 0, and 300 is stored as 44.
		lua_rawgeti(L, 2, i + 1);
		self->digest[i] = lua_number_to_integer<Uint8>(lua_tonumber(L, -1));
		lua_pop(L, 1);
	}
	return 0;
}

int iapi_data_set(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "IAPIData", 0, &err) && tolua_isString(L, 2, 0, &err) && tolua_isVariant(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"set", &err);
	IAPIData *self = check_self<IAPIData>(L, "set");
	// Kept in a variable because it is used twice: stored in the data, then pushed back as the
	// result.
	Variant value = tolua_toVariant(L, 3, 0);
	self->set(tolua_toString(L, 2, 0), value);
	tolua_pushVariant(L, value);
	return 1;
}

AudioSampleID audio_format_loader_override_load_sample(lua_State *L, String p_path, FileAccess *p_file) {
	lua_push_string(L, p_path);
	// The path and the file are pushed above the instance, which makes the three arguments of the
	// call below. The lent argument is a named local so that it outlives that call.
	LuaLentArgument<FileAccess> lent_file(L, p_file, "FileAccess");
	// The call is unprotected, so an error in the script's method passes through to whoever called
	// this.
	lua_call(L, 3, 1);
	AudioSampleID id = AUDIO_SAMPLE_INVALID_ID;
	tolua_Error err;
	// The pointer is tested as well as the type because nil passes tolua_isusertype and would be
	// dereferenced below.
	if (tolua_isusertype(L, -1, "AudioSampleID", 0, &err) && tolua_tousertype(L, -1, nullptr))
		id = *static_cast<const AudioSampleID *>(tolua_tousertype(L, -1, nullptr));
	// The id has been copied by now, which matters because Lua may collect the returned userdata
	// once it is off the stack. The method and its arguments were already consumed by the call.
	lua_pop(L, 1);
	return id;
}
