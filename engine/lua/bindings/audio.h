#ifndef BINDINGS_AUDIO_H
#define BINDINGS_AUDIO_H

#include <lua.hpp>

#include "audio/audio_server.h"
#include "audio/audio_sample.h"
#include "audio/audio_stream_ogg_vorbis.h"
#include "types/iapi/iapi.h"

// Hand-written entries of the audio package (audio.pkg).

// call(self, method): the method with an empty parameter list, the form of
// `call` that the form with a list hands a failed test to.
Variant iapi_call_without_params(IAPI *p_self, String p_method);

// play, pause and stop of a stream: its status, through the virtual
// set_status, so that a script stream's override receives them.
void audio_stream_play(AudioStream *p_self);
void audio_stream_pause(AudioStream *p_self);
void audio_stream_stop(AudioStream *p_self);

// AudioServer.FxParams new, new_local and call syntax: a record with the
// defaults that Lua owns (the engine only ever copies a record).
int fx_params_new(lua_State *L);

// AudioServer lock(self) and unlock(self). The locks a script takes on a
// server that is not a script's own are counted per Lua state: an unlock
// without a lock the script holds is refused with a report (unlocking an
// unheld mutex is undefined), and what the script still holds when its
// state closes is released then. A script server's lock and unlock are its
// own methods and are passed through uncounted.
int audio_server_lock(lua_State *L);
int audio_server_unlock(lua_State *L);

// The override of get_mixer, with the Lua method and the instance on the
// stack: a result that is not an "AudioMixer" (nil aside) gives null, with a
// report.
AudioMixer *audio_server_override_get_mixer(lua_State *L);

// set(self, path, value) of an Ogg Vorbis stream and of a sample: sets the
// property and returns the value given, as the engine call left it.
int audio_stream_ogg_vorbis_set(lua_State *L);
int audio_sample_set(lua_State *L);

// Gives collectors to the objects the audio bindings hand to Lua under type
// names without a class of their own: "AudioSampleID" and the stream
// callback "Method2<Sint32*,int>". Run once the packages are registered.
void audio_register_collectors(lua_State *L);

#endif
