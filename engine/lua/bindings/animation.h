#ifndef BINDINGS_ANIMATION_H
#define BINDINGS_ANIMATION_H

#include <lua.hpp>

#include "animation/animation.h"
#include "types/iapi/iapi.h"

// Hand-written entries of the animation package (animation.pkg).

// set(self, path, value) of Animation and AnimationSet (through the virtual
// table) and Animation__set and AnimationSet__set of their wrappers (the
// class's own set): the value is pushed back after the call.
int animation_set_property(lua_State *L);
int animation_base_set_property(lua_State *L);
int animation_set_set_property(lua_State *L);
int animation_set_base_set_property(lua_State *L);

// Animation.TrackState and Animation.ValueTrackState new, new_local and call
// syntax: a record owned by Lua whichever way it was made. A new
// ValueTrackState has has_frames false and its three integers 0.
int track_state_new(lua_State *L);
int value_track_state_new(lua_State *L);

// The Lua override of get_property_hint, called with the instance's method
// and the instance on the stack: a result that is not a hint gives the
// empty hint, with a report.
IAPI::PropertyHint lua_override_property_hint(lua_State *L, String p_path);

#endif
