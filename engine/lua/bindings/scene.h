#ifndef BINDINGS_SCENE_H
#define BINDINGS_SCENE_H

#include <lua.hpp>

#include "scene/main/scene_main_loop.h"
#include "scene/nodes/node.h"
#include "scene/nodes/particle_system_node.h"
#include "scene/nodes/sound_node.h"
#include "scene/nodes/skeleton_node.h"

// Hand-written entries and outside helpers of the scene package (scene.pkg).

// Node.get_node_path(node): the absolute path of the node ("" for nil).
String node_absolute_path(IRef<Node> p_node);
// Node.get_node_path(node, relative_to, include_relative): the path of the
// node up to relative_to, which is named too when include_relative is set.
String node_relative_path(IRef<Node> p_node, IRef<Node> p_relative_to, bool p_include_relative);

// Node get_pose_matrix(self): the node's own pose matrix, pushed as a view
// into the node, so it shows later changes and is detached with the node.
int node_get_pose_matrix(lua_State *L);

// SkeletonNode call(self, method): the IAPI call with no arguments.
Variant skeleton_node_call(SkeletonNode *p_self, String p_method);

// ParticleSystemNode _process_events(self, event): the node's event handler,
// reached only with a code that names an event (it acts on none but
// EVENT_MATRIX_CHANGED, so other codes change nothing either way).
void particle_system_node_process_events(ParticleSystemNode *p_self, int p_event);

// SplineNode get_spline(self): the node's own spline, pushed as a view into
// the node, so it shows later changes and is detached with the node.
int spline_node_get_spline(lua_State *L);

// SoundNode play_multi(self, sample, params) and play_multi(self, sample,
// variation), and the static update_sample(sample, position): a null sample
// (nil, or an object that is not an AudioSample) is reported and nothing
// starts or changes. Nil params are the audio server's defaults.
void sound_node_play_multi(SoundNode *p_self, IRef<AudioSample> p_sample, AudioServer::FxParams *p_params);
void sound_node_play_multi_varied(SoundNode *p_self, IRef<AudioSample> p_sample, float p_variation);
void sound_node_update_sample(IRef<AudioSample> p_sample, const Vector3 &p_position);

// One scene main loop at a time: a loop constructed while another is the
// singleton is left unfinished by its constructor, so the bindings' `new`
// destroys it again and answers nil (the constructor has reported why).
inline bool lua_construction_refused(const SceneMainLoop *p_loop) {
	return SceneMainLoop::get_singleton() != p_loop;
}

#endif
