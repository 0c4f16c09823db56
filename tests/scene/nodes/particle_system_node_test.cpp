/*
 * Steps a ParticleSystemNode through time and checks the particles it emits, ages, moves and
 * draws. A descriptor holds the settings found under "systems/N/...", while a system is a running
 * slot that emits particles by one descriptor, so a test may change one and look at the other. The
 * helper run takes a number of steps and the seconds per step, and expected counts follow from
 * rate times time. Drawing tests swap in a renderer that keeps the quads it is given and compare
 * these with the particles.
 */
#include "scene/nodes/particle_system_node_test_support.h"
#include "types/iapi/global_vars.h"

#include <cmath>

namespace {

// Quotes the index and size expressions of the check as text, so it has to follow any rewording of
// them.
const char *const BAD_INDEX = "Index sys out of size (this->get_descriptors_number()).";

TEST_F(ParticleTest, NewNodeEmitsTenPerSecondFromOneEndlessSystem) {
	IRef<ParticleSystemNode> node = make_particles();
	EXPECT_EQ(node->get_descriptors_number(), 1);
	EXPECT_EQ(node->get_max_particles(), 1024);
	EXPECT_EQ(node->get_process_flags(), 15);
	EXPECT_TRUE(node->get_system(0).active);
	EXPECT_EQ(node->get_active_system_count(), 1);
	// Ten steps of 0.1 s at ten per second give one particle a step. After 1 s the oldest has at
	// least 0.3 s left, so the node and its slot must both count ten.
	run(node, 10, 0.1f);
	EXPECT_EQ(node->get_particle_count(), 10) << "none dies before 1.3 s";
	EXPECT_EQ(node->get_system(0).live_particles, 10);
	expect_no_reports();
}

TEST_F(ParticleTest, FractionsOfAParticleCarryToTheNextStep) {
	IRef<ParticleSystemNode> node = make_particles();
	// Four per second over 0.125 s is half a particle per step, so the sum runs 0.5, 1, 1.5, 2,
	// 2.5, 3 and the whole part is what has been emitted. Both numbers are exact in binary, so no
	// rounding blurs the steps.
	node->set("systems/0/emission_rate", 4.0);
	std::vector<int> counts;
	for (int i = 0; i < 6; i++) {
		node->process(0.125f);
		counts.push_back(node->get_particle_count());
	}
	EXPECT_EQ(counts, (std::vector<int>{ 0, 1, 1, 2, 2, 3 }));
}

// Every random draw, in the order the emission makes them.
TEST_F(ParticleTest, SeededEmissionDrawsInOrder) {
	IRef<ParticleSystemNode> node = make_particles();
	node->set_local_matrix(translation(1, 2, 3));
	node->set("systems/0/spread", 0.5);
	node->set("systems/0/gravity_max", 2.0);
	node->set("systems/0/size_var", 1.0);
	Math::seed(99);
	// Rate ten over 0.1 s emits exactly one particle, so the draws that follow the seed all belong
	// to it.
	node->process(0.1f);
	ASSERT_EQ(node->get_particle_count(), 1);

	// Seeding again replays the same sequence. The calls below must keep the order and the bounds
	// the emission uses, as one draw more, fewer or swapped shifts all later values.
	Math::seed(99);
	float a = float(Math::random(-0.5f, 0.5f));
	float b = float(Math::random(-0.5f, 0.5f));
	float speed = float(Math::random(3.0f, 3.5f));
	float energy = float(Math::random(1.3f, 1.4f));
	float gravity = float(Math::random(0.0f, 2.0f));
	// Both bounds are equal, so the value is known in advance, but the call keeps its place in the
	// sequence. The same goes for the tangential draw, whose result is not used.
	float radial = float(Math::random(-0.5f, -0.5f));
	Math::random(0.0f, 0.0f); // tangential
	// Drawn between the start size 0.25 and the end size 0.14. Whatever comes out, size_rate is
	// chosen so that the particle reaches 0.14 when its energy is spent.
	float size = float(Math::random(0.25f, 0.14f));
	const ParticleSystemNode::Particle &p = node->get_particle(0);
	// The step that emits a particle also ages it, so 0.1 s have already moved from energy to age.
	EXPECT_EQ(p.energy, energy - 0.1f);
	EXPECT_EQ(p.age, 0.1f);
	EXPECT_EQ(p.gravity, gravity);
	EXPECT_EQ(p.radial_acc, radial);
	EXPECT_EQ(p.size_rate, (0.14f - size) / energy);
	EXPECT_NEAR(p.size, size + p.size_rate * 0.1f, 1e-6);
	// Straight up, tilted by a towards x and by b towards z. Both angles lie within the spread of
	// 0.5 to either side, and the result has length 1 before the speed is applied.
	Vector3 start_velocity = (Vector3(0, 1, 0) * cosf(a) + Vector3(1, 0, 0) * sinf(a)) * cosf(b) + Vector3(0, 0, 1) * sinf(b);
	start_velocity *= speed;
	Vector3 moved = p.position - Vector3(1, 2, 3);
	// Born at the emitter, so no radial pull yet; gravity acts, then the move.
	EXPECT_NEAR(p.velocity.x, start_velocity.x, 1e-5);
	// The 0.98 is 9.8 per second squared over a step of 0.1 s, scaled by the particle's own
	// gravity.
	EXPECT_NEAR(p.velocity.y, start_velocity.y - 0.98f * gravity, 1e-5);
	EXPECT_NEAR(p.velocity.z, start_velocity.z, 1e-5);
	EXPECT_NEAR(moved.y, p.velocity.y * 0.1f, 1e-5);
	EXPECT_NEAR(moved.z, p.velocity.z * 0.1f, 1e-5);
}

TEST_F(ParticleTest, MaxParticlesResizesKeepsTheFirstAndIsCapped) {
	IRef<ParticleSystemNode> node = make_particles();
	run(node, 10, 0.1f);
	// The drawn energies differ, so they serve to recognise the first three particles after the
	// array has shrunk.
	std::vector<float> energies;
	for (int i = 0; i < 3; i++)
		energies.push_back(node->get_particle(i).energy);
	node->set("max_particles", 3);
	ASSERT_EQ(node->get_particle_count(), 3);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(node->get_particle(i).energy, energies[i]);
	// The oldest particle is now 1.2 s old, short of the least energy of 1.3 s. None has died, so
	// a count of 3 means that new particles were dropped and not that they replaced dead ones.
	run(node, 2, 0.1f);
	EXPECT_EQ(node->get_particle_count(), 3) << "a full array drops new particles";

	// A negative size is taken as 0 without a report, and a node with no room goes on being
	// processed without emitting. Only exceeding the cap is reported.
	node->set("max_particles", -5);
	EXPECT_EQ(node->get("max_particles").get_int(), 0);
	EXPECT_EQ(node->get_particle_count(), 0);
	run(node, 5, 0.1f);
	EXPECT_EQ(node->get_particle_count(), 0);
	expect_no_reports();

	node->set("max_particles", 1000000000);
	EXPECT_EQ(node->get_max_particles(), 65536);
	expect_single_report(NODE_FILE, "max_particles is above the cap (setting scene/particles_cap); clamped to it.");
}

TEST_F(ParticleTest, TheParticleCapIsASetting) {
	// The node finds the settings without being handed them, so this object reaches beyond the
	// test until it is deleted at the end.
	GlobalVars *settings = memnew(GlobalVars);
	settings->set("scene/particles_cap", 100);
	IRef<ParticleSystemNode> node = make_particles();
	node->set("max_particles", 101);
	EXPECT_EQ(node->get_max_particles(), 100);
	take_reports();
	// The cap itself is allowed: 101 is clamped with a report, 100 is taken as it is.
	node->set("max_particles", 100);
	EXPECT_EQ(node->get_max_particles(), 100);
	expect_no_reports();
	memdelete(settings);
}

TEST_F(ParticleTest, LoweringTheDescriptorCountDropsTheirParticlesAndSystems) {
	IRef<ParticleSystemNode> node = make_particles();
	node->set("descriptors_number", 3);
	node->add_system(Vector3(), 1, 0.0f);
	node->add_system(Vector3(), 2, 0.0f);
	run(node, 3, 0.1f);
	// In each step the slots emit in order, one particle each, which gives 0, 1, 2 three times
	// over.
	EXPECT_EQ(descriptors_of(node), (std::vector<int>{ 0, 1, 2, 0, 1, 2, 0, 1, 2 }));

	node->set("descriptors_number", 1);
	// The particles of descriptors 1 and 2 go from between the others, and the three left close
	// up. The slots of those descriptors stop too, so two more steps add two particles and not
	// six.
	EXPECT_EQ(descriptors_of(node), (std::vector<int>{ 0, 0, 0 }));
	EXPECT_EQ(node->get_active_system_count(), 1);
	run(node, 2, 0.1f);
	EXPECT_EQ(descriptors_of(node), (std::vector<int>{ 0, 0, 0, 0, 0 }));
	expect_no_reports();

	// The most allowed is 16. The refusal comes before anything is changed, so the count stays at
	// 1.
	node->set("descriptors_number", 17);
	expect_single_report(NODE_FILE, "Condition ' p_count > MAX_DESCRIPTORS ' failed.");
	EXPECT_EQ(node->get_descriptors_number(), 1);
	node->set("descriptors_number", -1);
	expect_single_report("types/vector.h", "Condition ' p_size<0 ' failed. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(node->get_descriptors_number(), 1);
	EXPECT_EQ(node->get_active_system_count(), 0);
}

// With no descriptor left, each live particle reports every step and
// stays as it was; none is drawn.
TEST_F(ParticleTest, ParticlesOfAVanishedDescriptorReportEachStep) {
	IRef<ParticleSystemNode> node = make_particles();
	run(node, 2, 0.1f);
	node->set("descriptors_number", 0);
	float age = node->get_particle(0).age;
	node->process(0.1f);
	const std::string lookup = "Condition ' p_index<0 || p_index>=element_count ' failed. returned: aux";
	const std::string missing = "Condition ' \"WTF descriptor is NULL!\\n\" ' failed. Continuing..:";
	// Two particles are alive and each makes the same two reports: the failed lookup, then the
	// missing descriptor.
	const std::vector<std::string> expected = { lookup, missing, lookup, missing };
	EXPECT_EQ(report_messages(), expected);
	take_reports();
	EXPECT_EQ(node->get_particle(0).age, age);
	// A camera is present, so that the lack of quads comes from the missing descriptor and not
	// from having no view.
	make_current_camera(Matrix4());
	std::vector<std::string> calls = render_from();
	EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string &c) { return c.find("render_primitive 4") == 0; }), 0);
}

