#include "scene/nodes/camera_follow_node.h"

#include "scene/nodes/camera_view.h"

CameraFollowNode::CameraFollowNode() {
	set_process_flags(MODE_FLAG_GAME | CALLBACK_FLAG_NORMAL);
	Method2<Uint32, float> process_method;
	process_method.set(this, &CameraFollowNode::_process_callback);
	process_signal.connect(process_method);
}

// The follower is attached here rather than in the constructor: a child
// links back to its parent through the parent's reference record, which
// exists only from the first reference on.
void CameraFollowNode::init() {
	Node::init();
	if (!follower.is_null())
		return;
	follower = IRef<CameraNode>(memnew(CameraNode));
	if (follower.is_null())
		return; // the pool reported
	follower->set_name("follower");
	add_child(follower);
}

void CameraFollowNode::_process_callback(Uint32 p_flag, float p_step) {
	process(p_step);
}

void CameraFollowNode::process(float p_step) {
	ERR_FAIL_COND(follower.is_null());
	Vector3 origin = get_global_matrix().get_translation();
	Vector3 offset = camera_position - origin;
	float height = offset.dot(up_vector);
	Vector3 horizontal = clamp_horizontal(offset - up_vector * height);
	height -= height * vadjust_speed * p_step;
	camera_position = origin + up_vector * height + horizontal;
	Vector3 target = origin + lookat_adjust;
	Vector3 eye = camera_position;
	CameraView::find_obstacle(target, camera_position, eye);
	Matrix4 view;
	if (CameraView::look_at(eye, target, up_vector, view))
		follower->set_global_matrix(view);
}

// A zero horizontal part stays zero: the camera keeps to the vertical.
Vector3 CameraFollowNode::clamp_horizontal(const Vector3 &p_horizontal) const {
	float length = p_horizontal.length();
	if (length > max_distance)
		return p_horizontal.get_normalized() * max_distance;
	if (length < min_distance)
		return p_horizontal.get_normalized() * min_distance;
	return p_horizontal;
}

void CameraFollowNode::rotate(float p_angle) {
	Matrix4 turn;
	turn.load_rotate(up_vector, p_angle);
	Vector3 origin = get_global_matrix().get_translation();
	Vector3 offset = camera_position - origin;
	camera_position = origin + turn.transform(offset);
}
