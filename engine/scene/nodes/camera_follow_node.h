#ifndef CAMERA_FOLLOW_NODE_H
#define CAMERA_FOLLOW_NODE_H

#include "scene/nodes/camera_node.h"

// The follow (chase) controller: each frame its camera child, named
// "follower", stays between min_distance and max_distance from the node
// horizontally, lets its height above the node decay at vadjust_speed per
// second, looks at the node's origin plus lookat_adjust and stops in front
// of walls. camera_position is the unobstructed wanted place and survives
// between frames; the follower exists from init (the first reference) to
// the controller's end.
class CameraFollowNode : public Node {
	IRef<CameraNode> follower;
	Vector3 camera_position = Vector3(0, 0, 0.01f);
	float min_distance = 4.0f;
	float max_distance = 7.0f;
	float vadjust_speed = 1.0f;
	Vector3 up_vector = Vector3(0, 1, 0); // the vertical; not normalized
	Vector3 lookat_adjust;

	void _process_callback(Uint32 p_flag, float p_step);
	Vector3 clamp_horizontal(const Vector3 &p_horizontal) const;

public:
	IOBJ_TYPE(CameraFollowNode, Node)

	void init() override;
	virtual void process(float p_step);
	// Turns the wanted place about the node's vertical by p_angle.
	void rotate(float p_angle);

	void set_min_distance(float p_distance) { min_distance = p_distance; }
	float get_min_distance() const { return min_distance; }
	void set_max_distance(float p_distance) { max_distance = p_distance; }
	float get_max_distance() const { return max_distance; }
	void set_vadjust_speed(float p_speed) { vadjust_speed = p_speed; }
	float get_vadjust_speed() const { return vadjust_speed; }
	void set_up_vector(const Vector3 &p_up) { up_vector = p_up; }
	Vector3 get_up_vector() const { return up_vector; }
	void set_lookat_adjust(const Vector3 &p_adjust) { lookat_adjust = p_adjust; }
	Vector3 get_lookat_adjust() const { return lookat_adjust; }
	Vector3 get_camera_position() const { return camera_position; }
	IRef<CameraNode> get_camera() const { return follower; }

	CameraFollowNode();
};

#endif