TEST_F(ParticleTest, LimitedLifeFreesTheSlotAfterTheLastParticle) {
	IRef<ParticleSystemNode> node = make_particles();
	node->set("systems/0/life", 2);
	// The setting is made on the descriptor, yet the slot already running by it takes over the new
	// life at once.
	EXPECT_EQ(node->get_system(0).life, 2.0f);
	run(node, 20, 0.1f);
	int emitted = node->get_particle_count();
	// Twenty steps of 0.1 s add up to about 2 s, and rounding decides on which side. Two more
	// steps settle it. Particles may also die in them, so the count is only required not to grow.
	run(node, 2, 0.1f);
	EXPECT_EQ(node->get_system(0).life, -1.0f);
	EXPECT_LE(node->get_particle_count(), emitted) << "emission stopped";
	int steps = 0;
	// The slot stays alive as long as one of its particles does, though it no longer emits. The
	// limit of 100 steps turns a particle that never dies into a failure instead of an endless
	// loop.
	while (node->get_particle_count() > 0 && steps++ < 100) {
		EXPECT_TRUE(node->is_alive(0, false));
		node->process(0.1f);
	}
	EXPECT_EQ(node->get_particle_count(), 0);
	node->process(0.1f); // the slot is examined at the start of a step
	EXPECT_FALSE(node->is_alive(0, false));
	EXPECT_FALSE(node->is_alive(0));
	EXPECT_EQ(node->get_active_system_count(), 0);
	expect_no_reports();
}

