#include "lua/lua_signal_support.h"

#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

#include "gui/widgets/button_group.h"
#include "scene/nodes/node.h"
#include "types/signals/signals.h"

class NarrowPair;
namespace GUI {
class MenuButton;
}

namespace {

// One connectable signal type: a signal of it, the arguments it emits with
// and what the receiving method gets for them.
struct SignalRowCase {
	const char *type_name;
	std::string expected; // describe() of the signal's arguments
	virtual void *signal() = 0;
	virtual void emit() = 0;
	virtual ~SignalRowCase() {}
};

template <class... A>
struct TypedRowCase : SignalRowCase {
	Signal<MethodT<A...> > sig;
	std::tuple<typename std::decay<A>::type...> args;

	void *signal() override { return &sig; }
	// Reference arguments bind to the case's own values.
	void emit() override {
		std::apply([this](auto &...p_args) { sig.call(p_args...); }, args);
	}
};

template <class... A, class... V>
std::unique_ptr<SignalRowCase> row(const char *p_type, std::string p_expected, V... p_args) {
	std::unique_ptr<TypedRowCase<A...> > c(new TypedRowCase<A...>());
	c->type_name = p_type;
	c->expected = p_expected;
	c->args = std::make_tuple(typename std::decay<A>::type(p_args)...);
	return c;
}

// Objects of the emitter that cross only as addresses.
template <class T>
T *fake(int p_index) {
	static char storage[8][16];
	return reinterpret_cast<T *>(storage[p_index]);
}

class LuaSignalRows : public LuaSignalTest {
protected:
	List<IAPI::MethodInfo> methods;
	List<IAPI::PropertyInfo> properties;
	IAPI::PropertyHint hint;
	List<Variant> params;
	char marker = 0; // the untyped pointer some signals carry

