// Gameplay helpers: steering, world queries and scene walks.
#include "game3/helpers.h"

#include "game3/map_render.h"
#include "physics/physics.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/scene_node.h"
#include "scene/nodes/visual_node.h"

namespace {

// A zero vector passes through unchanged, so callers can scale or dot the result without testing
// it: a missing direction simply contributes nothing.
Vector3 normalized_or_zero(const Vector3 &p_vector) {
	return p_vector.is_zero() ? p_vector : p_vector.get_normalized();
}

// A zero axis stands for the body's own Z axis.
Vector3 axis_or_body_z(const Vector3 &p_axis, const PhysicsBody &p_body) {
	return p_axis.is_zero() ? p_body.get_transform().get_z() : p_axis;
}

} // namespace

// Both failures are reported here, so callers only test for null and return their neutral result
// without a second report.
Physics *HelpersC::get_world() {
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	ERR_FAIL_COND_V(!loop, nullptr);
	Physics *physics = loop->get_physics();
	ERR_FAIL_COND_V(!physics, nullptr);
	return physics;
}

// Each axis of the body with a strength turns toward its wanted axis of
// the look-at frame (-X, Y, -Z, so the body's Z faces the target), faster
// the further it is off; the spin then blends toward the sum.
void HelpersC::rigidbody_look_at(PhysicsBody &p_body, const Vector3 &p_target, float p_rate, float p_x_strength, float p_y_strength, float p_z_strength, float p_vertical, const Vector3 &p_up) {
	Vector3 up = p_up.is_zero() ? -get_gravity_normal() : p_up;
	Matrix4 transform = p_body.get_transform();
	Vector3 origin = transform.get_translation();
	Matrix4 look;
	if (p_vertical == 1) {
		look.set_lookat(origin, p_target, up);
	} else {
		Vector3 direction = p_target - origin;
		// Takes away the share 1 - p_vertical of the climb along up, which must be of unit length
		// for this to hold. With direction (3, 4, 0), up (0, 1, 0) and p_vertical 0.25, 4 * 0.75 =
		// 3 is removed, leaving (3, 1, 0); at 0 the direction is level.
		direction -= up * direction.dot(up) * (1 - p_vertical);
		// Only the axes of the frame are read below, so looking from the zero point along the
		// direction serves as well as from the body's place.
		look.set_lookat(Vector3(), direction, up);
	}
	const Vector3 body_axes[3] = { transform.get_x(), transform.get_y(), transform.get_z() };
	const Vector3 wanted[3] = { -look.get_x(), look.get_y(), -look.get_z() };
	const float strengths[3] = { p_x_strength, p_y_strength, p_z_strength };
	Vector3 spin;
	for (int k = 0; k < 3; k++) {
		if (strengths[k] == 0)
			continue;
		// The cross product gives the axis to turn about and 1 - c the speed. At strength 10, an
		// axis 60 degrees off has c = 0.5 and adds a spin of 5; from 90 degrees on c is held at 0,
		// so the speed stays at 10. Parallel axes have a zero cross product and add nothing.
		float c = MAX(0.0f, body_axes[k].dot(wanted[k]));
		spin += normalized_or_zero(body_axes[k].cross(wanted[k])) * strengths[k] * (1 - c);
	}
	Vector3 current = p_body.get_angular_velocity();
	// The whole spin is blended, so turning about axes without strength is damped too. A rate of 1
	// or more replaces the spin outright; the cap keeps it from overshooting.
	p_body.set_angular_velocity(current + (spin - current) * MIN(p_rate, 1.0f));
}

void HelpersC::rigidbody_look_up(PhysicsBody &p_body, float p_rate, float p_strength, const Vector3 &p_up) {
	Matrix4 transform = p_body.get_transform();
	// The target lies straight ahead on the body's own Z, which keeps the present heading, and
	// with only the Y strength set no other axis is steered.
	rigidbody_look_at(p_body, transform.get_translation() + transform.get_z(), p_rate, 0, p_strength, 0, 1, p_up);
}

// With an amount below 1 a positive spin about the axis is reduced by that
// fraction, a negative one removed entirely.
void HelpersC::rigidbody_remove_angular_velocity(PhysicsBody &p_body, const Vector3 &p_axis, float p_amount) {
	Vector3 axis = axis_or_body_z(p_axis, p_body);
	Vector3 spin = p_body.get_angular_velocity();
	float u = spin.dot(axis);
	// With an amount of 0.25, a spin of 4 about the axis loses MIN(4, 1) = 1 and keeps 3, while a
	// spin of -4 loses MIN(-4, -1) = -4 and stops.
	p_body.set_angular_velocity(spin - axis * MIN(u, u * p_amount));
}