TEST_F(ParticleTest, DyingParticlesStartTheirFollowUpSystem) {
	struct Case {
		// The index of the descriptor to start at a particle's death. Index 1 exists here; 2 is
		// one past the last and -1 stands for none. Neither of these two starts a system or leaves
		// a report.
		int emit_when_dead;
		int systems_after;
	};
	// Slot 0 frees itself once its one particle died; a follow-up system of
	// descriptor 1 (endless, emitting nothing) stays.
	for (Case c : { Case{ 1, 1 }, Case{ 2, 0 }, Case{ -1, 0 } }) {
		IRef<ParticleSystemNode> node = make_particles();
		node->set("descriptors_number", 2);
		node->set("systems/0/emit_when_dead", c.emit_when_dead);
		// At 1.5 per second a step adds 0.15, so the sum first passes 1 in the seventh step, at
		// 1.05. Even all 11 steps would reach only 1.65, so exactly one particle is born.
		node->set("systems/0/emission_rate", 1.5);
		node->set("systems/0/life", 1.05);
		node->set("systems/1/emission_rate", 0.0);
		run(node, 11, 0.1f); // one particle, emission over
		EXPECT_EQ(node->get_particle_count(), 1);
		// Another 2.5 s exceed the longest energy of 1.4 s and leave further steps for the emptied
		// slot to be examined and freed.
		run(node, 25, 0.1f); // it died
		EXPECT_EQ(node->get_particle_count(), 0);
		EXPECT_EQ(node->get_active_system_count(), c.systems_after) << c.emit_when_dead;
		EXPECT_EQ(node->is_alive(1, false), c.systems_after == 1);
		// Takes the node out, so the next case begins with a node of its own.
		root->remove_child(node);
	}
	expect_no_reports();
}

