#ifndef BINDINGS_STORAGE_H
#define BINDINGS_STORAGE_H

#include <lua.hpp>

#include "audio/audio_sample_manager.h"
#include "os/file_access.h"
#include "types/string/ustring.h"

// Hand-written entries of the storage package (storage.pkg).
//
// An element pointer with a count crosses as one element: the entry keeps a
// one-element buffer holding the value argument converted to the element
// type, hands the engine a count of at most 1 (a larger one is reported and
// clamped, a negative one moves nothing) and returns the element as it
// stands after the call.

#define STORAGE_ELEMENT_ROWS(m_prefix) \
	int m_prefix##uint8_array(lua_State *L); \
	int m_prefix##uint16_array(lua_State *L); \
	int m_prefix##uint32_array(lua_State *L); \
	int m_prefix##uint64_array(lua_State *L); \
	int m_prefix##float_array(lua_State *L); \
	int m_prefix##double_array(lua_State *L);

// The array rows of Serializer, Deserializer and the two file classes.
STORAGE_ELEMENT_ROWS(serializer_add_)
STORAGE_ELEMENT_ROWS(deserializer_get_)
STORAGE_ELEMENT_ROWS(serializer_file_add_)
STORAGE_ELEMENT_ROWS(deserializer_file_get_)
// Lua__Serializer_File's and Lua__Deserializer_File's calls of the file
// classes' own array operations. Their uint8 rows differ: the serializer's
// writes at most the bytes of a string (none for nil); the deserializer's
// reads at most the bytes left in the file and returns them as a new
// string, never writing the string it was given (Lua strings are shared).
STORAGE_ELEMENT_ROWS(serializer_file_base_add_)
STORAGE_ELEMENT_ROWS(deserializer_file_base_get_)

#undef STORAGE_ELEMENT_ROWS

// SQL_Client / SQL_Client_SQLite make_blob(self, byte, length): the literal
// of at most the one byte, and the byte.
int sql_client_make_blob(lua_State *L);
int sql_client_sqlite_make_blob(lua_State *L);
// Lua__SQL_Client_SQLite SQL_Client_SQLite__make_blob(self, bytes, length):
// the literal of at most the string's bytes (none for nil).
int sql_client_sqlite_base_make_blob(lua_State *L);

// MD5Checksum compute(byte, length): the digest of at most the one byte, and
// the byte; any other call is the byte-vector form compute(data).
int md5_compute(lua_State *L);
// The digest variable of MD5Checksum::Digest: reading gives its bytes up to
// the first zero one (at most 16) as a string; assigning takes a table of 16
// numbers, each kept to its low 8 bits.
int md5_digest_bytes(lua_State *L);
int md5_digest_set_bytes(lua_State *L);

// IAPIData set(self, path, value): the value pushed back.
int iapi_data_set(lua_State *L);

// The override of Lua__AudioFormatLoader load_sample(instance, path, file),
// called with the instance's Lua method and the instance on top of L's
// stack: the id of the "AudioSampleID" it returns, AUDIO_SAMPLE_INVALID_ID
// for any other result.
AudioSampleID audio_format_loader_override_load_sample(lua_State *L, String p_path, FileAccess *p_file);

#endif
