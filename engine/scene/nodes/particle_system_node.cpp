/*
 * Runs a particle cloud fed by a fixed table of system slots, each naming the descriptor that
 * shapes its particles. process lets the active slots emit, then ages, moves or kills the
 * particles and refits the node's box; draw turns those left into quads facing the camera. Live
 * particles fill the first particle_count entries of particles, in no lasting order, because a
 * death moves the last one into the gap. Positions are in world space, so particles in flight stay
 * put when the node moves, while new ones start from emitter_matrix, refreshed by matrix events.
 */
#include "scene/nodes/particle_system_node.h"

#include "render/renderer.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/camera_node.h"
#include "types/iapi/global_vars.h"
#include "types/math/math_funcs.h"

#include <cmath>

namespace {

const float GRAVITY = 9.8f;
const float LARGEST_BOUND = 1e30f; // half size of the box when a particle ran off to infinity

// The quad corners' texture coordinates, corner by corner.
const float QUAD_UVS[8] = { 0, 0, 0, 1, 1, 1, 1, 0 };

float random_between(float p_from, float p_to) {
	return float(Math::random(p_from, p_to));
}

// The smallest power of two, 1 or more, not below p_value.
float power_of_two_at_least(float p_value) {
	if (!(p_value < LARGEST_BOUND))
		return LARGEST_BOUND; // also NaN
	// Reaches up to 1 share a half size of 1, zero included, so an axis along which nothing spread
	// still gives the box some depth.
	if (p_value <= 1.0f)
		return 1.0f;
	int exponent;
	// frexp returns a mantissa of at least 0.5 and below 1: 5 is 0.625 * 2^3 and rounds up to 8,
	// while 8 is 0.5 * 2^4 and needs the exponent lowered by one to stay 8.
	float mantissa = std::frexp(p_value, &exponent);
	return std::ldexp(1.0f, mantissa == 0.5f ? exponent - 1 : exponent);
}

// Grows at once, shrinks only once the reach fell to a quarter, so a cloud
// pulsing about a power of two does not tell the indexer every frame.
float quantised_bound(float p_reach, float p_current) {
	// From a current half size of 8, a reach of 9 gives 16, 5 keeps 8, and 2 shrinks it to 2. A
	// current size of 0 means there is nothing to hold on to, so the reach is fitted afresh.
	if (p_current == 0.0f || p_reach > p_current || p_reach * 4.0f <= p_current)
		return power_of_two_at_least(p_reach);
	return p_current;
}

Uint8 mix_channel(Uint8 p_start, Uint8 p_end, float p_f) {
	float value = p_start + (p_end - p_start) * p_f; // equal ends stay exact
	// Written as a negation so that NaN gives 0 too. Together with the upper test it keeps the
	// cast in range, since converting a float that does not fit a Uint8 is undefined.
	if (!(value > 0.0f))
		return 0;
	return value >= 255.0f ? 255 : Uint8(value);
}

// Grows r_reach to |p_offset|. A plain comparison rather than fmaxf, which
// is a library call for every particle and axis; a NaN offset leaves the
// reach as fmaxf would.
void widen_reach(float &r_reach, float p_offset) {
	float distance = fabsf(p_offset);
	if (distance > r_reach)
		r_reach = distance;
}

} // namespace

ParticleSystemNode::ParticleSystemNode() {
	particles.resize(DEFAULT_MAX_PARTICLES);
	update_bounds();
	set_descriptors_number(1);
	// The three mode bits keep the particles running in the game, while paused and in the editor.
	// Only the normal phase is selected, so they advance once per frame.
	set_process_flags(MODE_FLAG_GAME | MODE_FLAG_PAUSE | MODE_FLAG_EDITOR | CALLBACK_FLAG_NORMAL);
	update_process_connections();

	Method1<Node::EventType> event_method;
	event_method.set(this, &ParticleSystemNode::_process_events);
	event_signal.connect(event_method);
	Method2<Uint32, float> process_method;
	process_method.set(this, &ParticleSystemNode::_process_adapter);
	process_signal.connect(process_method);
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &ParticleSystemNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &ParticleSystemNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &ParticleSystemNode::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method2<const String &, IAPI::PropertyHint &> hint_method;
	hint_method.set(this, &ParticleSystemNode::_get_property_hint);
	get_property_hint_signal.connect(hint_method);
}

// The phase is ignored: if the process flags select several, each of them advances the whole
// simulation by its own time step.
void ParticleSystemNode::_process_adapter(Uint32 p_callback, float p_time) {
	process(p_time);
}

