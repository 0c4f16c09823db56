#include "lua/lua_signal_support.h"

#include <utility>
#include <vector>

#include "types/signals/signals.h"

namespace {

// The Lua side of connections, as the globals library defines it.
class LuaSignalGlue : public LuaSignalTest {
protected:
	void SetUp() override {
		LuaSignalTest::SetUp();
		ASSERT_EQ(run("o = { v = 2 } "
					  "function o.sum(self, a, b) return self.v + a + (b or 0) end "
					  "function count(...) return select('#', ...) end"),
				"");
	}
};

TEST_F(LuaSignalGlue, SlotsPassTheirValuesAfterTheSignals) {
	const std::vector<std::pair<const char *, const char *> > cases = {
		// unbound: the function alone gets the values, bound ones last
		{ "LuaSlot(nil, count, 5, nil)(1)", "3" },
		{ "describe(LuaSlot(nil, function(...) return ... end, 5, nil)(1))", "number:1 number:5 nil:nil" },
		{ "LuaSlot(nil, nil)(1)", "nil" },
		// bound: the object first, the method by value or by name
		{ "LuaSlot(o, o.sum)(1, 3)", "6" },
		{ "LuaSlot(o, 'sum', 10)(1)", "13" },
		{ "LuaSlot.call(LuaSlot(o, 'sum', 10), 1)", "13" },
		{ "LuaSlot(o, count)()", "1" },
		{ "LuaSlot(o, count, nil, nil)(nil)", "4" },
		// the object is held weakly: once collected the slot does nothing
		{ "(function() local s = LuaSlot({}, count) collectgarbage() collectgarbage() return s(1) end)()", "nil" },
		// the method is held strongly: one written inline at the connection
		// outlives collections while its object lives
		{ "(function() local s = LuaSlot(o, function(self, x) return self.v + x end) collectgarbage() collectgarbage() return s(1) end)()", "3" },
	};
	for (const auto &c : cases)
		EXPECT_EQ(eval(c.first), c.second) << c.first;
}

TEST_F(LuaSignalGlue, ConnectionCollectorsNeedALiveObject) {
	EXPECT_EQ(eval("(function() local s = LuaSlot(o, 'sum') s:set_connection_collector(7) return s.collector[o] end)()"), "7");
	EXPECT_EQ(eval("(function() local s = LuaSlot(nil, count) s:set_connection_collector(7) return s.collector end)()"), "nil");
}

TEST_F(LuaSignalGlue, LuaSignalsCallTheirSlotsInOrder) {
	ASSERT_EQ(run("out = {} s = LuaSignal() "
				  "s:connect(nil, function(x) out[#out + 1] = 'a' .. x end) "
				  "s:connect(o, function(self, x, tag) out[#out + 1] = tag .. x .. self.v end, 'b') "
				  "s(1) s:emit(2)"),
			"");
	EXPECT_EQ(eval("table.concat(out, ' ')"), "a1 b12 a2 b22");
}

// Every signal type gets connect and disconnect; their const variants and
// other types get neither.
TEST_F(LuaSignalGlue, EverySignalTypeCanConnect) {
	EXPECT_EQ(eval("(function() local n = 0 "
				   "for name, mt in pairs(get_registry()) do "
				   "  if type(name) == 'string' and string.sub(name, 1, 7) == 'Signal<' then "
				   "    assert(rawget(mt, 'connect') == global_connect_signal, name) "
				   "    assert(rawget(mt, 'disconnect') == global_disconnect_signal, name) "
				   "    n = n + 1 "
				   "  end "
				   "end return n end)()"),
			"32");
	EXPECT_EQ(eval("rawget(debug.getregistry()['const Signal<>'], 'connect')"), "nil");
	EXPECT_EQ(eval("rawget(debug.getregistry()['Vector3'], 'connect')"), "nil");
}

TEST_F(LuaSignalGlue, ConnectNeedsASignalAndAMethod) {
	Signal<Method1<int> > sig;
	set_signal("sig", &sig, "Signal<Method1<int> >");
	EXPECT_EQ(eval("global_connect_signal(nil, o, count)"), "-1");
	EXPECT_EQ(eval("sig:connect(o, nil)"), "-1");
	EXPECT_EQ(eval("sig:connect(o, false)"), "-1");
	EXPECT_NE(eval("sig:connect(nil, count)").find("attempt to index"), std::string::npos);
	expect_no_reports();
}

} // namespace
