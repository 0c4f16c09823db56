#ifndef HELPERS_H
#define HELPERS_H

// Gameplay helpers the game's scripts call for work too slow or fiddly in
// script.

#include "game3/map.h"
#include "gui/base/gui_types.h"
#include "physics/physics_body.h"
#include "types/image/image.h"

class Physics;
class Node;
namespace GUI {
class Painter;
}

// Static functions only: steering rigid bodies, sight and floor probes
// against the scene main loop's physics world, gravity-relative vectors, a
// collector of the nodes nearest a point, the flight of ambient birds, scene
// walks and colour mixing. A helper that needs the scene main loop or its
// world and finds none reports and answers its neutral result (false, the
// zero vector, null). Process-wide state, shared by every script: the
// neighbour table (weak references only), the crow parameters and the
// texture mixer.
class HelpersC {
public:
	enum {
		MAX_NEIGHBOURS = 64,
		DEFAULT_NEIGHBOUR_SIZE = 12,
		MAX_SEPARATION_CONTACTS = 32,
		MAX_CROW_TRIES = 20
	};

	// Steering.
	static void rigidbody_look_at(PhysicsBody &p_body, const Vector3 &p_target, float p_rate = 1.0, float p_x_strength = 10.0, float p_y_strength = 10.0, float p_z_strength = 10.0, float p_vertical = 1.0, const Vector3 &p_up = Vector3());
	static void rigidbody_look_up(PhysicsBody &p_body, float p_rate = 1.0, float p_strength = 10.0, const Vector3 &p_up = Vector3());
	static void rigidbody_remove_angular_velocity(PhysicsBody &p_body, const Vector3 &p_axis, float p_amount = 1.0);
	static void rigidbody_remove_side_velocity(PhysicsBody &p_body, float p_amount = 1.0, const Vector3 &p_axis = Vector3(), const Vector3 &p_reference = Vector3());
	static void rigidbody_remove_linear_velocity(PhysicsBody &p_body, float p_amount = 1.0);
	// The step is a velocity change per call, not scaled by time.
	static void rigidbody_accelerate_to(PhysicsBody &p_body, const Vector3 &p_target, float p_step, float p_limit, bool p_horizontal);

	// Gravity-relative vectors; "up" is the negated gravity normal.
	static Vector3 get_gravity_normal();
	static Vector3 vector_horizontal(const Vector3 &p_vector);
	static float vector_height(const Vector3 &p_vector);

	// Queries of the physics world.
	static bool rigidbody_can_see_point(const PhysicsBody &p_body, const Vector3 &p_point, float p_max_distance = 0, float p_min_forward = -1.0, float p_max_vertical = 1.0, float p_min_distance = 0, int p_flags = PhysicsBody::FLAGS_COLLIDEABLE, const IRef<IAPI> &p_target = IRef<IAPI>());
	static bool rigidbody_finds_floor(const PhysicsBody &p_body, const Vector3 &p_direction = Vector3(), float p_down = 1.2, float p_forward = 1.0, int p_flags = PhysicsBody::FLAG_STATIC);
	static bool has_floor_on_location(const Vector3 &p_point);
	static PhysicsBody *intersect_segment(const Vector3 &p_from, const Vector3 &p_to, const IRef<IAPI> &p_excluded = IRef<IAPI>(), int p_flags = PhysicsBody::FLAGS_COLLIDEABLE);
	static bool rigidbody_intersect_volume(const PhysicsBody &p_body, float p_distance, const Vector3 &p_direction = Vector3(), int p_flags = PhysicsBody::FLAGS_COLLIDEABLE);
	// The sum of the contacts' directions, each from the found body's
	// surface toward the volume.
	static Vector3 intersect_volume_and_fetch_separation(const IRef<Volume> &p_volume, const Matrix4 &p_transform, const Vector3 &p_motion = Vector3(), int p_flags = PhysicsBody::FLAGS_COLLIDEABLE);

	// Scene walks.
	static IRef<Zennavold::Map> get_map();
	static IRef<Node> get_child_type(const IRef<Node> &p_node, const String &p_type, bool p_recursive);
	static void render_node(const IRef<Node> &p_node);
	static void process_node(const IRef<Node> &p_node, float p_step = 0, int p_flags = 56);

	// Neighbour collector: up to "size" nearest live nodes to a point.
	static void reset_neighbours();
	// Held within 0..MAX_NEIGHBOURS, the table's size.
	static void set_neighbour_size(int p_size);
	static int get_neighbour_size();
	static void set_neighbour_collector_position(const Vector3 &p_position);
	static bool collect_neighbour(const IRef<Node> &p_node);
	static bool is_neighbour(const IRef<Node> &p_node);
	static float get_neighbour_squared_distance(const IRef<Node> &p_node);

	// Crow flight: an ambient bird circling a centre.
	static void crow_set_vars(float p_radius, float p_sign, float p_radius_frequency, float p_radius_amplitude, float p_height, float p_height_frequency, float p_height_amplitude, float p_height_phase, float p_probe);
	static Vector3 crow_circular_movement(float p_time);
	static float crow_advance_time(float p_time, const Vector3 &p_centre, const PhysicsBody &p_body, Vector3 &r_target, Vector3 &r_direction);

	// Colour mixing; channel arithmetic on 8-bit integers, divisions
	// truncate.
	// A size below 1 or past Image's limits is refused with a report and
	// begins nothing; add and end report when no mix was begun.
	static void mix_textures_begin(int p_width, int p_height, const Color &p_color = Color(0, 0, 0, 255));
	static void mix_textures_add(const IRef<Texture> &p_texture);
	// Ends the mix. Null, with a report, without a renderer.
	static IRef<Texture> mix_textures_end();
	static void mix_bitmap_color(GUI::Painter *p_painter, int p_bitmap, const GUI::Color &p_color);
	static void mix_bitmap_color(GUI::Painter *p_painter, int p_bitmap, const Color &p_color);
	static Image mix_image_color(const Image &p_image, const Color &p_color);

	static bool is_debug() { return false; }
	static void encrypt_db() {}

private:
	static Physics *get_world();
};

#endif
