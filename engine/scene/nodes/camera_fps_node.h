#ifndef CAMERA_FPS_NODE_H
#define CAMERA_FPS_NODE_H

#include "scene/nodes/camera_node.h"

// The first-person (orbit) controller: each frame it places its own camera
// child at `distance` from the node's global origin, turned by yaw and
// pitch, pulled in front of walls, moving there at most `speed` units per
// second, and looking at the origin plus lookat_adjust. The camera exists
// from init on and keeps global matrix mode, so it lags behind the node by
// what the speed allows. Invariants: min_distance <= max_distance is not
// enforced, but distance always lies in the bounds with the maximum winning.
class CameraFPSNode : public Node {
	// Made by init, not the constructor: a child links back to its parent
	// through the parent's reference record, which exists only from then on.
	IRef<CameraNode> camera;
	Vector3 lookat_adjust = Vector3(0, -1, 0);
	Vector3 up_vector = Vector3(0, 1, 0);
	float distance = 1.7f;
	float max_distance = 1.7f;
	float min_distance = 0.5f;
	float speed = 0;
	float pitch = 0;
	float min_pitch = -1.1780972f; // -3π/8
	float max_pitch = 1.1780972f;
	float yaw = 0; // wrapped into [0, 2π) by process

	void _process_callback(Uint32 p_flag, float p_step);
	void wrap_angles();
	Vector3 wanted_eye(const Vector3 &p_origin) const;
	// The wanted eye pulled in front of any wall between it and the target.
	static Vector3 clear_of_walls(const Vector3 &p_eye, const Vector3 &p_target);
	Vector3 limit_movement(const Vector3 &p_goal, const Vector3 &p_from, float p_step) const;

public:
	IOBJ_TYPE(CameraFPSNode, Node)

	void init() override;
	virtual void process(float p_step);

	void rotate(float p_pitch, float p_yaw);
	void set_distance(float p_distance);
	float get_distance() const { return distance; }
	void set_min_distance(float p_distance);
	void set_max_distance(float p_distance);
	float get_min_distance() const { return min_distance; }
	float get_max_distance() const { return max_distance; }
	void set_speed(float p_speed) { speed = p_speed; }
	float get_speed() const { return speed; }
	void set_lookat_adjust(const Vector3 &p_adjust) { lookat_adjust = p_adjust; }
	float get_pitch() const { return pitch; }
	float get_yaw() const { return yaw; }
	// Moves the camera there at once, keeping its orientation.
	void force_position(const Vector3 &p_position);
	IRef<CameraNode> get_camera() const;

	CameraFPSNode();
};

#endif
