// Hand-written entries of the scene package.
#include "lua/bindings/scene.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_views.h"
#include "scene/nodes/spline_node.h"

// A nil node arrives as a null IRef and goes on as a null pointer, so the empty path for nil comes
// from Node::get_node_path itself.
String node_absolute_path(IRef<Node> p_node) {
	return Node::get_node_path(p_node.ptr());
}

String node_relative_path(IRef<Node> p_node, IRef<Node> p_relative_to, bool p_include_relative) {
	return Node::get_node_path(p_node.ptr(), p_relative_to.ptr(), p_include_relative);
}

int node_get_pose_matrix(lua_State *L) {
	tolua_Error err;
	// Index 2 must be empty, so self is the only argument. This runs before check_self, which then
	// only has to supply the pointer.
	check_arguments(L, lua_is_self(L, "Node", &err) && tolua_isnoobj(L, 2, &err), "get_pose_matrix", &err);
	Node *self = check_self<Node>(L, "get_pose_matrix");
	// The address of the node's own matrix is pushed, not a copy. The cast drops const for C++,
	// and the type name "const Matrix4" keeps it for Lua.
	lua_push_view(L, 1, (void *)&self->get_pose_matrix(), "const Matrix4");
	return 1;
}

Variant skeleton_node_call(SkeletonNode *p_self, String p_method) {
	return p_self->call(p_method, List<Variant>());
}

void particle_system_node_process_events(ParticleSystemNode *p_self, int p_event) {
	// Kept as an int until known to be one: an enum never holds another value.
	if (p_event < Node::EVENT_MATRIX_CHANGED || p_event > Node::EVENT_EXIT_SCENE)
		return;
	// The cast relies on the range test above, which accepts both of its end values.
	p_self->_process_events(Node::EventType(p_event));
}

int spline_node_get_spline(lua_State *L) {
	tolua_Error err;
	check_arguments(L, lua_is_self(L, "SplineNode", &err) && tolua_isnoobj(L, 2, &err), "get_spline", &err);
	SplineNode *self = check_self<SplineNode>(L, "get_spline");
	// Named without const, unlike the pose matrix, so Lua gets the node's spline as a mutable
	// type.
	lua_push_view(L, 1, (void *)&self->get_spline(), "Spline");
	return 1;
}

void sound_node_play_multi(SoundNode *p_self, IRef<AudioSample> p_sample, AudioServer::FxParams *p_params) {
	ERR_FAIL_COND(p_sample.is_null());
	// The params are optional: null gives a default-built FxParams, and anything else is
	// dereferenced for this call.
	p_self->play_multi(p_sample, p_params ? *p_params : AudioServer::FxParams());
}

void sound_node_play_multi_varied(SoundNode *p_self, IRef<AudioSample> p_sample, float p_variation) {
	ERR_FAIL_COND(p_sample.is_null());
	p_self->play_multi(p_sample, p_variation);
}

void sound_node_update_sample(IRef<AudioSample> p_sample, const Vector3 &p_position) {
	ERR_FAIL_COND(p_sample.is_null());
	SoundNode::update_sample(p_sample, p_position);
}
