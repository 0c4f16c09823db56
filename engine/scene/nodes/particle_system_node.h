#ifndef PARTICLE_SYSTEM_NODE_H
#define PARTICLE_SYSTEM_NODE_H

#include "render/texture.h"
#include "scene/nodes/visual_node.h"
#include "types/math/color.h"
#include "types/vector.h"

// A visual node that emits, simulates and draws camera-facing particles.
// Up to MAX_DESCRIPTORS descriptors hold the look of the effect (stored as
// "systems/<n>/<field>" properties); up to MAX_SYSTEMS running emitters
// (systems) each emit particles of one descriptor from their own offset.
// Invariants: the live particles are exactly the first particle_count
// entries of particles (death moves the last live one into the gap, so a
// step allocates nothing); no free slot lies below free_system_hint;
// active_system_count counts the active slots. Particle positions and
// velocities are in world space.
class ParticleSystemNode : public VisualNode {
public:
	enum {
		MAX_SYSTEMS = 16,
		MAX_DESCRIPTORS = 16,
		DEFAULT_MAX_PARTICLES = 1024,
		// Stored data may ask for any length; above this (or the setting
		// "scene/particles_cap") the array is clamped.
		DEFAULT_PARTICLES_CAP = 65536
	};

	struct Descriptor {
		float life = 0.0f; // emission time of the systems started for it; 0 emits without end
		float spread = 0.0f; // radians about each of two axes
		float energy_min = 1.3f, energy_max = 1.4f; // both 0: particles live until removed
		float speed_min = 3.0f, speed_max = 3.5f;
		float gravity_min = 0.0f, gravity_max = 0.0f;
		float radial_acc_min = -0.5f, radial_acc_max = -0.5f;
		float tang_acc_max = 0.0f, tang_acc_min = 0.0f;
		float size_start = 0.25f, size_end = 0.14f, size_var = 0.0f;
		float spin_start = 0.0f, spin_end = 0.0f, spin_var = 0.0f;
		Color color_start = Color(255, 255, 255, 255);
		Color color_end = Color(255, 255, 255, 255);
		float color_var = 0.0f; // bend of the colour curve; 0 is linear
		IRef<Texture> texture;
		int emit_when_dead = -1; // descriptor started where a particle dies; -1 none
		float emission_rate = 10.0f; // particles per second
	};

	struct System {
		bool active = false;
		int live_particles = 0;
		int descriptor = -1;
		Vector3 offset; // from the node's global position
		float emit_accumulator = 0.0f; // fraction of a particle carried over
		float life = -1.0f; // seconds of emission left; 0 endless; -1 stopped
	};

	struct Particle {
		int system = 0;
		int descriptor = 0;
		Vector3 position;
		Vector3 velocity; // units per second
		float energy = 0.0f; // seconds of life left
		float age = 0.0f;
		float gravity = 0.0f;
		float radial_acc = 0.0f;
		float tang_acc = 0.0f;
		float size = 0.0f;
		float size_rate = 0.0f;
		float spin = 0.0f;
		float spin_rate = 0.0f;
	};

private:
	Vector<Particle> particles; // its length is "max_particles"
	int particle_count = 0;
	System systems[MAX_SYSTEMS];
	int active_system_count = 0;
	int free_system_hint = 0;
	Vector<Descriptor> descriptors; // at most MAX_DESCRIPTORS
	Matrix4 emitter_matrix; // the global matrix when the node last moved
	// The half size of the box last pushed, in node space, each a power of
	// two; all zero while the box is the default one.
	Vector3 half_extents;

	// The descriptor index of a "systems/<n>/<field>" path, or -1 (with a
	// report when the index names no descriptor); r_field gets the field.
	int parse_descriptor_path(const String &p_path, String &r_field) const;
	void set_descriptor_field(int p_index, const String &p_field, const Variant &p_value);
	void get_descriptor_field(const Descriptor &p_descriptor, const String &p_field, Variant &r_value) const;

	void deactivate_system(int p_slot);
	void emit(int p_slot, float p_time);
	void emit_particle(int p_slot, const Descriptor &p_descriptor);
	// Ages, kills or moves the particle at p_index; false when it died (the
	// index then holds the particle moved into its place).
	bool simulate_particle(int p_index, float p_time);
	void kill_particle(int p_index, const Descriptor &p_descriptor);
	void move_particle(Particle &p_particle, float p_time) const;
	void remove_particles_from(int p_first_missing_descriptor);
	void update_bounds();
	Vector3 particle_reach() const;
	// The exponent of a descriptor's colour curve, worked out once a draw.
	static float color_curve(const Descriptor &p_descriptor);
	static Color particle_color(const Particle &p_particle, const Descriptor &p_descriptor, float p_curve);

public:
	IOBJ_TYPE(ParticleSystemNode, VisualNode)

	// The handlers the constructor connects to the IAPI layer's, event and
	// process signals; scripts call them directly too.
	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list); // reports a null list
	void _get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint);
	void _process_events(Node::EventType p_event);
	void _process_adapter(Uint32 p_callback, float p_time);

	// One simulation step of p_time seconds.
	void process(float p_time);
	void draw(const SpatialRenderData &p_data) override;

	int get_descriptors_number() const { return descriptors.size(); }
	void set_descriptors_number(int p_count);
	int get_max_particles() const { return particles.size(); }
	void set_max_particles(int p_max);
	int get_particle_count() const { return particle_count; }
	const Particle &get_particle(int p_index) const { return particles.get(p_index); }
	const System &get_system(int p_slot) const;
	int get_active_system_count() const { return active_system_count; }

	void reset_life(int p_descriptor);
	bool is_alive(int p_descriptor, bool p_any_particle = true) const;
	// A slot outside 0 to MAX_SYSTEMS - 1 is reported.
	void remove_system(int p_slot, bool p_forget_particles = false);
	void add_system(const Vector3 &p_offset, int p_descriptor, float p_life);
	Rect3 get_static_volume() const { return Rect3(); }

	ParticleSystemNode();
};

#endif
