/*
 * Keeps a child camera on an orbit around the node, set by yaw, pitch and distance. Each step
 * bounds the angles, derives the wanted eye, pulls it in front of obstacles and limits how far the
 * camera travels towards it. The camera's own global matrix carries its position between steps, so
 * init must have created it first.
 */
#include "scene/nodes/camera_fps_node.h"

#include "scene/nodes/camera_view.h"
#include "types/math/math_funcs.h"

#include <cmath>

namespace {

const float WALL_MARGIN = 0.2f; // how far in front of a wall the eye stops
const float WALL_TOUCH = 0.1f; // a wall this close to the target leaves no room
const float MIN_TARGET_DISTANCE = 1.0f; // the eye never ends closer after a wall

} // namespace

CameraFPSNode::CameraFPSNode() {
	set_distance(1.7f);
	set_process_flags(MODE_FLAG_GAME | CALLBACK_FLAG_NORMAL);
	Method2<Uint32, float> process_method;
	process_method.set(this, &CameraFPSNode::_process_callback);
	process_signal.connect(process_method);
}

// Deliberately not the layer's init: the camera is all this node sets up.
void CameraFPSNode::init() {
	if (!camera.is_null())
		return;
	camera = IRef<CameraNode>(memnew(CameraNode));
	if (camera.is_null())
		return; // the pool reported
	add_child(camera);
	// Read before the mode switch and written back after it, so the camera keeps its world place.
	Matrix4 global = camera->get_global_matrix();
	camera->set_matrix_mode(MATRIX_MODE_GLOBAL);
	camera->set_global_matrix(global);
}

void CameraFPSNode::_process_callback(Uint32 p_flag, float p_step) {
	process(p_step);
}

void CameraFPSNode::process(float p_step) {
	ERR_FAIL_COND(camera.is_null());
	wrap_angles();
	Vector3 origin = get_global_matrix().get_translation();
	Vector3 target = origin + lookat_adjust;
	Vector3 current = camera->get_global_matrix().get_translation();
	Vector3 goal = clear_of_walls(wanted_eye(origin), target);
	Matrix4 view;
	if (CameraView::look_at(limit_movement(goal, current, p_step), target, up_vector, view))
		camera->set_global_matrix(view);
}

// fmodf keeps the sign, so a yaw of -0.5 becomes about 5.78; pitch is clamped instead.
void CameraFPSNode::wrap_angles() {
	yaw = fmodf(yaw, 2 * Math_PI);
	if (yaw < 0)
		yaw += 2 * Math_PI;
	if (pitch < min_pitch)
		pitch = min_pitch;
	if (pitch > max_pitch)
		pitch = max_pitch;
}

Vector3 CameraFPSNode::wanted_eye(const Vector3 &p_origin) const {
	Matrix4 orbit;
	orbit.rotate_y(yaw);
	orbit.rotate_x(pitch);
	orbit.set_translation(p_origin);
	orbit.translate(0, 0, distance);
	return orbit.get_translation();
}

// A hit 3 from the target puts the eye at 2.8; a hit at 1.1 gives 0.9, which is raised to 1. An
// unobstructed eye is returned unchanged, however close.
Vector3 CameraFPSNode::clear_of_walls(const Vector3 &p_eye, const Vector3 &p_target) {
	Vector3 hit;
	if (!CameraView::find_obstacle(p_target, p_eye, hit))
		return p_eye;
	Vector3 goal = hit;
	if (p_target.distance_to(hit) > WALL_TOUCH)
		goal = hit + (p_target - hit).get_normalized() * WALL_MARGIN;
	if (goal.distance_to(p_target) < MIN_TARGET_DISTANCE)
		goal = p_target + (p_eye - p_target).get_normalized();
	return goal;
}

Vector3 CameraFPSNode::limit_movement(const Vector3 &p_goal, const Vector3 &p_from, float p_step) const {
	if (p_goal == p_from)
		return p_goal;
	Vector3 move = p_goal - p_from;
	// At speed 5 and a step of 0.02 the camera moves at most 0.1; a nearer goal is taken exactly,
	// without overshoot.
	if (move.length() <= fabsf(speed * p_step))
		return p_goal;
	return p_from + move.get_normalized() * (speed * p_step);
}

void CameraFPSNode::rotate(float p_pitch, float p_yaw) {
	pitch += p_pitch;
	yaw += p_yaw;
}

// The maximum is applied last, so it wins if the limits cross.
void CameraFPSNode::set_distance(float p_distance) {
	distance = p_distance;
	if (distance < min_distance)
		distance = min_distance;
	if (distance > max_distance)
		distance = max_distance;
}

void CameraFPSNode::set_min_distance(float p_distance) {
	// The negated test also refuses NaN.
	if (!(p_distance > 0))
		return;
	min_distance = p_distance;
	if (distance < p_distance)
		set_distance(p_distance);
}

void CameraFPSNode::set_max_distance(float p_distance) {
	if (!(p_distance > 0))
		return;
	max_distance = p_distance;
	if (distance > p_distance)
		set_distance(p_distance);
}

// Keeps the rotation; the next step moves on from here towards the wanted eye at the limited
// speed.
void CameraFPSNode::force_position(const Vector3 &p_position) {
	ERR_FAIL_COND(camera.is_null());
	Matrix4 global = camera->get_global_matrix();
	global.set_translation(p_position);
	camera->set_global_matrix(global);
}

IRef<CameraNode> CameraFPSNode::get_camera() const {
	ERR_FAIL_COND_V(camera.is_null(), IRef<CameraNode>());
	return camera;
}