TEST_F(ParticleTest, DescriptorPathsCheckTheIndexAndTheValue) {
	IRef<ParticleSystemNode> node = make_particles();
	node->set("descriptors_number", 2);
	take_reports();
	// A bad index is reported on writing and on reading alike. The write changes no other system
	// and the read gives a NIL value.
	node->set("systems/5/life", 3.0);
	expect_single_report(PROPERTIES_FILE, BAD_INDEX);
	EXPECT_EQ(node->get("systems/5/life").get_type(), Variant::NIL);
	expect_single_report(PROPERTIES_FILE, BAD_INDEX);
	EXPECT_EQ(node->get_system(0).life, 0.0f);

	// A value of the wrong type is reported by the conversion, whose fallback is then stored. Here
	// that is opaque black, so the write does take effect.
	node->set("systems/0/color_start", "red");
	expect_single_report("types/variant.cpp", "Condition ' _type!=COLOR ' failed. returned: Color()");
	Color stored = node->get("systems/0/color_start").get_color();
	EXPECT_EQ(stored.to_32(), Color(0, 0, 0, 255).to_32());

	node->set("systems/1/life", "long");
	expect_single_report("types/variant.cpp", "Incompatible Types");
	EXPECT_EQ(node->get("systems/1/life").get_real(), 0.0);

	node->set("systems/1/no_such_field", 1.0);
	expect_single_report(PROPERTIES_FILE, "no_such_field");

	// The spin setting can be written and read by its path, although the property list does not
	// mention it.
	node->set("systems/1/spin_end", 2.5);
	// An index is kept as a whole number, so 1.7 is cut to 1, and it reads back as a REAL like the
	// other numbers.
	node->set("systems/1/emit_when_dead", 1.7);
	EXPECT_EQ(node->get("systems/1/spin_end").get_real(), 2.5);
	EXPECT_EQ(node->get("systems/1/emit_when_dead").get_type(), Variant::REAL);
	EXPECT_EQ(node->get("systems/1/emit_when_dead").get_real(), 1.0);
	expect_no_reports();
}

