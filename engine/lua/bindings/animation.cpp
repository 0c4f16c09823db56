// Hand-written entries of the animation package.
#include "lua/bindings/animation.h"

#include "animation/animation_set.h"
#include "lua/bindings/iapi_set_binding.h"
#include "lua/lua_object_boxes.h"
#include "lua/tolua_base.h"

namespace {

// new(class table) of a record class: a default record that Lua owns.
template <class T>
int push_new_record(lua_State *L, const T &p_record, const char *p_type) {
	// Implements Lua entries that set animation properties, create state records and read a
	// property hint from a script override. The setters share iapi_set_and_push and differ in the
	// class and in whether the call is virtual, while the record makers share push_new_record.
	// lua_override_property_hint works the other way round, calling from C++ into Lua.
	tolua_Error err;
	check_arguments(L, tolua_isusertable(L, 1, p_type, 0, &err) && tolua_isnoobj(L, 2, &err), "new", &err);
	lua_push_copy(L, p_record, p_type);
	return 1;
}

} // namespace

int animation_set_property(lua_State *L) {
	return iapi_set_and_push<Animation>(L, "Animation", "set", [](Animation *p_self, const String &p_path, const Variant &p_value) {
		p_self->set(p_path, p_value);
	});
}

int animation_base_set_property(lua_State *L) {
	return iapi_set_and_push<Animation>(L, "Lua__Animation", "Animation__set", [](Animation *p_self, const String &p_path, const Variant &p_value) {
		// The qualified name skips virtual dispatch; a plain set could land in the script override
		// that is calling this entry and recurse without end.
		p_self->Animation::set(p_path, p_value);
	});
}

int animation_set_set_property(lua_State *L) {
	return iapi_set_and_push<AnimationSet>(L, "AnimationSet", "set", [](AnimationSet *p_self, const String &p_path, const Variant &p_value) {
		p_self->set(p_path, p_value);
	});
}

int animation_set_base_set_property(lua_State *L) {
	return iapi_set_and_push<AnimationSet>(L, "Lua__AnimationSet", "AnimationSet__set", [](AnimationSet *p_self, const String &p_path, const Variant &p_value) {
		p_self->AnimationSet::set(p_path, p_value);
	});
}

int track_state_new(lua_State *L) {
	return push_new_record(L, Animation::TrackState(), "Animation::TrackState");
}

int value_track_state_new(lua_State *L) {
	Animation::ValueTrackState state;
	// Set before the push, since Lua receives a copy and the local ends with this call.
	state.direction = 0; // not yet filled: no direction
	return push_new_record(L, state, "Animation::ValueTrackState");
}

IAPI::PropertyHint lua_override_property_hint(lua_State *L, String p_path) {
	lua_push_string(L, p_path);
	lua_override_call(L, 2, 1);
	int result_index = lua_gettop(L); // absolute: the type test pushes
	const IAPI::PropertyHint *hint = static_cast<const IAPI::PropertyHint *>(tolua_override_usertype(L, result_index, "const IAPI::PropertyHint"));
	// Copied by value before the pop, after which Lua may collect the object that hint points to.
	IAPI::PropertyHint result = hint ? *hint : IAPI::PropertyHint();
	// Popped ahead of the check, whose early return would otherwise leave the result on the stack.
	lua_pop(L, 1);
	bool override_gave_no_hint = !hint;
	ERR_FAIL_COND_V(override_gave_no_hint, IAPI::PropertyHint());
	return result;
}
