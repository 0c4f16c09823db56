#ifndef CAMERA_NODE_H
#define CAMERA_NODE_H

#include "scene/nodes/node.h"

// The node from whose point of view the scene is drawn: its global matrix
// is the camera transform (camera to world, looking along local -Z with +Y
// up) and it adds a projection matrix. The scene main loop draws through
// its current camera, which it holds weakly.
class CameraNode : public Node {
	Matrix4 projection;

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void _call(const String &p_method, const List<Variant> &p_params, Variant &r_result);
	void _get_method_list(List<IAPI::MethodInfo> *p_list);

public:
	IOBJ_TYPE(CameraNode, Node)

	Matrix4 get_projection_matrix() const { return projection; }
	void set_projection_matrix(const Matrix4 &p_matrix) { projection = p_matrix; }
	// Makes this camera the scene main loop's current one.
	void set_as_current();
	// Hands the projection and camera matrices to the renderer and has its
	// spatial indexer draw what is in view. The caller begins, clears and
	// ends the frame.
	void render();

	// 60 degrees vertical field of view, aspect 4/3, near 0.1, far 100.
	CameraNode();
};

#endif
