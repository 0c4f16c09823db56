/*
 * Sends a script-defined object through serialize into a memory buffer and back through
 * deserialize into a second object, then lists the property names that survived.
 */
#include "lua/lua_test_support.h"

#include "fileio/deserializer_buffer.h"
#include "fileio/serializer_array.h"
#include "types/dvector_lock.h"

#include <string>

// IAPI serialize from a script: without a mask it writes the properties
// meant for serializing (general, database and network ones); what it
// writes reads back through deserialize into a Lua object.

namespace {

// Each property's value is its own usage bit, so the default mask should keep 1, 2 and 8 (11
// together) and drop editing (4) and persistent (16). The restored names are sorted because pairs
// gives no fixed order.
const char *const MASKED = R"(
usages = { general = 1, database = 2, editing = 4, network = 8, persistent = 16 }
class('Masked', Lua__IAPI)
function Masked:__init__() self.v = {} end
function Masked:set(p, v) self.v[p] = v end
function Masked:get(p) return self.v[p] end
function Masked:get_property_list(l)
	for name, usage in pairs(usages) do
		l:push_back(IAPI.PropertyInfo(Variant.REAL, name, usage))
	end
end
source = Masked:new()
for name, usage in pairs(usages) do source:set(name, usage) end
target = Masked:new()
function restored()
	local names = {}
	for name in pairs(target.v) do table.insert(names, name) end
	table.sort(names)
	return table.concat(names, ",")
end
)";

class IAPISerializeBinding : public LuaTest {};

TEST_F(IAPISerializeBinding, DefaultMaskKeepsGeneralDatabaseAndNetworkProperties) {
	ASSERT_EQ(run(MASKED), "");
	SerializerArray writer;
	lua_push_object(L, &writer, "Serializer");
	lua_setglobal(L, "writer");
	EXPECT_EQ(eval("IAPI.serialize(source, writer)"), "0");
	EXPECT_EQ(eval("IAPI.serialize(source, nil)"), "error: test:1: error in function 'serialize'.\n     argument #2 is 'nil'; 'Serializer' expected.\n");

	DVector<Uint8> bytes = writer.get_data();
	DVectorReadLock<Uint8> lock(bytes);
	// The reader works on the pointer from the lock, so the lock is declared before it and
	// outlives it.
	DeserializerBuffer reader(lock.ptr(), bytes.size());
	lua_push_object(L, &reader, "Deserializer");
	lua_setglobal(L, "reader");
	EXPECT_EQ(eval("IAPI.deserialize(target, reader)"), "0");
	EXPECT_EQ(eval("restored()"), "database,general,network");
	expect_no_reports();
	// Both script objects are deleted by hand, and the globals for the stack-allocated writer and
	// reader are cleared before those go.
	EXPECT_EQ(run("source:delete() target:delete() writer, reader = nil, nil"), "");
}

} // namespace