	std::vector<std::unique_ptr<SignalRowCase> > cases() {
		using GUI::Point;
		using GUI::Rect;
		std::vector<std::unique_ptr<SignalRowCase> > c;
		c.push_back(row<Point, Point, Rect>("Signal<Method3<GUI::Point,GUI::Point,GUI::Rect> >",
				"GUI::Point:1,2 GUI::Point:-3,4 GUI::Rect:5,6,7,8", Point(1, 2), Point(-3, 4), Rect(Point(5, 6), Point(7, 8))));
		c.push_back(row<String, int>("Signal<Method2<String,int> >", "string:h\xC3\xA9llo number:-7", String::from_utf8("h\xC3\xA9llo"), -7));
		c.push_back(row<int, void *>("Signal<Method2<int,_userdata> >", "number:3 nil:nil", 3, (void *)nullptr));
		c.push_back(row<List<IAPI::MethodInfo> *>("Signal<Method1<List<IAPI::MethodInfo>*> >", "List<IAPI::MethodInfo>:", &methods));
		c.push_back(row<int, bool, void *>("Signal<Method3<int,bool,_userdata> >", "number:9 boolean:true light:", 9, true, (void *)&marker));
		c.push_back(row<float>("Signal<Method1<float> >", "number:2.5", 2.5f));
		c.push_back(row<List<IAPI::PropertyInfo> *>("Signal<Method1<List<IAPI::PropertyInfo>*> >", "List<IAPI::PropertyInfo>:", &properties));
		c.push_back(row<double>("Signal<Method1<double> >", "number:0.125", 0.125));
		c.push_back(row<unsigned long, unsigned long, bool, bool, int>("Signal<Method5<unsigned long,unsigned long,bool,bool,int> >",
				"number:4294967295 number:2147483648 boolean:true boolean:false number:-3", 4294967295ul, 2147483648ul, true, false, -3));
		c.push_back(row<Node::EventType>("Signal<Method1<Node::EventType> >", "number:5", Node::EVENT_EXIT_SCENE));
		c.push_back(row<bool>("Signal<Method1<bool> >", "boolean:false", false));
		c.push_back(row<const String &, IAPI::PropertyHint &>("Signal<Method2<const String&,IAPI::PropertyHint&> >",
				"string:speed IAPI::PropertyHint:", String("speed"), hint));
		c.push_back(row<int, Rect>("Signal<Method2<int,GUI::Rect> >", "number:-1 GUI::Rect:0,0,10,20", -1, Rect(Point(), Point(10, 20))));
		c.push_back(row<String>("Signal<Method1<String> >", "string:", String()));
		c.push_back(row<GUI::MenuButton *, bool>("Signal<Method2<GUI::MenuButton*,bool> >", "GUI::MenuButton: boolean:true", fake<GUI::MenuButton>(0), true));
		c.push_back(row<const String &, Variant &>("Signal<Method2<const String&,Variant&> >", "string:k number:5", String("k"), Variant(5)));
		c.push_back(row<int, String>("Signal<Method2<int,String> >", "number:0 string:zero", 0, String("zero")));
		c.push_back(row<const String &>("Signal<Method1<const String&> >", "string:path/name", String("path/name")));
		c.push_back(row<>("Signal<>", ""));
		c.push_back(row<int, bool>("Signal<Method2<int,bool> >", "number:1 boolean:false", 1, false));
		c.push_back(row<const String &, const Variant &>("Signal<Method2<const String&,const Variant&> >", "string:a string:b", String("a"), Variant(String("b"))));
		c.push_back(row<>("Signal<Method>", ""));
		c.push_back(row<GUI::MenuButton *>("Signal<Method1<GUI::MenuButton*> >", "nil:nil", (GUI::MenuButton *)nullptr));
		c.push_back(row<GUI::Size>("Signal<Method1<GUI::Size> >", "GUI::Point:640,480", GUI::Size(640, 480)));
		c.push_back(row<const String &, const List<Variant> &, Variant &>("Signal<Method3<const String&,const List<Variant>&,Variant&> >",
				"string:go const List<Variant>: nil:nil", String("go"), params, Variant()));
		c.push_back(row<IRef<Node> >("Signal<Method1<IRef<Node> > >", "Node:", IRef<Node>(memnew(Node))));
		c.push_back(row<int>("Signal<Method1<int> >", "number:2147483647", 2147483647));
		c.push_back(row<NarrowPair *>("Signal<Method1<NarrowPair*> >", "NarrowPair:", fake<NarrowPair>(1)));
		c.push_back(row<String, String, String>("Signal<Method3<String,String,String> >", "string:x string: string:z", String("x"), String(), String("z")));
		c.push_back(row<GUI::ButtonGroup::ButtonList *>("Signal<Method1<GUI::ButtonGroup::ButtonList*> >", "GUI::ButtonGroup::ButtonList:",
				fake<GUI::ButtonGroup::ButtonList>(2)));
		c.push_back(row<String, Variant>("Signal<Method2<String,Variant> >", "string:v number:1.5", String("v"), Variant(1.5)));
		c.push_back(row<Uint32, float>("Signal<Method2<Uint32,float> >", "number:4294967295 number:-0.5", Uint32(4294967295u), -0.5f));
		return c;
	}
};

// Every type name a script can connect: the method gets its object, the
// signal's arguments converted, then the values bound at connection time.
// The arguments are read after the emission, so copies outlive it.
TEST_F(LuaSignalRows, EverySignatureReachesTheMethod) {
	std::vector<std::unique_ptr<SignalRowCase> > all = cases();
	ASSERT_EQ(all.size(), 32u);
	for (const std::unique_ptr<SignalRowCase> &c : all) {
		SCOPED_TRACE(c->type_name);
		set_signal("sig", c->signal(), c->type_name);
		ASSERT_EQ(eval("sig:connect(recorder, 'method', 'e1', nil) >= 0"), "true");
		ASSERT_EQ(run("recorder.calls = 0"), "");
		c->emit();
		EXPECT_EQ(eval("recorder.calls"), "1");
		EXPECT_EQ(eval("recorder.self_ok"), "true");
		std::string extras = c->expected.empty() ? "string:e1 nil:nil" : " string:e1 nil:nil";
		EXPECT_EQ(eval("recorder.received()"), c->expected + extras);
	}
	expect_no_reports();
}

// Geometry arrives as copies that Lua owns: the emitter's values can change
// or go, the slot keeps what it got, and collection frees the copies.
TEST_F(LuaSignalRows, GeometryCopiesAreIndependent) {
	Signal<Method3<GUI::Point, GUI::Point, GUI::Rect> > sig;
	set_signal("sig", &sig, "Signal<Method3<GUI::Point,GUI::Point,GUI::Rect> >");
	ASSERT_EQ(run("kept = {} sig:connect(recorder, function(self, a, b, r) kept[#kept + 1] = { a, b, r } end)"), "");
	GUI::Point a(1, 1);
	sig.call(a, a, GUI::Rect());
	a = GUI::Point(2, 2);
	sig.call(a, a, GUI::Rect());
	EXPECT_EQ(eval("describe(unpack(kept[1])) .. ' ' .. describe(unpack(kept[2]))"),
			"GUI::Point:1,1 GUI::Point:1,1 GUI::Rect:0,0,0,0 GUI::Point:2,2 GUI::Point:2,2 GUI::Rect:0,0,0,0");
	// Two copies, not one value pushed twice (Points compare equal by value).
	EXPECT_EQ(eval("not rawequal(kept[1][1], kept[1][2])"), "true");
	ASSERT_EQ(run("kept = nil"), "");
	collect();
	expect_no_reports();
}

// Objects the emitter hands out by pointer or reference are its own, not
// copies, and Lua does not collect them.
TEST_F(LuaSignalRows, ObjectsOfTheEmitterAreLent) {
	Signal<Method2<const String &, IAPI::PropertyHint &> > sig;
	set_signal("sig", &sig, "Signal<Method2<const String&,IAPI::PropertyHint&> >");
	ASSERT_EQ(run("sig:connect(recorder, function(self, path, hint) lent = hint end)"), "");
	IAPI::PropertyHint own;
	sig.call("x", own);
	lua_getglobal(L, "lent");
	EXPECT_EQ(tolua_tousertype(L, -1, nullptr), &own);
	lua_pop(L, 1);
	ASSERT_EQ(run("lent = nil"), "");
	collect(); // a collector would free the hint here
}

// A node crosses with a counted reference of Lua's, which goes with the
// userdata; the emission's own copies leave nothing behind.
TEST_F(LuaSignalRows, NodeReferencesReturnToTheirCount) {
	Signal<Method1<IRef<Node> > > sig;
	set_signal("sig", &sig, "Signal<Method1<IRef<Node> > >");
	ASSERT_EQ(run("sig:connect(recorder, function(self, n) got_node = n end)"), "");
	IRef<Node> node(memnew(Node));
	int before = refcount(node);
	sig.call(node);
	EXPECT_EQ(eval("tolua.type(got_node)"), "Node");
	EXPECT_EQ(refcount(node), before + 1); // the box of the userdata
	ASSERT_EQ(run("got_node = nil"), "");
	collect();
	EXPECT_EQ(refcount(node), before);
}

} // namespace