void ParticleSystemNode::_process_events(Node::EventType p_event) {
	if (p_event != EVENT_MATRIX_CHANGED)
		return;
	emitter_matrix = get_global_matrix();
	// The half extents are measured along the node's axes, which may just have turned or scaled.
	// Zeroing them makes quantised_bound fit the new reach instead of holding on to the old size.
	half_extents = Vector3();
	update_bounds();
}

const ParticleSystemNode::System &ParticleSystemNode::get_system(int p_slot) const {
	// A bad index still has to yield a reference that stays valid after the return, hence a static
	// slot that is never handed out for writing.
	static const System free_slot;
	ERR_FAIL_INDEX_V(p_slot, MAX_SYSTEMS, free_slot);
	return systems[p_slot];
}

void ParticleSystemNode::set_max_particles(int p_max) {
	Variant setting = GlobalVars::get_singleton() ? GlobalVars::get_singleton()->get("scene/particles_cap") : Variant();
	int cap = setting.get_type() == Variant::NIL ? int(DEFAULT_PARTICLES_CAP) : setting.get_int();
	if (p_max > cap) {
		ERR_PRINT("max_particles is above the cap (setting scene/particles_cap); clamped to it.");
		p_max = cap;
	}
	// Tested after the cap, so a negative cap in the settings also ends as 0.
	if (p_max < 0)
		p_max = 0;
	if (particles.resize(p_max) != OK)
		return; // the array reported; it kept its length
	if (particle_count > p_max)
		particle_count = p_max;
}

// Counts above MAX_DESCRIPTORS would run past what the slot hint and
// "emit_when_dead" can name.
void ParticleSystemNode::set_descriptors_number(int p_count) {
	ERR_FAIL_COND(p_count > MAX_DESCRIPTORS);
	descriptors.resize(p_count);
	if (p_count <= 0) {
		for (int s = 0; s < MAX_SYSTEMS; s++)
			deactivate_system(s);
	} else {
		for (int s = 0; s < MAX_SYSTEMS; s++) {
			if (systems[s].descriptor >= p_count)
				deactivate_system(s); // it would emit for a descriptor that is gone
		}
		// The sweep above has already taken stopped slots off the count. A life of 0 is never
		// counted down, so the emitter started here is endless.
		if (active_system_count == 0)
			add_system(Vector3(), 0, 0.0f);
		remove_particles_from(p_count);
	}
	property_changed_signal.call(String());
}

void ParticleSystemNode::remove_particles_from(int p_first_missing_descriptor) {
	for (int i = 0; i < particle_count;) {
		if (particles[i].descriptor < p_first_missing_descriptor) {
			i++;
			continue;
		}
		int system = particles[i].system;
		if (system >= 0 && system < MAX_SYSTEMS)
			systems[system].live_particles--;
		// The last particle takes the freed place and i stays where it is, so the moved one is
		// checked in turn.
		particles[i] = particles[--particle_count];
	}
}

void ParticleSystemNode::add_system(const Vector3 &p_offset, int p_descriptor, float p_life) {
	// No slot below free_system_hint is free, so the search can start there. Slots may have become
	// active since the hint was set, hence the loop. With every slot taken the request is dropped
	// silently.
	while (free_system_hint < MAX_SYSTEMS && systems[free_system_hint].active)
		free_system_hint++;
	if (free_system_hint == MAX_SYSTEMS)
		return;
	System &s = systems[free_system_hint];
	s.active = true;
	s.live_particles = 0;
	s.descriptor = p_descriptor;
	s.offset = p_offset;
	s.emit_accumulator = 0.0f;
	s.life = p_life;
	active_system_count++;
}

// Does nothing for an inactive slot, so active_system_count drops once per stop. live_particles is
// left alone because particles still in flight take themselves off it when they die.
void ParticleSystemNode::deactivate_system(int p_slot) {
	if (!systems[p_slot].active)
		return;
	systems[p_slot].active = false;
	active_system_count--;
	if (p_slot < free_system_hint)
		free_system_hint = p_slot;
}

void ParticleSystemNode::remove_system(int p_slot, bool p_forget_particles) {
	ERR_FAIL_INDEX(p_slot, MAX_SYSTEMS);
	if (!systems[p_slot].active)
		return;
	if (p_forget_particles)
		systems[p_slot].live_particles = 0;
	deactivate_system(p_slot);
}