void HelpersC::rigidbody_remove_side_velocity(PhysicsBody &p_body, float p_amount, const Vector3 &p_axis, const Vector3 &p_reference) {
	Vector3 axis = axis_or_body_z(p_axis, p_body);
	Vector3 velocity = p_body.get_linear_velocity();
	Vector3 relative = velocity - p_reference;
	// What is left after removing the part along the axis, which must be of unit length. Velocity
	// (3, 0, 5) with axis Z, no reference and amount 0.5 becomes (1.5, 0, 5): forward speed is
	// kept.
	Vector3 side = relative - axis * relative.dot(axis);
	p_body.set_linear_velocity(velocity - side * MIN(p_amount, 1.0f));
}

void HelpersC::rigidbody_remove_linear_velocity(PhysicsBody &p_body, float p_amount) {
	// The cap makes an amount above 1 stop the body instead of reversing it.
	p_body.set_linear_velocity(p_body.get_linear_velocity() * (1 - MIN(p_amount, 1.0f)));
}

void HelpersC::rigidbody_accelerate_to(PhysicsBody &p_body, const Vector3 &p_target, float p_step, float p_limit, bool p_horizontal) {
	Vector3 direction = p_target - p_body.get_transform().get_translation();
	if (p_horizontal)
		direction = vector_horizontal(direction);
	direction = normalized_or_zero(direction);
	Vector3 velocity = p_body.get_linear_velocity();
	// Cuts the step to what the speed toward the target still lacks: limit 5, speed 4 and step 3
	// give a step of 1. A body already past the limit gets a negative step, which the test below
	// drops, so it is never braked. A limit of 0 means none.
	if (p_limit != 0)
		p_step = MIN(p_step, p_limit - velocity.dot(direction));
	if (p_step > 0)
		p_body.set_linear_velocity(velocity + direction * p_step);
}

Vector3 HelpersC::get_gravity_normal() {
	Physics *world = get_world();
	if (!world)
		return Vector3();
	// Zero without gravity; vector_horizontal then returns its input unchanged and vector_height
	// returns 0.
	return normalized_or_zero(world->get_world_settings()->get_gravity());
}

Vector3 HelpersC::vector_horizontal(const Vector3 &p_vector) {
	Vector3 n = get_gravity_normal();
	return p_vector - n * p_vector.dot(n);
}

float HelpersC::vector_height(const Vector3 &p_vector) {
	// Negated so that height grows against gravity: with gravity pointing down -Y, (2, 3, 0) has
	// height 3.
	return -p_vector.dot(get_gravity_normal());
}

bool HelpersC::rigidbody_can_see_point(const PhysicsBody &p_body, const Vector3 &p_point, float p_max_distance, float p_min_forward, float p_max_vertical, float p_min_distance, int p_flags, const IRef<IAPI> &p_target) {
	Matrix4 transform = p_body.get_transform();
	Vector3 origin = transform.get_translation();
	float distance = origin.distance_to(p_point);
	if (p_max_distance != 0 && distance > p_max_distance)
		return false;
	// Comes before the angle and ray tests, so a point this near counts as seen even behind the
	// body or an obstacle.
	if (p_min_distance != 0 && distance < p_min_distance)
		return true;
	// The limits -1 and 1 accept every direction and skip this work; a point at the body's origin
	// has no direction and would divide by zero.
	if ((p_min_forward > -1 || p_max_vertical < 1) && distance != 0) {
		Vector3 direction = (p_point - origin) / distance;
		// The dot product is the cosine of the angle to the body's Z: 0.5 accepts points within 60
		// degrees of it.
		if (p_min_forward > -1 && direction.dot(transform.get_z()) < p_min_forward)
			return false;
		if (p_max_vertical < 1 && ::fabsf(direction.dot(transform.get_y())) > p_max_vertical)
			return false;
	}
	// With no flags nothing can block the view, so no world is needed.
	if (p_flags == 0)
		return true;
	Physics *world = get_world();
	if (!world)
		return false;
	Vector3 point, normal;
	// The body's owner is excluded so that the body does not block its own view.
	PhysicsBody *hit = world->intersect_segment(origin, p_point, point, normal, p_flags, p_body.get_owner());
	if (!hit)
		return true;
	// A hit still counts as sight when it is the target itself; without a target, any hit blocks.
	return !p_target.is_null() && hit->get_owner().get_shared() == p_target.get_shared();
}

bool HelpersC::rigidbody_finds_floor(const PhysicsBody &p_body, const Vector3 &p_direction, float p_down, float p_forward, int p_flags) {
	if (p_flags == 0)
		return false;
	Physics *world = get_world();
	if (!world)
		return false;
	Vector3 origin = p_body.get_transform().get_translation();
	Vector3 direction = axis_or_body_z(p_direction, p_body);
	Vector3 point, normal;
	// One slanting probe, down and forward at once: by default it ends 1.2 below and 1 ahead of
	// the origin. The direction is not normalized, so its length scales p_forward.
	return world->intersect_segment(origin, origin + get_gravity_normal() * p_down + direction * p_forward, point, normal, p_flags, p_body.get_owner()) != nullptr;
}

