#include "lua/lua_signal_handler_tessary.h"

#include <cstdio>
#include <type_traits>

#include "gui/base/gui_types.h"
#include "gui/widgets/button_group.h"
#include "lua/lua_values.h"
#include "lua/lua_object_boxes.h"
#include "scene/nodes/node.h"
#include "types/iapi/iapi.h"
#include "types/signals/signals.h"

// Signal arguments that cross only as pointers.
class NarrowPair;
namespace GUI {
class MenuButton;
}

namespace {

// Signal arguments as Lua values. Numbers keep their value (unsigned ones
// stay positive), value types cross as copies Lua owns, and objects of the
// emitter as unowned userdata that are valid during the call only; a null
// pointer arrives as nil.
template <class T>
typename std::enable_if<std::is_arithmetic<T>::value || std::is_enum<T>::value>::type
push_argument(lua_State *L, T p_value) {
	lua_pushnumber(L, (lua_Number)p_value);
}

void push_argument(lua_State *L, bool p_value) {
	lua_pushboolean(L, p_value);
}

void push_argument(lua_State *L, void *p_pointer) {
	if (p_pointer)
		lua_pushlightuserdata(L, p_pointer);
	else
		lua_pushnil(L);
}

void push_argument(lua_State *L, const String &p_text) {
	lua_push_string(L, p_text);
}

// A copy: a slot cannot write back into the emitter's Variant.
void push_argument(lua_State *L, const Variant &p_value) {
	lua_push_variant(L, p_value);
}

void push_argument(lua_State *L, const IRef<Node> &p_node) {
	lua_push_iref(L, p_node, "Node");
}

// GUI::Size is GUI::Point under another name, and crosses as one.
void push_argument(lua_State *L, const GUI::Point &p_point) {
	lua_push_copy(L, p_point, "GUI::Point");
}

void push_argument(lua_State *L, const GUI::Rect &p_rect) {
	lua_push_copy(L, p_rect, "GUI::Rect");
}

// A slot answers a request signal by filling these in.
void push_argument(lua_State *L, IAPI::PropertyHint &p_hint) {
	lua_push_object(L, &p_hint, "IAPI::PropertyHint");
}

void push_argument(lua_State *L, const List<Variant> &p_list) {
	lua_push_object(L, const_cast<List<Variant> *>(&p_list), "const List<Variant>");
}

void push_argument(lua_State *L, List<IAPI::MethodInfo> *p_list) {
	lua_push_object(L, p_list, "List<IAPI::MethodInfo>");
}

void push_argument(lua_State *L, List<IAPI::PropertyInfo> *p_list) {
	lua_push_object(L, p_list, "List<IAPI::PropertyInfo>");
}

void push_argument(lua_State *L, GUI::MenuButton *p_button) {
	lua_push_object(L, p_button, "GUI::MenuButton");
}

void push_argument(lua_State *L, GUI::ButtonGroup::ButtonList *p_list) {
	lua_push_object(L, p_list, "GUI::ButtonGroup::ButtonList");
}

void push_argument(lua_State *L, NarrowPair *p_pair) {
	lua_push_object(L, p_pair, "NarrowPair");
}

// One connectable signal type: its tolua type name and what the handler does
// with a signal of that type.
struct SignalRow {
	const char *name;
	// p_signal is a signal of this row's type (what live_signal returned).
	int (*connect)(LuaSignalHandler__tessary *p_handler, SignalBase *p_signal, const LuaSlot &p_slot);
	SignalBase *(*live_signal)(void *p_address);
};

// The signal type Signal<MethodT<A...> >.
template <class... A>
struct SignalKind {
	typedef Signal<MethodT<A...> > SignalType;

	// The inner Method calls the thunk with the signal's arguments and the
	// slot, which the outer Method's binder appends; the signal keeps a copy
	// of the outer Method, with a binder and a share of the slot of its own.
	// get_slot knows such a Method by its binder alone.
	static int connect(LuaSignalHandler__tessary *p_handler, SignalBase *p_signal, const LuaSlot &p_slot) {
		MethodT<A..., const LuaSlot &> inner;
		inner.set(p_handler, &LuaSignalHandler__tessary::call_lua_slot<A...>);
		MethodT<A...> outer;
		outer.bind(inner, p_slot);
		return static_cast<SignalType *>(p_signal)->connect(outer);
	}

	// The address comes from a script's userdata, whose type name the script
	// can rewrite: it is a signal of this type only when the engine knows a
	// live one of exactly this type there.
	static SignalBase *live_signal(void *p_address) {
		SignalType *signal = dynamic_cast<SignalType *>(SignalBase::find_live(p_address));
		return signal == p_address ? signal : nullptr;
	}