// Slot 0 keeps the count of its particles still alive: they die later and
// each death takes one off, so a zeroed count would free the slot early.
void ParticleSystemNode::reset_life(int p_descriptor) {
	System &first = systems[0];
	if (!first.active)
		active_system_count++;
	int live = first.live_particles;
	first = System();
	first.active = true;
	first.descriptor = 0;
	first.life = 0.0f;
	first.live_particles = live;
	// The match does not look at active, so a finished slot that still names p_descriptor starts
	// again with a full life. Slot 0 now names descriptor 0, so resetting that descriptor replaces
	// its endless life with the descriptor's own.
	for (int s = 0; s < MAX_SYSTEMS; s++) {
		if (systems[s].descriptor != p_descriptor)
			continue;
		float life = descriptors.get(p_descriptor).life; // reports a descriptor that does not exist
		if (p_descriptor < 0 || p_descriptor >= descriptors.size())
			continue;
		if (!systems[s].active)
			active_system_count++;
		systems[s].active = true;
		systems[s].life = life;
	}
}

// With p_any_particle, a living particle of any descriptor is enough, not just one of
// p_descriptor.
bool ParticleSystemNode::is_alive(int p_descriptor, bool p_any_particle) const {
	if (p_any_particle && particle_count > 0)
		return true;
	for (int s = 0; s < MAX_SYSTEMS; s++) {
		if (systems[s].active && systems[s].descriptor == p_descriptor)
			return true;
	}
	return false;
}

void ParticleSystemNode::process(float p_time) {
	// Slots go first, so a new particle already ages by this step. A slot whose last particle dies
	// in the loop below is released on the next call, and a system started by a death first emits
	// then.
	for (int s = 0; s < MAX_SYSTEMS; s++) {
		if (!systems[s].active)
			continue;
		emit(s, p_time);
		if (systems[s].life < 0 && systems[s].live_particles < 1)
			deactivate_system(s);
	}
	// The index advances only past a survivor. After a death it points at the particle moved in
	// from the end, which still needs its step.
	for (int i = 0; i < particle_count;) {
		if (particles[i].descriptor >= descriptors.size()) {
			descriptors.get(particles[i].descriptor); // the array reports the index
			i++;
			ERR_CONTINUE("WTF descriptor is NULL!\n"); // the report is the condition text: it always holds here
		}
		if (simulate_particle(i, p_time))
			i++;
	}
	update_bounds();
}

void ParticleSystemNode::emit(int p_slot, float p_time) {
	System &s = systems[p_slot];
	// Life has three states: above 0 it counts down, 0 is endless, and below 0 emission is over. A
	// countdown landing exactly on 0 must therefore become -1, or the system would never stop. It
	// runs while the node is hidden too.
	if (s.life > 0) {
		s.life -= p_time;
		if (s.life <= 0)
			s.life = -1;
	}
	// reset_life may start slot 0 while no descriptor exists.
	if (!is_visible() || s.life < 0 || s.descriptor < 0 || s.descriptor >= descriptors.size())
		return;
	const Descriptor &d = descriptors[s.descriptor];
	double wanted = double(p_time) * d.emission_rate + s.emit_accumulator;
	// An infinite or NaN carry would spoil the sum in every later step, so it is dropped.
	if (!std::isfinite(wanted)) {
		s.emit_accumulator = 0.0f;
		return;
	}
	// The fraction is carried over so that slow rates still emit. At rate 10 and steps of 0.25 the
	// sum is 2.5, giving 2 particles and a carry of 0.5; the next sum is 3.0 and gives 3.
	double whole = std::trunc(wanted);
	s.emit_accumulator = float(wanted - whole);
	int room = particles.size() - particle_count;
	// Compared as doubles before the cast, since a huge count would not fit an int. Particles that
	// find no room are lost, not carried over.
	int count = whole < room ? int(whole) : room;
	for (int k = 0; k < count; k++)
		emit_particle(p_slot, d);
}

