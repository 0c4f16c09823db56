// 16 particle nodes of 1024 live particles each, simulated and drawn once
// per frame, against a hand-written loop over a std::vector of the same
// records doing the same arithmetic and drawing immediate-mode GL quads.
// Ratios: node time over the loop's; targets 1.2 for simulation and 1.5
// for drawing. Drawing needs an X display (scripts/with-display.sh);
// without one only the simulation runs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <GL/glew.h>
#include <SDL/SDL.h>

#include "bench_support.h"
#include "drivers/opengl/renderer_gl14.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/camera_node.h"
#include "scene/nodes/particle_system_node.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int NODES = 16, PARTICLES = 1024;
const float STEP = 1.0f / 60.0f;
const int WIDTH = 320, HEIGHT = 240;

typedef ParticleSystemNode::Particle Particle;

struct Bench {
	// True only when SDL opened a GL window and Renderer::create() returned a renderer. Both
	// drawing benchmarks test it before they touch gl or call GL.
	bool has_gl = false;
	Renderer *gl = nullptr;
	SceneMainLoop *loop = nullptr;
	IRef<CameraNode> camera;
	std::vector<IRef<ParticleSystemNode> > nodes;
	// peers[n] and origins[n] belong to nodes[n]; add_node pushes to all three together, and
	// BM_Particles_SimulateVector relies on the shared index.
	std::vector<std::vector<Particle> > peers; // the same particles, as plain records
	std::vector<Vector3> origins;

	void open() {
		memnew(IAPI_Persist);
		BroadPhaseBasic::make_default();
		has_gl = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) == 0 && SDL_SetVideoMode(WIDTH, HEIGHT, 0, SDL_OPENGL);
		if (has_gl) {
			Renderer_GL14::make_default();
			gl = Renderer::create();
		}
		// gl is still null if the window failed or create() gave nothing, so this one test covers
		// both cases.
		has_gl = gl != nullptr;
		loop = memnew(SceneMainLoop);
		camera = IRef<CameraNode>(memnew(CameraNode));
		// BM_Particles_DrawVector repeats this position by hand as a translation of -30, so the
		// two must change together.
		camera->set_global_matrix(Matrix4().load_translate(0, 0, 30));
		loop->set_current_camera(camera);
		for (int n = 0; n < NODES; n++)
			add_node(n);
	}

	// Particles that live forever, filled to the array's length at once.
	void add_node(int p_index) {
		IRef<ParticleSystemNode> node = memnew(ParticleSystemNode);
		// Four nodes to a row, 4 units apart, centred on the world origin: index 6 gives x = 2 * 4
		// - 6 = 2 and y = 1 * 4 - 6 = -2.
		Vector3 origin((p_index % 4) * 4.0f - 6.0f, (p_index / 4) * 4.0f - 6.0f, 0);
		node->set_global_matrix(Matrix4().load_translate(origin));
		node->set("systems/0/energy_min", 0.0);
		node->set("systems/0/energy_max", 0.0);
		node->set("systems/0/spread", 3.0);
		node->set("systems/0/speed_min", 0.1);
		node->set("systems/0/speed_max", 0.2);
		node->set("systems/0/radial_acc_min", -0.5);
		node->set("systems/0/tang_acc_max", 0.3);
		// One step of 1/60 s at this rate asks for about 16667 particles, far more than the 1024 a
		// node holds, so a single process() fills it.
		node->set("systems/0/emission_rate", 1e6);
		// Has to run before the copy below, which takes whatever particles this step emitted.
		node->process(STEP);
		std::vector<Particle> copy;
		for (int i = 0; i < node->get_particle_count(); i++)
			copy.push_back(node->get_particle(i));
		nodes.push_back(node);
		peers.push_back(copy);
		origins.push_back(origin);
	}
};

// Built on the first call, which main makes after installing the pools. All benchmarks share this
// one instance, so particles keep the state that earlier runs left them in.
Bench &bench() {
	static Bench b;
	return b;
}

// The node's particle step for particles that never die, written out.
void peer_step(std::vector<Particle> &p_particles, const Vector3 &p_origin, float p_time) {
	for (Particle &p : p_particles) {
		p.age += p_time;
		Vector3 acceleration(0, -9.8f * p.gravity, 0);
		Vector3 radial = p.position - p_origin;
		// A particle exactly at the origin has no radial direction to normalise.
		if (!radial.is_zero())
			acceleration += radial.get_normalized() * p.radial_acc;
		// Cross product of the velocity with gravity (0, -9.8, 0). Only its direction counts:
		// velocity (1, 0, 0) gives (0, 0, -9.8), normalised to (0, 0, -1). It is zero for vertical
		// motion, hence the test.
		Vector3 across(9.8f * p.velocity.z, 0, -9.8f * p.velocity.x);
		if (!across.is_zero())
			acceleration += across.get_normalized() * p.tang_acc;
		// Velocity is advanced first and the position then uses the new value, so a particle
		// starting from rest already moves in its first step.
		p.velocity += acceleration * p_time;
		p.position += p.velocity * p_time;
		p.size += p.size_rate * p_time;
		p.spin += p.spin_rate * p_time;
	}
}