	static constexpr SignalRow row(const char *p_name) {
		return SignalRow{ p_name, &connect, &live_signal };
	}
};

// In the order the names are compared. An untyped pointer is spelled
// "_userdata", as tolua registers it; the signal without arguments is known
// under two names.
const SignalRow signal_rows[] = {
	SignalKind<GUI::Point, GUI::Point, GUI::Rect>::row("Signal<Method3<GUI::Point,GUI::Point,GUI::Rect> >"),
	SignalKind<String, int>::row("Signal<Method2<String,int> >"),
	SignalKind<int, void *>::row("Signal<Method2<int,_userdata> >"),
	SignalKind<List<IAPI::MethodInfo> *>::row("Signal<Method1<List<IAPI::MethodInfo>*> >"),
	SignalKind<int, bool, void *>::row("Signal<Method3<int,bool,_userdata> >"),
	SignalKind<float>::row("Signal<Method1<float> >"),
	SignalKind<List<IAPI::PropertyInfo> *>::row("Signal<Method1<List<IAPI::PropertyInfo>*> >"),
	SignalKind<double>::row("Signal<Method1<double> >"),
	SignalKind<unsigned long, unsigned long, bool, bool, int>::row("Signal<Method5<unsigned long,unsigned long,bool,bool,int> >"),
	SignalKind<Node::EventType>::row("Signal<Method1<Node::EventType> >"),
	SignalKind<bool>::row("Signal<Method1<bool> >"),
	SignalKind<const String &, IAPI::PropertyHint &>::row("Signal<Method2<const String&,IAPI::PropertyHint&> >"),
	SignalKind<int, GUI::Rect>::row("Signal<Method2<int,GUI::Rect> >"),
	SignalKind<String>::row("Signal<Method1<String> >"),
	SignalKind<GUI::MenuButton *, bool>::row("Signal<Method2<GUI::MenuButton*,bool> >"),
	SignalKind<const String &, Variant &>::row("Signal<Method2<const String&,Variant&> >"),
	SignalKind<int, String>::row("Signal<Method2<int,String> >"),
	SignalKind<const String &>::row("Signal<Method1<const String&> >"),
	SignalKind<>::row("Signal<>"),
	SignalKind<int, bool>::row("Signal<Method2<int,bool> >"),
	SignalKind<const String &, const Variant &>::row("Signal<Method2<const String&,const Variant&> >"),
	SignalKind<>::row("Signal<Method>"),
	SignalKind<GUI::MenuButton *>::row("Signal<Method1<GUI::MenuButton*> >"),
	SignalKind<GUI::Size>::row("Signal<Method1<GUI::Size> >"),
	SignalKind<const String &, const List<Variant> &, Variant &>::row("Signal<Method3<const String&,const List<Variant>&,Variant&> >"),
	SignalKind<IRef<Node> >::row("Signal<Method1<IRef<Node> > >"),
	SignalKind<int>::row("Signal<Method1<int> >"),
	SignalKind<NarrowPair *>::row("Signal<Method1<NarrowPair*> >"),
	SignalKind<String, String, String>::row("Signal<Method3<String,String,String> >"),
	SignalKind<GUI::ButtonGroup::ButtonList *>::row("Signal<Method1<GUI::ButtonGroup::ButtonList*> >"),
	SignalKind<String, Variant>::row("Signal<Method2<String,Variant> >"),
	SignalKind<Uint32, float>::row("Signal<Method2<Uint32,float> >"),
};

const SignalRow *find_row(const String &p_type) {
	for (const SignalRow &row : signal_rows) {
		if (p_type == row.name)
			return &row;
	}
	return nullptr;
}

} // namespace

template <class... A>
void LuaSignalHandler__tessary::call_lua_slot(A... p_args, const LuaSlot &p_slot) {
	LuaSlot::Call call(p_slot, sizeof...(A));
	if (!call.is_ready())
		return;
	[[maybe_unused]] lua_State *L = call.get_lua_state(); // unused when the signal has no arguments
	(push_argument(L, p_args), ...);
	call.run(sizeof...(A));
}

// A binder of a slot is what SignalKind::connect makes: nothing else binds
// a LuaSlot to a Method.
template <class... A>
const LuaSlot *LuaSignalHandler__tessary::get_slot(const MethodT<A...> &p_method) {
	typedef BindLast<const LuaSlot &, A...> Binder;
	const Binder *binder = dynamic_cast<const Binder *>(p_method.get_binder());
	return binder ? &binder->get_extra() : nullptr;
}

template const LuaSlot *LuaSignalHandler__tessary::get_slot<Uint32, float>(const Method2<Uint32, float> &);

int LuaSignalHandler__tessary::connect_signal(void *p_signal, String p_type, const LuaSlot &p_slot) {
	const SignalRow *row = find_row(p_type);
	if (!row) {
		printf("signal type is %s\n", p_type.utf8().get_data());
		ERR_PRINT("Signal type not found, returning -1");
		return -1;
	}
	ERR_FAIL_COND_V(!p_signal, -1);
	ERR_FAIL_COND_V(!p_slot.is_valid(), -1);
	SignalBase *signal = row->live_signal(p_signal);
	ERR_FAIL_COND_V(!signal, -1);
	return row->connect(this, signal, p_slot);
}

SignalBase *LuaSignalHandler__tessary::get_signal_base(void *p_signal, const String &p_type) {
	const SignalRow *row = find_row(p_type);
	return row ? row->live_signal(p_signal) : nullptr;
}

LuaSignalHandler *create_lua_signal_handler() {
	return memnew(LuaSignalHandler__tessary);
}