TEST_F(ParticleTest, PropertyListAndHints) {
	IRef<ParticleSystemNode> node = make_particles();
	node->set("descriptors_number", 2);
	List<IAPI::PropertyInfo> list;
	node->get_property_list(&list);
	std::vector<std::string> names;
	for (int i = 0; i < list.size(); i++)
		names.push_back(str(list[i].path));
	auto at = std::find(names.begin(), names.end(), "max_particles");
	// Has to stop the test, since what follows reads from this position onwards.
	ASSERT_NE(at, names.end());
	EXPECT_EQ(*(at + 1), "descriptors_number");
	const std::vector<std::string> expected = { "systems/1/life", "systems/1/spread", "systems/1/emission_rate",
		"systems/1/energy_min", "systems/1/energy_max", "systems/1/speed_min", "systems/1/speed_max",
		"systems/1/gravity_min", "systems/1/gravity_max", "systems/1/radial_acc_min", "systems/1/radial_acc_max",
		"systems/1/tang_acc_min", "systems/1/tang_acc_max", "systems/1/size_start", "systems/1/size_end",
		"systems/1/size_var", "systems/1/texture", "systems/1/color_start", "systems/1/color_end",
		"systems/1/color_var", "systems/1/emit_when_dead" };
	// Each system lists 21 properties. After max_particles and descriptors_number, those of system
	// 0 fill offsets 2 to 22 and those of system 1 fill 23 to 43, so 44 must be the end.
	EXPECT_EQ(std::vector<std::string>(at + 23, at + 44), expected);
	EXPECT_EQ(at + 44, names.end());
	EXPECT_EQ(str(node->get_property_hint("descriptors_number").hint), "0,16,1");
	// The range fits the descriptor limit: indices 0 to 15 for 16 descriptors, and -1 for no
	// follow-up.
	EXPECT_EQ(str(node->get_property_hint("systems/1/emit_when_dead").hint), "-1,15,1");
	EXPECT_EQ(node->get_property_hint("systems/0/texture").type, int(IAPI::PropertyHint::HINT_IOBJ_TYPE));
}

TEST_F(ParticleTest, AHiddenNodeAgesItsParticlesButNeitherEmitsNorMovesThem) {
	IRef<ParticleSystemNode> node = make_particles();
	run(node, 5, 0.1f);
	node->set("visible", false);
	Vector3 where = node->get_particle(0).position;
	float age = node->get_particle(0).age;
	// At ten per second this half second would have emitted five more if the node were visible.
	// The oldest particle reaches 1 s, so none dies and the count must stay at 5.
	node->process(0.5f);
	EXPECT_EQ(node->get_particle_count(), 5);
	EXPECT_EQ(node->get_particle(0).position.y, where.y);
	EXPECT_EQ(node->get_particle(0).age, age + 0.5f);
	run(node, 20, 0.1f);
	EXPECT_EQ(node->get_particle_count(), 0) << "they still die";
}