void BM_Particles_SimulateNodes(benchmark::State &p_state) {
	Bench &b = bench();
	for (auto _ : p_state) {
		for (const IRef<ParticleSystemNode> &node : b.nodes)
			node->process(STEP);
	}
	// Node 0 stands for all of them, since add_node gives each the same settings.
	p_state.counters["particles"] = double(NODES * b.nodes[0]->get_particle_count());
}
BENCHMARK(BM_Particles_SimulateNodes)->Unit(benchmark::kMicrosecond);

void BM_Particles_SimulateVector(benchmark::State &p_state) {
	Bench &b = bench();
	for (auto _ : p_state) {
		for (int n = 0; n < NODES; n++)
			peer_step(b.peers[n], b.origins[n], STEP);
		// Makes the compiler treat the particle writes as observed, so it cannot drop them.
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_Particles_SimulateVector)->Unit(benchmark::kMicrosecond);

void set_view(Renderer *p_gl, const Matrix4 &p_camera) {
	Matrix4 projection;
	projection.set_projection(60, float(WIDTH) / HEIGHT, 0.1, 100);
	p_gl->render_set_matrix(Renderer::MATRIX_PROJECTION, projection);
	p_gl->render_set_matrix(Renderer::MATRIX_CAMERA, p_camera);
}

void BM_Particles_DrawNodes(benchmark::State &p_state) {
	Bench &b = bench();
	if (!b.has_gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	SpatialRenderData data;
	for (auto _ : p_state) {
		b.gl->frame_begin();
		b.gl->render_clear(Renderer::CLEAR_COLOR_DEPTH, Color(0, 0, 0), 1.0);
		set_view(b.gl, b.camera->get_global_matrix());
		b.gl->render_scene_begin();
		for (const IRef<ParticleSystemNode> &node : b.nodes)
			node->draw(data);
		b.gl->render_scene_end();
		b.gl->frame_end();
		// Waits until GL has completed the frame, so no iteration leaves queued drawing to the
		// next.
		glFinish();
	}
}
BENCHMARK(BM_Particles_DrawNodes)->Unit(benchmark::kMicrosecond);

// Camera-facing quads of the same particles, coloured by age as the node
// does, in immediate-mode GL with the view the renderer would set.
void BM_Particles_DrawVector(benchmark::State &p_state) {
	Bench &b = bench();
	if (!b.has_gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	const ParticleSystemNode::Descriptor d;
	// Used only to turn the quad axes towards the camera; the modelview matrix is set separately
	// in the loop.
	Matrix4 view = b.camera->get_global_matrix();
	Vector3 up(0, 1, 0), left(-1, 0, 0), normal(0, 0, 1);
	view.transform_no_translation(up);
	view.transform_no_translation(left);
	view.transform_no_translation(normal);
	for (auto _ : p_state) {
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		// Half the height of the near plane for a 60 degree vertical angle: 0.1 * tan(30 degrees)
		// is about 0.058. Angle and depth range repeat the numbers in set_view.
		double top = 0.1 * tan(Math_PI / 6);
		glFrustum(-top * WIDTH / HEIGHT, top * WIDTH / HEIGHT, -top, top, 0.1, 100);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		glTranslatef(0, 0, -30);
		glBegin(GL_QUADS);
		for (const std::vector<Particle> &particles : b.peers) {
			for (const Particle &p : particles) {
				float lived = p.age + p.energy;
				// Avoids 0 / 0 when age and energy are both zero; such a particle gets the end
				// colour.
				float t = lived == 0.0f ? 1.0f : p.age / lived;
				// color_var bends the fade: 0 gives exponent 1, a linear blend, while 1 gives
				// exponent 4, so halfway through its life f is only 0.0625.
				float f = powf(t, powf(4.0f, d.color_var));
				Uint8 c = Uint8(d.color_start.r * (1 - f) + d.color_end.r * f);
				glColor4ub(c, c, c, c);
				glNormal3f(normal.x, normal.y, normal.z);
				// Corners run round the edge, as GL_QUADS needs: top right, bottom right, bottom
				// left, top left. Each lies p.size from the centre along both axes, so a size of
				// 0.5 makes a quad 1 unit wide.
				const Vector3 corners[4] = { p.position + (up - left) * p.size, p.position + (-up - left) * p.size,
					p.position + (left - up) * p.size, p.position + (up + left) * p.size };
				const float uvs[8] = { 0, 0, 0, 1, 1, 1, 1, 0 };
				for (int k = 0; k < 4; k++) {
					glTexCoord2f(uvs[2 * k], uvs[2 * k + 1]);
					glVertex3f(corners[k].x, corners[k].y, corners[k].z);
				}
			}
		}
		glEnd();
		glFinish();
	}
}
BENCHMARK(BM_Particles_DrawVector)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	bench().open();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	// The names must match the registered benchmark functions, with the node's side first as the
	// ratio's numerator.
	reporter.print_ratio("particle simulation nodes/vector (target 1.2)", "BM_Particles_SimulateNodes", "BM_Particles_SimulateVector");
	reporter.print_ratio("particle drawing nodes/vector (target 1.5)", "BM_Particles_DrawNodes", "BM_Particles_DrawVector");
	return 0;
}
