// Process-long copies of texts from Lua.
#include "lua/lua_kept_text.h"

#include <cstring>
#include <tolua++.h>

#include "os/memory.h"
#include "types/string/ustring.h"
#include "types/table.h"

namespace {

// Keyed by the text widened byte by byte, which tells every byte string
// apart. Never destroyed: pools may read a description while the process
// exits, after any static destructor would have run.
typedef Table<String, char *> KeptTexts;

KeptTexts &kept_texts() {
	alignas(KeptTexts) static unsigned char storage[sizeof(KeptTexts)];
	static KeptTexts *texts = ::new (static_cast<void *>(storage)) KeptTexts;
	return *texts;
}

char *copy_text(const char *p_text) {
	size_t bytes = strlen(p_text) + 1;
	char *copy = static_cast<char *>(Memory::alloc_static(bytes, "kept script text"));
	if (copy)
		memcpy(copy, p_text, bytes);
	return copy;
}

} // namespace

const char *lua_kept_text(lua_State *L, int p_index, const char *p_default) {
	const char *text = tolua_tostring(L, p_index, p_default);
	if (!text || text == p_default)
		return text;
	String key(text);
	char **kept = kept_texts().getptr(key);
	if (kept)
		return *kept;
	char *copy = copy_text(text);
	if (copy)
		kept_texts().set(key, copy);
	return copy ? copy : p_default; // out of memory: the pool has reported
}