TEST_F(ParticleTest, WithoutSpreadParticlesRiseAndGravityBringsThemBack) {
	IRef<ParticleSystemNode> node = make_particles();
	// Radial pull is switched off so that gravity alone acts. The energy of 5 s outlasts the whole
	// flight.
	node->set("systems/0/radial_acc_min", 0.0);
	node->set("systems/0/radial_acc_max", 0.0);
	node->set("systems/0/speed_min", 4.9);
	node->set("systems/0/speed_max", 4.9);
	node->set("systems/0/gravity_min", 1.0);
	node->set("systems/0/gravity_max", 1.0);
	node->set("systems/0/energy_min", 5.0);
	node->set("systems/0/energy_max", 5.0);
	// A step of 0.01 s then yields 1.01, safely above one whole particle, where a rate of 100
	// would leave it to rounding.
	node->set("systems/0/emission_rate", 101.0);
	node->process(0.01f);
	ASSERT_EQ(node->get_particle_count(), 1);
	// A reference into the node's array, read again after later steps. The rate is set to 0 below
	// so that this remains the only particle.
	const ParticleSystemNode::Particle &p = node->get_particle(0);
	EXPECT_NEAR(p.velocity.y, 4.9f - 0.098f, 1e-4);
	EXPECT_NEAR(p.position.y, p.velocity.y * 0.01f, 1e-6);
	EXPECT_EQ(p.velocity.x, 0.0f);
	EXPECT_EQ(p.velocity.z, 0.0f);
	node->set("systems/0/emission_rate", 0.0);
	run(node, 49, 0.01f); // 0.5 s after birth: the top
	EXPECT_NEAR(p.velocity.y, 0.0f, 1e-3);
	// Gravity acts before each move, so the height is the sum of 50 moves, 0.01 * (50 * 4.9 -
	// 0.098 * 1275) = 1.2005. That is a little under the 1.225 of a continuous flight and just
	// above the bound.
	EXPECT_GT(p.position.y, 1.2f);
	run(node, 50, 0.01f);
	EXPECT_NEAR(p.velocity.y, -4.9f, 1e-3);
	// The same sum over 100 steps gives 0.01 * (490 - 494.9) = -0.049, which is why the return to
	// the start is only checked to 0.1.
	EXPECT_NEAR(p.position.y, 0.0f, 0.1f);
	EXPECT_EQ(p.position.x, 0.0f);
}

// Its box holds every particle about the node's origin, in powers of two,
// and the index hears of it only when that power changes.
TEST_F(ParticleTest, TheBoxFollowsTheParticlesInPowersOfTwo) {
	IRef<ParticleSystemNode> node = make_particles();
	node->set_local_matrix(translation(10, 0, 0));
	// Without particles the box reaches 1 to each side of the origin, which is also the least
	// extent seen later. The node's own translation does not show in the local box.
	expect_box(node->get_local_AABB(), Vector3(-1, -1, -1), Vector3(2, 2, 2));
	node->set("systems/0/radial_acc_min", 0.0);
	node->set("systems/0/radial_acc_max", 0.0);
	node->set("systems/0/energy_min", 0.0);
	node->set("systems/0/energy_max", 0.0);
	// Setting up the node has already caused updates, so only the difference is judged.
	int updates = object_of(node)->box_updates;
	run(node, 10, 0.1f); // the first particle is 3 to 3.5 units up
	// The axes are rounded up separately and symmetrically: a height above 2 and up to 4 gives -4
	// to 4 in y, while x and z stay at 1. The index holds the same box moved by the node's 10 in
	// x.
	expect_box(node->get_local_AABB(), Vector3(-1, -4, -1), Vector3(2, 8, 2));
	expect_box(object_of(node)->box, Vector3(9, -4, -1), Vector3(2, 8, 2));
	// Growing from 1 over 2 to 4 changes the power twice, so ten steps must not bring ten updates.
	EXPECT_LE(object_of(node)->box_updates - updates, 3);
	node->set("max_particles", 0);
	// The box is worked out during a step, so one has to pass before it shrinks.
	node->process(0.1f);
	expect_box(node->get_local_AABB(), Vector3(-1, -1, -1), Vector3(2, 2, 2));
}

// The recording renderer, keeping each quad's arrays.
class QuadRecorder : public IndexedRecordingRenderer {
public:
	struct Quad {
		Vector3 corners[4];
		Vector3 normals[4];
		Color color;
		float uvs[8];
	};
	std::vector<Quad> quads;
	std::vector<std::string> order; // "quad" and "texture", as they came