// The caller must have checked that particles has a free entry. That entry may still hold a dead
// particle's values, so they are overwritten here.
void ParticleSystemNode::emit_particle(int p_slot, const Descriptor &p_descriptor) {
	const Descriptor &d = p_descriptor;
	const real_t *m = emitter_matrix.m;
	Vector3 x_axis(m[0], m[1], m[2]), y_axis(m[4], m[5], m[6]), z_axis(m[8], m[9], m[10]);
	Particle &p = particles[particle_count];
	p.system = p_slot;
	p.descriptor = systems[p_slot].descriptor;
	p.position = systems[p_slot].offset + emitter_matrix.get_translation();
	float a = random_between(-d.spread, d.spread);
	float b = random_between(-d.spread, d.spread);
	// Starts from the emitter's y axis, tilted by a towards x and by b towards z, both in radians;
	// a spread of 0 gives y itself. The axes are not normalised, so an emitter scaled by 2 doubles
	// the speed.
	Vector3 direction = (y_axis * cosf(a) + x_axis * sinf(a)) * cosf(b) + z_axis * sinf(b);
	p.velocity = direction * random_between(d.speed_min, d.speed_max);
	p.energy = random_between(d.energy_min, d.energy_max);
	p.age = 0.0f;
	p.gravity = random_between(d.gravity_min, d.gravity_max);
	p.radial_acc = random_between(d.radial_acc_min, d.radial_acc_max);
	p.tang_acc = random_between(d.tang_acc_min, d.tang_acc_max);
	// size_var says how far towards the end size the first size may lie. From 1 to 3 with 0.5 it
	// falls between 1 and 2; a start of 2 with energy 4 then grows by 0.25 a second and reaches 3
	// as the energy runs out.
	p.size = random_between(d.size_start, d.size_start + (d.size_end - d.size_start) * d.size_var);
	p.spin = random_between(d.spin_start, d.spin_start + (d.spin_end - d.spin_start) * d.spin_var);
	p.size_rate = p.energy == 0.0f ? 0.0f : (d.size_end - p.size) / p.energy;
	p.spin_rate = p.energy == 0.0f ? 0.0f : (d.spin_end - p.spin) / p.energy;
	particle_count++;
	systems[p_slot].live_particles++;
}

bool ParticleSystemNode::simulate_particle(int p_index, float p_time) {
	Particle &p = particles[p_index];
	const Descriptor &d = descriptors[p.descriptor];
	// A descriptor whose energy range is 0 to 0 makes particles that never die: their energy stays
	// 0, and only a negative one kills. A countdown that lands exactly on 0 must then be pushed to
	// -1 to count as dead.
	if (d.energy_min != 0.0f || d.energy_max != 0.0f) {
		p.energy -= p_time;
		if (p.energy == 0.0f)
			p.energy = -1.0f;
	}
	p.age += p_time;
	if (p.energy < 0.0f) {
		kill_particle(p_index, d);
		return false;
	}
	if (is_visible())
		move_particle(p, p_time);
	return true;
}

void ParticleSystemNode::kill_particle(int p_index, const Descriptor &p_descriptor) {
	// Position and slot are copied out first, because the move below overwrites this entry.
	Vector3 where = particles[p_index].position;
	int system = particles[p_index].system;
	if (system >= 0 && system < MAX_SYSTEMS)
		systems[system].live_particles--;
	particles[p_index] = particles[--particle_count];
	// The follow-up system's offset is taken relative to the emitter, since emit_particle adds the
	// translation back. It therefore travels along if the node moves later.
	int next = p_descriptor.emit_when_dead;
	if (next >= 0 && next < descriptors.size())
		add_system(where - emitter_matrix.get_translation(), next, descriptors[next].life);
}

void ParticleSystemNode::move_particle(Particle &p_particle, float p_time) const {
	Particle &p = p_particle;
	Vector3 acceleration(0, -GRAVITY * p.gravity, 0);
	Vector3 radial = p.position - emitter_matrix.get_translation();
	if (!radial.is_zero())
		acceleration += radial.get_normalized() * p.radial_acc;
	// A horizontal direction at right angles to the velocity: moving along +z gives +x. Its length
	// is normalised away, and it is zero for a particle at rest or moving straight up or down,
	// which cannot be normalised.
	Vector3 across(GRAVITY * p.velocity.z, 0, -GRAVITY * p.velocity.x);
	if (!across.is_zero())
		acceleration += across.get_normalized() * p.tang_acc;
	// Velocity is updated before position, so the step already uses the new speed. From rest with
	// gravity 1, a step of 0.1 gives -0.98 and moves the particle by -0.098.
	p.velocity += acceleration * p_time;
	p.position += p.velocity * p_time;
	p.size += p.size_rate * p_time;
	p.spin += p.spin_rate * p_time;
}

// Per axis, how far in node space the particles reach from the origin.
Vector3 ParticleSystemNode::particle_reach() const {
	Vector3 origin = emitter_matrix.get_translation();
	Vector3 world;
	for (int i = 0; i < particle_count; i++) {
		Vector3 offset = particles.get(i).position - origin;
		widen_reach(world.x, offset.x);
		widen_reach(world.y, offset.y);
		widen_reach(world.z, offset.z);
	}
	if (world.is_zero())
		return world;
	Matrix4 to_node = emitter_matrix.inverse();
	// The box around the world reach is converted once instead of every particle, at the price of
	// a looser fit when the node is turned.
	Rect3 box(-world, world * 2.0f);
	to_node.transform_aabb_no_translation(box);
	Vector3 far = box.pos + box.size;
	return Vector3(fmaxf(fabsf(box.pos.x), fabsf(far.x)), fmaxf(fabsf(box.pos.y), fabsf(far.y)), fmaxf(fabsf(box.pos.z), fabsf(far.z)));
}

