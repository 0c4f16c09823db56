#ifndef LUA_SIGNAL_SUPPORT_H
#define LUA_SIGNAL_SUPPORT_H

#include "lua/lua_test_support.h"

#include <cstdio>
#include <string>

#include "gui/base/gui_types.h"
#include "lua/lua_object_boxes.h"

// Lua states for signal connections: a recording receiver, a text form of
// whatever a slot receives, and a count of live registry references.
class LuaSignalTest : public LuaTest {
	template <class T>
	static int collect_copy(lua_State *L) {
		lua_collect_usertype(L, static_cast<T *>(tolua_tousertype(L, 1, nullptr)));
		return 0;
	}

	// The GUI geometry types get their collectors with the bindings of their
	// members; until then the tests give them the same one.
	void give_collector(const char *p_type, lua_CFunction p_collector) {
		luaL_getmetatable(L, p_type);
		if (!lua_istable(L, -1)) {
			lua_pop(L, 1);
			return;
		}
		lua_pushstring(L, ".collector");
		lua_rawget(L, -2);
		bool has_one = lua_isfunction(L, -1);
		lua_pop(L, 1);
		if (!has_one) {
			lua_pushstring(L, ".collector");
			lua_pushcfunction(L, p_collector);
			lua_rawset(L, -3);
		}
		lua_pop(L, 1);
	}

	// geometry_text(userdata) -> "x,y" for a GUI::Point, "x,y,w,h" for a
	// GUI::Rect.
	static int geometry_text(lua_State *L) {
		std::string type = tolua_typename(L, 1);
		lua_pop(L, 1);
		std::string text;
		if (type == "GUI::Point") {
			const GUI::Point *p = static_cast<const GUI::Point *>(tolua_tousertype(L, 1, nullptr));
			text = std::to_string(p->x) + "," + std::to_string(p->y);
		} else {
			const GUI::Rect *r = static_cast<const GUI::Rect *>(tolua_tousertype(L, 1, nullptr));
			text = std::to_string(r->pos.x) + "," + std::to_string(r->pos.y) + "," +
					std::to_string(r->size.width) + "," + std::to_string(r->size.height);
		}
		lua_pushstring(L, text.c_str());
		return 1;
	}

protected:
	void SetUp() override {
		LuaTest::SetUp();
		give_collector("GUI::Point", collect_copy<GUI::Point>);
		give_collector("GUI::Rect", collect_copy<GUI::Rect>);
		lua_register(L, "geometry_text", geometry_text);
		ASSERT_EQ(run(R"(
			-- type:value for each value; userdata by their tolua type, light
			-- userdata as "light", geometry copies with their fields.
			function describe(...)
				local out = {}
				for i = 1, select('#', ...) do
					local v = select(i, ...)
					local t = type(v)
					local text
					if t == 'userdata' then
						t = tolua.type(v)
						if t == 'userdata' then
							t = 'light'
						end
						text = (t == 'GUI::Point' or t == 'GUI::Rect') and geometry_text(v) or ''
					else
						text = old_tostring(v)
					end
					out[#out + 1] = t .. ':' .. text
				end
				return table.concat(out, ' ')
			end

			recorder = { calls = 0 }
			function recorder.method(self, ...)
				recorder.calls = recorder.calls + 1
				recorder.self_ok = self == recorder
				recorder.args = { n = select('#', ...), ... }
			end
			function recorder.received()
				return describe(unpack(recorder.args, 1, recorder.args.n))
			end

			-- Registry references in use (a freed one holds the next free number).
			function live_refs()
				local n = 0
				for k, v in pairs(get_registry()) do
					if type(k) == 'number' and k > 0 and type(v) ~= 'number' then
						n = n + 1
					end
				end
				return n
			end
		)"),
				"");
	}

	// Makes p_signal the global p_name, a userdata of the signal type p_type
	// that Lua does not own.
	void set_signal(const char *p_name, void *p_signal, const char *p_type) {
		tolua_pushusertype(L, p_signal, p_type);
		lua_setglobal(L, p_name);
	}

	int live_refs() { return std::stoi(eval("live_refs()")); }

	// What a block printed on standard output.
	template <class F>
	static std::string printed(F p_block) {
		fflush(stdout);
		::testing::internal::CaptureStdout();
		p_block();
		fflush(stdout);
		return ::testing::internal::GetCapturedStdout();
	}
};

#endif