	// Notes the call and then hands it on, so the list of calls kept by the base renderer stays
	// complete.
	void render_primitive_change_texture(const IRef<Texture> &p_texture) override {
		order.push_back("texture");
		RecordingRenderer::render_primitive_change_texture(p_texture);
	}
	// Copies the arrays because they are the caller's and need not outlast the call. Corners are
	// taken only for four points, while the copy of the coordinates reads eight floats, two per
	// corner, whatever the count.
	void render_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Vector3 *p_tangents, const Color *p_colors, const float *p_uvs) override {
		order.push_back("quad");
		Quad quad;
		for (int i = 0; i < 4 && p_points == 4; i++) {
			quad.corners[i] = p_vertices[i];
			quad.normals[i] = p_normals[i];
			// Checked here, so that a single colour is enough to describe the quad later.
			EXPECT_EQ(p_colors[i].to_32(), p_colors[0].to_32());
		}
		quad.color = p_colors[0];
		std::copy(p_uvs, p_uvs + 8, quad.uvs);
		quads.push_back(quad);
		RecordingRenderer::render_primitive(p_points, p_vertices, p_normals, p_tangents, p_colors, p_uvs);
	}
};

class ParticleDrawTest : public ParticleTest {
protected:
	// The same object as renderer, under its own type so that the quads can be reached. It must
	// not be deleted separately.
	QuadRecorder *recorder = nullptr;

	void SetUp() override {
		ParticleTest::SetUp();
		// The base SetUp has already made a renderer. It is exchanged before the test creates its
		// textures or draws, so those all go to the recorder.
		memdelete(renderer);
		recorder = memnew(QuadRecorder);
		renderer = recorder;
	}
	// The colour the node's curve gives for p_t of the way from black to white.
	static int channel_at(float p_t, float p_color_var) {
		// The exponent is 4 to the power color_var. With 0 it is 1 and the change is even: halfway
		// gives 127. With 1 it is 4 and the start colour lingers: halfway gives 0.0625 * 255, cut
		// to 15.
		return int(255.0f * powf(p_t, powf(4.0f, p_color_var)));
	}
};

// Corners U-L, -U-L, L-U, U+L about each particle, U and L the camera's up
// and left, with the camera's normal and the fixed texture coordinates.
TEST_F(ParticleDrawTest, OneCameraFacingQuadPerParticleInArrayOrder) {
	Matrix4 turned;
	turned.rotate_y(float(Math_PI / 2)); // up stays +Y, left becomes +Z, the normal +X
	make_current_camera(turned);
	IRef<ParticleSystemNode> node = make_particles();
	run(node, 3, 0.1f);
	render_from();
	ASSERT_EQ(int(recorder->quads.size()), node->get_particle_count());
	const Vector3 up(0, 1, 0), left(0, 0, 1);
	for (int i = 0; i < node->get_particle_count(); i++) {
		const ParticleSystemNode::Particle &p = node->get_particle(i);
		const QuadRecorder::Quad &q = recorder->quads[i];
		// For a particle of size s the first corner lies at (0, s, -s) from its centre, the next
		// at (0, -s, -s), and so on round the quad. The size is thus half the length of an edge.
		const Vector3 expected[4] = { p.position + (up - left) * p.size, p.position + (-up - left) * p.size,
			p.position + (left - up) * p.size, p.position + (up + left) * p.size };
		for (int k = 0; k < 4; k++) {
			// A box of no size stands for a point, so expect_box can compare two vectors.
			expect_box(Rect3(q.corners[k], Vector3()), expected[k], Vector3());
			expect_box(Rect3(q.normals[k], Vector3()), Vector3(1, 0, 0), Vector3());
		}
		EXPECT_EQ(std::vector<float>(q.uvs, q.uvs + 8), (std::vector<float>{ 0, 0, 0, 1, 1, 1, 1, 0 }));
	}
	// Particles are kept in world positions and the corners with them, so the node's own matrix
	// must not be applied again.
	EXPECT_TRUE(renderer->render_get_matrix(Renderer::MATRIX_WORLD).is_identity());
	expect_no_reports();
}