void ParticleSystemNode::update_bounds() {
	Vector3 reach = particle_reach();
	Vector3 wanted;
	if (!reach.is_zero()) {
		wanted = Vector3(quantised_bound(reach.x, half_extents.x), quantised_bound(reach.y, half_extents.y),
				quantised_bound(reach.z, half_extents.z));
	}
	// A box of zero size has never been set, so it is set even when the extents match. Otherwise
	// an unchanged result returns here and leaves the box alone.
	bool first = get_local_AABB().size.is_zero();
	if (!first && wanted.x == half_extents.x && wanted.y == half_extents.y && wanted.z == half_extents.z)
		return;
	half_extents = wanted;
	Vector3 half = wanted.is_zero() ? Vector3(1, 1, 1) : wanted;
	set_local_AABB(Rect3(-half, half * 2.0f));
}

// Gives the exponent that bends the colour blend: 1 for color_var 0, 4 for 1, which holds the
// start colour longer, and 0.25 for -1, which leaves it sooner.
float ParticleSystemNode::color_curve(const Descriptor &p_descriptor) {
	return powf(4.0f, p_descriptor.color_var);
}

// powf(t, 1) is t itself, so the linear curve (color_var 0) skips the call.
Color ParticleSystemNode::particle_color(const Particle &p_particle, const Descriptor &p_descriptor, float p_curve) {
	// Age rises as energy falls, so for a mortal particle the sum stays at its first energy. Age
	// 0.5 with energy 1.5 gives t = 0.25.
	float lived = p_particle.age + p_particle.energy;
	// A particle that neither aged nor has energy has passed its whole life.
	float t = lived == 0.0f ? 1.0f : p_particle.age / lived;
	// Under the steep curve t = 0.991 would give only about 0.96, so the last hundredth of the
	// life snaps to the end colour.
	float f = (p_descriptor.color_var > 0.99f && t > 0.99f) ? 1.0f : (p_curve == 1.0f ? t : powf(t, p_curve));
	const Color &a = p_descriptor.color_start;
	const Color &b = p_descriptor.color_end;
	return Color(mix_channel(a.r, b.r, f), mix_channel(a.g, b.g, f), mix_channel(a.b, b.b, f), mix_channel(a.a, b.a, f));
}

void ParticleSystemNode::draw(const SpatialRenderData &p_data) {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	// Corners are computed in world space, so the node's own matrix must not be applied again.
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, Matrix4());
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	IRef<CameraNode> camera = loop ? loop->get_current_camera() : IRef<CameraNode>();
	CameraNode *viewer = camera.operator->(); // the empty reference reports a missing camera
	if (!viewer)
		return;
	Matrix4 view = viewer->get_global_matrix();
	Vector3 up(0, 1, 0), left(-1, 0, 0), normal(0, 0, 1);
	view.transform_no_translation(up);
	view.transform_no_translation(left);
	view.transform_no_translation(normal);
	const Vector3 normals[4] = { normal, normal, normal, normal };
	renderer->render_primitive_set_material(renderer->get_indicator_material());
	// Large enough because set_descriptors_number refuses more than MAX_DESCRIPTORS. Only the
	// entries of existing descriptors are filled.
	float curves[MAX_DESCRIPTORS];
	for (int i = 0; i < descriptors.size(); i++)
		curves[i] = color_curve(descriptors.get(i));
	for (int i = 0; i < particle_count; i++) {
		const Particle &p = particles.get(i);
		// Setting the descriptor number to 0 leaves the particles in place, so one may name a
		// descriptor that is gone; its curve would be unset as well.
		if (p.descriptor < 0 || p.descriptor >= descriptors.size())
			continue;
		const Descriptor &d = descriptors.get(p.descriptor);
		// Upper right, lower right, lower left, upper left as the camera sees them, in step with
		// QUAD_UVS. size is half the side, so 0.5 gives a quad one unit wide under an unscaled
		// camera.
		const Vector3 corners[4] = { p.position + (up - left) * p.size, p.position + (-up - left) * p.size,
			p.position + (left - up) * p.size, p.position + (up + left) * p.size };
		Color color = particle_color(p, d, curves[p.descriptor]);
		const Color colors[4] = { color, color, color, color };
		if (d.texture.ptr())
			renderer->render_primitive_change_texture(d.texture);
		renderer->render_primitive(4, corners, normals, nullptr, colors, QUAD_UVS);
	}
}
