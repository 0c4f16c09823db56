/*
 * Builds a shell around the geometry below a node and draws its edges. A call by name reaches
 * generate_visibility, which walks the subtree, brings each face into the room's space, has the
 * faces wrapped and sets the box from the result. The shell is kept between calls, so drawing only
 * reads it.
 */
#include "scene/nodes/room_node.h"

#include "render/renderer.h"
#include "types/math/geometry_tools.h"

RoomNode::RoomNode() {
	Method1<List<IAPI::MethodInfo> *> methods_method;
	methods_method.set(this, &RoomNode::_get_method_list);
	get_method_list_signal.connect(methods_method);
	Method3<const String &, const List<Variant> &, Variant &> call_method;
	call_method.set(this, &RoomNode::_call);
	call_signal.connect(call_method);
}

void RoomNode::_get_method_list(List<IAPI::MethodInfo> *p_list) {
	p_list->push_back(IAPI::MethodInfo("generate_visibility"));
}

void RoomNode::_call(const String &p_method, const List<Variant> &p_params, Variant &r_ret) {
	if (p_method == "generate_visibility")
		generate_visibility();
}

void RoomNode::gather_geometry(const Node *p_node, const Matrix4 &p_room_inverse, DVector<Face3> &r_faces) const {
	if (p_node->is_type("VisualNode")) {
		// The cast away from const is there only because the reference needs a plain pointer.
		// Should the cast fail, this node's subtree is left out and its siblings are still walked.
		IRef<VisualNode> vnode(dynamic_cast<VisualNode *>(const_cast<Node *>(p_node)));
		ERR_FAIL_COND(vnode.is_null());
		DVector<Face3> geometry = vnode->get_visible_geometry();
		// Goes from node space through world space to room space: with the room at x = 10 and the
		// node at x = 12, unrotated, a corner at 1 lands at 3.
		Matrix4 to_room = p_room_inverse * vnode->get_global_matrix();
		for (int i = 0; i < geometry.size(); i++) {
			Face3 face = geometry.get(i);
			for (Vector3 &corner : face.vertex)
				to_room.transform(corner);
			r_faces.push_back(face);
		}
	}
	// Outside the type test, so visual nodes below plain nodes are found too.
	for (int i = 0; i < p_node->get_child_count(); i++)
		gather_geometry(p_node->get_child_by_index(i).ptr(), p_room_inverse, r_faces);
}

void RoomNode::generate_visibility() {
	Matrix4 room_inverse = get_global_matrix();
	room_inverse.set_as_inverse();
	DVector<Face3> gathered;
	gather_geometry(this, room_inverse, gathered);
	// An empty result replaces the old shell as well, and draw then returns early.
	faces = Geometry::wrap_faces(gathered);
	if (faces.size() == 0)
		return; // the box stays as it was
	Rect3 box(faces.get(0).vertex[0], Vector3());
	for (int i = 0; i < faces.size(); i++) {
		for (const Vector3 &corner : faces.get(i).vertex)
			box.expand_to(corner);
	}
	set_local_AABB(box);
}

void RoomNode::draw(const SpatialRenderData &p_data) {
	if (faces.size() == 0)
		return;
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, get_global_matrix());
	renderer->render_primitive_set_material(renderer->get_default_material());
	for (int i = 0; i < faces.size(); i++) {
		const Face3 &face = faces.get(i);
		for (int k = 0; k < 3; k++) {
			// The remainder closes the triangle: k = 0, 1, 2 gives the edges 0-1, 1-2 and 2-0. An
			// edge shared by two faces is drawn twice.
			const Vector3 line[2] = { face.vertex[k], face.vertex[(k + 1) % 3] };
			renderer->render_primitive(2, line, nullptr, nullptr, nullptr, nullptr);
		}
	}
}