TEST_F(ParticleDrawTest, ColoursFollowTheCurveOfColorVar) {
	make_current_camera(Matrix4());
	for (float color_var : { 0.0f, 1.0f }) {
		IRef<ParticleSystemNode> node = make_particles();
		node->set("systems/0/color_start", Color(0, 0, 0, 255));
		node->set("systems/0/color_end", Color(255, 255, 255, 255));
		node->set("systems/0/color_var", color_var);
		run(node, 5, 0.1f);
		// The recorder outlives the pass, so the quads of the previous color_var have to go before
		// the index can match a particle.
		recorder->quads.clear();
		render_from();
		ASSERT_EQ(int(recorder->quads.size()), node->get_particle_count());
		for (int i = 0; i < node->get_particle_count(); i++) {
			const ParticleSystemNode::Particle &p = node->get_particle(i);
			// Energy counts down as age counts up, so their sum is the energy at birth and t is
			// the share of life already spent. With age 0.35 and energy 1.05 it is 0.25.
			float t = p.age / (p.age + p.energy);
			EXPECT_NEAR(recorder->quads[i].color.r, channel_at(t, color_var), 1) << color_var;
			EXPECT_EQ(recorder->quads[i].color.a, 255);
		}
		root->remove_child(node);
	}
}

TEST_F(ParticleDrawTest, OnlyDescriptorsWithATextureChangeIt) {
	make_current_camera(Matrix4());
	IRef<ParticleSystemNode> node = make_particles();
	node->set("descriptors_number", 2);
	node->set("systems/1/texture", IObjRef(renderer->create_texture()));
	node->add_system(Vector3(), 1, 0.0f);
	node->process(0.1f);
	ASSERT_EQ(descriptors_of(node), (std::vector<int>{ 0, 1 }));
	render_from();
	// Descriptor 0 has no texture, so its quad comes without a change; the one change stands right
	// before the quad of descriptor 1.
	EXPECT_EQ(recorder->order, (std::vector<std::string>{ "quad", "texture", "quad" }));
	// An object of another type is stored as null without a report, so reading it back gives no
	// object.
	node->set("systems/1/texture", IObjRef(renderer->create_material()));
	EXPECT_EQ(node->get("systems/1/texture").get_IOBJ().ptr(), nullptr) << "not a texture";
	expect_no_reports();
}

TEST_F(ParticleDrawTest, WithoutACameraNothingIsDrawnAndOneReportMade) {
	IRef<ParticleSystemNode> node = make_particles();
	run(node, 3, 0.1f);
	render_from();
	EXPECT_TRUE(recorder->quads.empty());
	// Three particles are alive but the report comes once, so it is not made per particle.
	expect_single_report("types/iapi/iref.h", "Condition ' !shared ' failed. returned: 0");
}

// 25 s at 0.04 particles per second leaves a whole particle in the float
// accumulator, so a step of 0 emits one that has neither aged nor any
// energy: it has lived its whole life and shows the end colour.
TEST_F(ParticleDrawTest, AParticleWithNoAgeAndNoEnergyShowsTheEndColour) {
	make_current_camera(Matrix4());
	IRef<ParticleSystemNode> node = make_particles();
	node->set("systems/0/energy_min", 0.0);
	node->set("systems/0/energy_max", 0.0);
	node->set("systems/0/color_end", Color(0, 0, 255, 255));
	node->set("systems/0/emission_rate", 0.04f);
	node->process(25.0f);
	ASSERT_EQ(node->get_particle_count(), 0);
	node->process(0.0f);
	ASSERT_EQ(node->get_particle_count(), 1);
	// The share of life spent, age divided by age plus energy, would be 0 / 0 here. The node has
	// to treat that as a share of 1, which the end colour shows.
	EXPECT_EQ(node->get_particle(0).age + node->get_particle(0).energy, 0.0f);
	render_from();
	ASSERT_EQ(recorder->quads.size(), 1u);
	EXPECT_EQ(recorder->quads[0].color.to_32(), Color(0, 0, 255, 255).to_32());
	expect_no_reports();
}

} // namespace
