#ifndef LUA_TEST_SUPPORT_H
#define LUA_TEST_SUPPORT_H

#include <optional>
#include <string>
#include <vector>

#include "lua/bindings/bindings.h"
#include "lua/lua_userdata_header.h"
#include "lua/lua_values.h"
#include "types/iapi/iapi_test_support.h"

TOLUA_API int tolua_lua_test_package_open(lua_State *tolua_S);

// The engine's Lua state as the tests host it: the standard libraries, the
// binding package and the test package, with an empty stack. The one place
// tests open a state; the caller closes it.
inline lua_State *open_test_lua_state() {
	lua_State *state = luaL_newstate();
	luaL_openlibs(state);
	bindings_open(state);
	tolua_lua_test_package_open(state);
	lua_settop(state, 0);
	return state;
}

// Runs a chunk named "test" in L; the error message, or "" when it ran. The
// chunk's results stay on the stack.
inline std::string lua_test_run(lua_State *L, const std::string &p_code) {
	if (luaL_loadbuffer(L, p_code.data(), p_code.size(), "=test") || lua_pcall(L, 0, LUA_MULTRET, 0)) {
		std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
		lua_pop(L, 1);
		return message;
	}
	return "";
}

// The single result of an expression as text: Lua's own form for nil,
// booleans, numbers and strings, the type name for anything else, or
// "error: " and the message.
inline std::string lua_test_eval(lua_State *L, const std::string &p_expression) {
	int top = lua_gettop(L);
	std::string error = lua_test_run(L, "return " + p_expression);
	std::string result;
	if (!error.empty())
		result = "error: " + error;
	else if (lua_isnil(L, -1))
		result = "nil";
	else if (lua_isboolean(L, -1))
		result = lua_toboolean(L, -1) ? "true" : "false";
	else if (lua_type(L, -1) == LUA_TNUMBER || lua_type(L, -1) == LUA_TSTRING)
		result = lua_tostring(L, -1);
	else
		result = luaL_typename(L, -1);
	lua_settop(L, top);
	return result;
}

// The engine object a Lua global of p_state holds; null where it holds none.
template <class T>
T *lua_test_global_object(lua_State *p_state, const char *p_name) {
	lua_getglobal(p_state, p_name);
	T *object = static_cast<T *>(tolua_tousertype(p_state, -1, nullptr));
	lua_pop(p_state, 1);
	return object;
}

// Objects' headers are read directly while one lives, when p_read and the
// linked Lua allows it; otherwise every read goes through the API alone, the
// path of a Lua laid out otherwise. The setting it found comes back with it.
class ScopedHeaderReading {
	bool was_in_use;

public:
	explicit ScopedHeaderReading(bool p_read) :
			was_in_use(LuaUserdataHeader::in_use()) { LuaUserdataHeader::set_in_use(was_in_use && p_read); }
	~ScopedHeaderReading() { LuaUserdataHeader::set_in_use(was_in_use); }
	ScopedHeaderReading(const ScopedHeaderReading &) = delete;
	ScopedHeaderReading &operator=(const ScopedHeaderReading &) = delete;
};

// A Lua state from open_test_lua_state, on top of a persistence manager that
// owns the object records.
class LuaTest : public PersistTest {
protected:
	lua_State *L = nullptr;

	void SetUp() override {
		PersistTest::SetUp();
		L = open_test_lua_state();
	}

	void TearDown() override {
		lua_close(L);
		PersistTest::TearDown();
	}

	std::string run(const std::string &p_code) { return lua_test_run(L, p_code); }
	std::string eval(const std::string &p_expression) { return lua_test_eval(L, p_expression); }

	// Full collections until nothing more is freed: a box outlives the
	// userdata it belongs to by a cycle, since the weak entry goes first.
	void collect() {
		for (int i = 0; i < 4; i++)
			lua_gc(L, LUA_GCCOLLECT, 0);
	}

	// One row of a case table: an expression, eval's text of its result and
	// the messages the engine reported on the way.
	struct ValueCase {
		const char *expression;
		const char *expected; // eval's text: the result, or "error: " and the message
		std::vector<std::string> reports = {};
	};

	void expect_cases(const std::vector<ValueCase> &p_cases) {
		for (const ValueCase &c : p_cases) {
			EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
			EXPECT_EQ(report_messages(), c.reports) << c.expression;
			take_reports();
		}
	}

	static int refcount(const IRefBase &p_ref) { return p_ref.get_shared() ? p_ref.get_shared()->refcount : 0; }

	template <class T>
	T *global_object(const char *p_name) { return lua_test_global_object<T>(L, p_name); }
};

// A fixture whose every case runs twice (instantiated with testing::Bool()):
// with objects' headers and the stack's slots read, where the linked Lua
// allows it, and through the API alone, the path of a Lua laid out
// otherwise.
template <class Base = LuaTest>
class HeaderReadingTest : public Base, public testing::WithParamInterface<bool> {
	std::optional<ScopedHeaderReading> header_reading;

protected:
	void SetUp() override {
		Base::SetUp();
		header_reading.emplace(this->GetParam());
	}

	void TearDown() override {
		Base::TearDown();
		header_reading.reset();
	}
};

#endif
