// Hand-written entries of the scene package.
#include "lua/bindings/scene.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_views.h"

String node_absolute_path(IRef<Node> p_node) {
	return Node::get_node_path(p_node.ptr());
}

String node_relative_path(IRef<Node> p_node, IRef<Node> p_relative_to, bool p_include_relative) {
	return Node::get_node_path(p_node.ptr(), p_relative_to.ptr(), p_include_relative);
}

int node_get_pose_matrix(lua_State *L) {
	tolua_Error err;
	check_arguments(L, lua_is_self(L, "Node", &err) && tolua_isnoobj(L, 2, &err), "get_pose_matrix", &err);
	Node *self = check_self<Node>(L, "get_pose_matrix");
	lua_push_view(L, 1, (void *)&self->get_pose_matrix(), "const Matrix4");
	return 1;
}

Variant skeleton_node_call(SkeletonNode *p_self, String p_method) {
	return p_self->call(p_method, List<Variant>());
}
