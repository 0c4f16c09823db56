// Hand-written entries of the audio package.
#include "lua/bindings/audio.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/bindings/opaque_collectors.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_object_boxes.h"
#include "lua/tolua_base.h"
#include "lua/tolua_support.h"

namespace {

// Registry keys: the table of script-held locks (light userdata of a server
// -> how many times the script holds its lock) and the userdata whose
// collection, when the state closes, releases them.
const char *const HELD_LOCKS = "audio_script_locks";
const char *const LOCK_RELEASER = "audio_script_lock_releaser";

// A script server implements lock and unlock itself; there is no mutex of
// ours behind them to keep balanced.
bool is_script_server(AudioServer *p_server) {
	return dynamic_cast<ToluaBase *>(p_server) != nullptr;
}

// Runs when the state closes: every lock its scripts still hold is
// released. The servers counted are the engine's, which outlive the state.
int release_held_locks(lua_State *L) {
	lua_getfield(L, LUA_REGISTRYINDEX, HELD_LOCKS);
	if (!lua_istable(L, -1))
		return 0;
	lua_pushnil(L);
	while (lua_next(L, -2)) {
		AudioServer *server = static_cast<AudioServer *>(lua_touserdata(L, -2));
		for (int held = int(lua_tonumber(L, -1)); held > 0; held--)
			server->unlock();
		lua_pop(L, 1);
	}
	return 0;
}

// The lock table of L, made (with its releaser) on first use; left on top.
void push_held_locks(lua_State *L) {
	lua_getfield(L, LUA_REGISTRYINDEX, HELD_LOCKS);
	if (lua_istable(L, -1))
		return;
	lua_pop(L, 1);
	lua_newtable(L);
	lua_pushvalue(L, -1);
	lua_setfield(L, LUA_REGISTRYINDEX, HELD_LOCKS);
	lua_newuserdata(L, 1);
	lua_newtable(L);
	lua_pushcfunction(L, release_held_locks);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_setfield(L, LUA_REGISTRYINDEX, LOCK_RELEASER);
}

int held_locks(lua_State *L, AudioServer *p_server) {
	push_held_locks(L);
	lua_pushlightuserdata(L, p_server);
	lua_rawget(L, -2);
	int held = int(lua_tonumber(L, -1));
	lua_pop(L, 2);
	return held;
}

void set_held_locks(lua_State *L, AudioServer *p_server, int p_held) {
	push_held_locks(L);
	lua_pushlightuserdata(L, p_server);
	if (p_held > 0)
		lua_pushnumber(L, p_held);
	else
		lua_pushnil(L);
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

AudioServer *checked_server(lua_State *L, const char *p_function) {
	tolua_Error err;
	check_arguments(L, lua_is_self(L, "AudioServer", &err) && tolua_isnoobj(L, 2, &err), p_function, &err);
	return check_self<AudioServer>(L, p_function);
}

template <class T>
int set_returning_value(lua_State *L, const char *p_class) {
	tolua_Error err;
	check_arguments(L,
			tolua_isusertype(L, 1, p_class, 0, &err) && tolua_isString(L, 2, 0, &err) &&
					tolua_isVariant(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"set", &err);
	T *self = check_self<T>(L, "set");
	Variant value = tolua_toVariant(L, 3, 0);
	self->set(tolua_toString(L, 2, 0), value);
	tolua_pushVariant(L, value);
	return 1;
}

} // namespace

Variant iapi_call_without_params(IAPI *p_self, String p_method) {
	return p_self->call(p_method, List<Variant>());
}

void audio_stream_play(AudioStream *p_self) {
	p_self->set_status(AudioStream::PLAY);
}

void audio_stream_pause(AudioStream *p_self) {
	p_self->set_status(AudioStream::PAUSE);
}

void audio_stream_stop(AudioStream *p_self) {
	p_self->set_status(AudioStream::STOP);
}

int fx_params_new(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertable(L, 1, "AudioServer::FxParams", 0, &err) && tolua_isnoobj(L, 2, &err), "new", &err);
	lua_push_copy(L, AudioServer::FxParams(), "AudioServer::FxParams");
	return 1;
}

int audio_server_lock(lua_State *L) {
	AudioServer *self = checked_server(L, "lock");
	self->lock(); // a script server's missing lock raises here, uncounted
	if (!is_script_server(self))
		set_held_locks(L, self, held_locks(L, self) + 1);
	return 0;
}

int audio_server_unlock(lua_State *L) {
	AudioServer *self = checked_server(L, "unlock");
	if (is_script_server(self)) {
		self->unlock();
		return 0;
	}
	int held = held_locks(L, self);
	bool unlock_without_script_lock = held == 0;
	ERR_FAIL_COND_V(unlock_without_script_lock, 0);
	set_held_locks(L, self, held - 1);
	self->unlock();
	return 0;
}

AudioMixer *audio_server_override_get_mixer(lua_State *L) {
	lua_override_call(L, 1, 1);
	tolua_Error err;
	bool not_a_mixer = !lua_isnil(L, -1) && !tolua_isusertype(L, -1, "AudioMixer", 0, &err);
	AudioMixer *mixer = not_a_mixer ? nullptr : static_cast<AudioMixer *>(tolua_tousertype(L, -1, nullptr));
	lua_pop(L, 1);
	ERR_FAIL_COND_V(not_a_mixer, nullptr);
	return mixer;
}

int audio_stream_ogg_vorbis_set(lua_State *L) {
	return set_returning_value<AudioStreamOGGVorbis>(L, "AudioStreamOGGVorbis");
}

int audio_sample_set(lua_State *L) {
	return set_returning_value<AudioSample>(L, "AudioSample");
}

void audio_register_collectors(lua_State *L) {
	set_collector(L, "AudioSampleID", collect_opaque<AudioSampleID>);
	set_collector(L, "Method2<Sint32*,int>", collect_opaque<Method2<Sint32 *, int> >);
}