// Measured along gravity, 0.8 both ways.
bool HelpersC::has_floor_on_location(const Vector3 &p_point) {
	Vector3 n = get_gravity_normal();
	return intersect_segment(p_point - n * 0.8f, p_point + n * 0.8f) != nullptr;
}

PhysicsBody *HelpersC::intersect_segment(const Vector3 &p_from, const Vector3 &p_to, const IRef<IAPI> &p_excluded, int p_flags) {
	Physics *world = get_world();
	if (!world)
		return nullptr;
	Vector3 point, normal;
	return world->intersect_segment(p_from, p_to, point, normal, p_flags, p_excluded);
}

// The body itself is not found: the world's volume query skips bodies
// carrying the query volume.
bool HelpersC::rigidbody_intersect_volume(const PhysicsBody &p_body, float p_distance, const Vector3 &p_direction, int p_flags) {
	Matrix4 transform = p_body.get_transform();
	if (p_distance != 0) {
		if (p_direction.is_zero()) {
			transform.translate(0, 0, p_distance);
		} else {
			Vector3 offset = p_direction * p_distance;
			// The offset is in world space, so it is added straight to the matrix's translation
			// elements.
			transform.m[12] += offset.x;
			transform.m[13] += offset.y;
			transform.m[14] += offset.z;
		}
	}
	// The motion is zero: only the moved position is tested, not the path to it.
	return !intersect_volume_and_fetch_separation(p_body.get_volume(), transform, Vector3(), p_flags).is_zero();
}

Vector3 HelpersC::intersect_volume_and_fetch_separation(const IRef<Volume> &p_volume, const Matrix4 &p_transform, const Vector3 &p_motion, int p_flags) {
	ERR_FAIL_COND_V(p_volume.is_null(), Vector3());
	Physics *world = get_world();
	if (!world)
		return Vector3();
	BroadPhase::ContactData contacts[MAX_SEPARATION_CONTACTS];
	int count = 0;
	world->intersect_volume_and_fetch_contacts(p_volume, p_transform, p_motion, contacts, &count, MAX_SEPARATION_CONTACTS, p_flags);
	Vector3 sum;
	// Bounded by the array's size as well as the count, so reading never runs past the contacts'
	// storage.
	for (int i = 0; i < count && i < MAX_SEPARATION_CONTACTS; i++)
		sum += contacts[i].dir;
	return sum;
}

// The scene tree's root itself is not tested.
IRef<Zennavold::Map> HelpersC::get_map() {
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	ERR_FAIL_COND_V(!loop, IRef<Zennavold::Map>());
	IRef<Node> found = get_child_type(loop->get_scene_tree(), "MapRender", true);
	// The cast rests on the type name searched for; a null result stays null through it.
	Zennavold::MapRender *renderer = static_cast<Zennavold::MapRender *>(found.ptr());
	return renderer ? renderer->get_map() : IRef<Zennavold::Map>();
}

// Direct children first, then each child's subtree in index order.
IRef<Node> HelpersC::get_child_type(const IRef<Node> &p_node, const String &p_type, bool p_recursive) {
	if (p_node.is_null())
		return IRef<Node>();
	int count = p_node->get_child_count();
	for (int i = 0; i < count; i++) {
		IRef<Node> child = p_node->get_child_by_index(i);
		if (!child.is_null() && child->is_type(p_type))
			return child;
	}
	if (!p_recursive)
		return IRef<Node>();
	for (int i = 0; i < count; i++) {
		// Each subtree is finished before the next begins, so a deep match under an earlier child
		// wins over a shallower one under a later child.
		IRef<Node> found = get_child_type(p_node->get_child_by_index(i), p_type, true);
		if (!found.is_null())
			return found;
	}
	return IRef<Node>();
}

// Depth first, each node before its children: every visible VisualNode
// draws at once, with no planes and the identity camera.
void HelpersC::render_node(const IRef<Node> &p_node) {
	if (p_node.is_null())
		return;
	if (p_node->is_type("VisualNode")) {
		VisualNode *visual = static_cast<VisualNode *>(p_node.ptr());
		// Visibility decides only this node's own drawing; the children of a hidden node are still
		// walked.
		if (visual->is_visible())
			visual->draw(SpatialRenderData());
	}
	for (int i = 0; i < p_node->get_child_count(); i++)
		render_node(p_node->get_child_by_index(i));
}

// The process signal's slots may change the tree: each child is held
// while its subtree runs, and the count is read anew.
void HelpersC::process_node(const IRef<Node> &p_node, float p_step, int p_flags) {
	if (p_node.is_null())
		return;
	// The slots run before the children are counted, so children they add to this node are
	// processed in the same walk.
	p_node->process_signal.call(Uint32(p_flags), p_step);
	for (int i = 0; i < p_node->get_child_count(); i++)
		process_node(p_node->get_child_by_index(i), p_step, p_flags);
}
