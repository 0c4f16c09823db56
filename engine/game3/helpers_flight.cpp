// Gameplay helpers with process-wide state: the neighbour collector and
// the crow flight.
#include "game3/helpers.h"

#include "scene/nodes/node.h"

namespace {

// One slot of the neighbour table: a weak reference, so the table never
// keeps a node alive, and its squared distance when collected.
struct NeighbourSlot {
	WeakRef<Node> node;
	float squared_distance = 0;

	bool holds_live_node_in_tree() const {
		Node *n = node.ptr();
		return n && n->is_inside_scene_tree();
	}
};

// Invariant: 0 <= size <= MAX_NEIGHBOURS.
struct NeighbourTable {
	NeighbourSlot slots[HelpersC::MAX_NEIGHBOURS];
	int size = HelpersC::DEFAULT_NEIGHBOUR_SIZE;
	Vector3 position;
};

NeighbourTable neighbours;

// The nine parameters of the crow path, in crow_set_vars' order.
struct CrowPath {
	float radius = 0;
	float sign = 0;
	float radius_frequency = 0;
	float radius_amplitude = 0;
	float height = 0;
	float height_frequency = 0;
	float height_amplitude = 0;
	float height_phase = 0;
	float probe = 0;
};

CrowPath crow;

const float FAR_AWAY = 9999999;
const float CROW_TIME_STEP = 0.06f;

} // namespace

void HelpersC::reset_neighbours() {
	for (NeighbourSlot &slot : neighbours.slots)
		slot = NeighbourSlot();
}

void HelpersC::set_neighbour_size(int p_size) {
	neighbours.size = CLAMP(p_size, 0, int(MAX_NEIGHBOURS));
}

int HelpersC::get_neighbour_size() {
	return neighbours.size;
}

void HelpersC::set_neighbour_collector_position(const Vector3 &p_position) {
	neighbours.position = p_position;
}

float HelpersC::get_neighbour_squared_distance(const IRef<Node> &p_node) {
	if (p_node.is_null())
		return FAR_AWAY;
	return p_node->get_global_matrix().get_translation().squared_distance_to(neighbours.position);
}

// A slot that is empty, dead or out of the tree is taken first (the last
// such); otherwise the farthest live one (the first of equals), and only by
// a nearer node.
bool HelpersC::collect_neighbour(const IRef<Node> &p_node) {
	if (p_node.is_null() || !p_node->is_inside_scene_tree())
		return false;
	float distance = get_neighbour_squared_distance(p_node);
	int chosen = 0;
	bool free_found = false;
	for (int i = 0; i < neighbours.size; i++) {
		NeighbourSlot &slot = neighbours.slots[i];
		if (slot.node.ptr() == p_node.ptr()) {
			slot.squared_distance = distance;
			return true;
		}
		if (!slot.holds_live_node_in_tree()) {
			chosen = i;
			free_found = true;
		} else if (!free_found && (i == 0 || slot.squared_distance > neighbours.slots[chosen].squared_distance)) {
			chosen = i;
		}
	}
	NeighbourSlot &slot = neighbours.slots[chosen];
	if (slot.holds_live_node_in_tree() && slot.squared_distance <= distance)
		return false;
	slot.node = WeakRef<Node>(p_node);
	slot.squared_distance = distance;
	return true;
}

bool HelpersC::is_neighbour(const IRef<Node> &p_node) {
	if (p_node.is_null())
		return false;
	for (int i = 0; i < neighbours.size; i++) {
		if (neighbours.slots[i].node.ptr() == p_node.ptr())
			return true;
	}
	return false;
}

void HelpersC::crow_set_vars(float p_radius, float p_sign, float p_radius_frequency, float p_radius_amplitude, float p_height, float p_height_frequency, float p_height_amplitude, float p_height_phase, float p_probe) {
	crow.radius = p_radius;
	crow.sign = p_sign;
	crow.radius_frequency = p_radius_frequency;
	crow.radius_amplitude = p_radius_amplitude;
	crow.height = p_height;
	crow.height_frequency = p_height_frequency;
	crow.height_amplitude = p_height_amplitude;
	crow.height_phase = p_height_phase;
	crow.probe = p_probe;
}

// The offset from the circle's centre at time p_time: the radius breathes,
// the point turns about up by the time itself, the height waves.
Vector3 HelpersC::crow_circular_movement(float p_time) {
	Vector3 up = -get_gravity_normal();
	if (up.is_zero())
		return Vector3(); // no world, or no gravity to circle about
	Vector3 offset(crow.radius + crow.radius_amplitude * ::sinf(crow.radius_frequency * p_time), 0, 0);
	offset.rotate(up, p_time);
	offset.y = crow.height + crow.height_amplitude * ::sinf(crow.height_frequency * p_time) + 0.1f * ::sinf(2 * Math_PI * crow.height_phase);
	return offset;
}

// Moves along the path, in the direction of the sign, until a target more
// than 1 away is in sight and the body could fly toward it.
float HelpersC::crow_advance_time(float p_time, const Vector3 &p_centre, const PhysicsBody &p_body, Vector3 &r_target, Vector3 &r_direction) {
	Vector3 origin = p_body.get_transform().get_translation();
	r_target = p_centre + crow_circular_movement(p_time);
	for (int i = 0; i < MAX_CROW_TRIES; i++) {
		Vector3 to_target = r_target - origin;
		r_direction = to_target.get_normalized();
		if (to_target.length() > 1 && rigidbody_can_see_point(p_body, r_target, 0, -1, 1, 0, PhysicsBody::FLAGS_COLLIDEABLE) && !rigidbody_intersect_volume(p_body, crow.probe, r_direction, PhysicsBody::FLAGS_COLLIDEABLE))
			break;
		p_time += crow.sign >= 0 ? CROW_TIME_STEP : -CROW_TIME_STEP;
		r_target = p_centre + crow_circular_movement(p_time);
	}
	return p_time;
}
