#ifndef ROOM_NODE_H
#define ROOM_NODE_H

#include "scene/nodes/visual_node.h"

// A room of a level. On "generate_visibility" it gathers the visible
// geometry of every node below it (hidden ones too), wraps it in a closed
// blocky shell on a voxel grid and keeps that shell, in its own space, as
// its faces and box; it draws the shell as a wireframe. The shell follows
// the room when the room moves but not the nodes below it: it changes
// only at the next generation. It is not stored.
class RoomNode : public VisualNode {
	DVector<Face3> faces; // the last generated shell, in the room's space

	void _get_method_list(List<IAPI::MethodInfo> *p_list);
	void _call(const String &p_method, const List<Variant> &p_params, Variant &r_ret);
	// Appends the visible geometry of p_node and its subtree, in the room's space.
	void gather_geometry(const Node *p_node, const Matrix4 &p_room_inverse, DVector<Face3> &r_faces) const;

public:
	IOBJ_TYPE(RoomNode, VisualNode)

	void generate_visibility();
	const DVector<Face3> &get_faces() const { return faces; }
	void draw(const SpatialRenderData &p_data) override;

	RoomNode();
};

#endif
