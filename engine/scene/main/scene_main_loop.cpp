#include "scene/main/scene_main_loop.h"

#include "physics/physics.h"
#include "render/renderer.h"
#include "scene/main/scene_network.h"
#include "scene/nodes/camera_node.h"
#include "scene/nodes/scene_node.h"
#include "types/performance_metrics.h"
#include "types/script_detach.h"
#include "types/script_lending.h"

SceneMainLoop *SceneMainLoop::singleton = nullptr;

SceneMainLoop::SceneMainLoop() :
		frame_phase(frame_process_signal, Node::CALLBACK_FLAG_NORMAL, process_flags),
		physics_phase(physics_process_signal, Node::CALLBACK_FLAG_PHYSICS, process_flags),
		post_frame_phase(post_frame_process_signal, Node::CALLBACK_FLAG_POST, process_flags) {
	ERR_FAIL_COND(singleton && singleton!=this);
	singleton = this;
	physics = memnew(Physics(Physics::DEFAULT_MAX_ITERATIONS));
	network = memnew(SceneNetwork);
	// Scripts reach both through the loop, which alone frees them.
	script_lend(script_lending_address(physics));
	script_lend(script_lending_address(network));
}

// A script still holding one of the loop's parts gets "invalid 'self'".
template <class T>
static void release_lent_part(T *p_part) {
	script_end_lending(script_lending_address(p_part));
	script_detach(p_part);
	memdelete(p_part);
}

// The tree is released without being told it leaves the scene: its nodes
// leave the phases as they go, and the phases let go of the rest.
SceneMainLoop::~SceneMainLoop() {
	if (physics)
		release_lent_part(physics);
	if (network)
		release_lent_part(network);
	scene_tree = IRef<SceneNode>();
	if (singleton == this)
		singleton = nullptr;
}

void SceneMainLoop::event(const InputEvent &p_event) {
	if (event_count < EVENT_QUEUE_MAX)
		event_queue[event_count++] = p_event;
}

void SceneMainLoop::request_quit() {
	request_quit_user();
}

void SceneMainLoop::init() {
	init_user();
}

void SceneMainLoop::finish() {
	finish_user();
}

bool SceneMainLoop::iteration(float p_time) {
	if (double(p_time) > 0.2)
		return false;
	// A script reached from this step (a node's process, a slot) may try to
	// delete the loop; it must not free what the step still uses.
	ScriptLent stepping(this);
	time_accumulator += p_time;
	for (int i = 0; i < event_count; i++)
		event_user(event_queue[i]);
	event_count = 0;

	PerformanceSectionFrame process_frame(PerformanceMetrics::SECTION_PROCESS);
	// A non-zero frame runs as one slice of its whole time; a zero frame
	// has no physics slice.
	float step = time_accumulator;
	int slices = step != 0 ? 1 : 0;
	float frame_time = step * slices;
	{
		PERFORMANCE_AREA(area, PerformanceMetrics::SECTION_PROCESS, "frame_process");
		frame_process_signal.call(frame_time);
	}
	run_physics_slices(slices, step);
	{
		PERFORMANCE_AREA(area, PerformanceMetrics::SECTION_PROCESS, "post_process");
		post_frame_process_signal.call(frame_time);
	}
	time_accumulator -= frame_time;
	return iteration_user(frame_time);
}

void SceneMainLoop::run_physics_slices(int p_slices, float p_step) {
	PerformanceSectionFrame physics_frame(PerformanceMetrics::SECTION_PHYSICS);
	PERFORMANCE_AREA(all_slices, PerformanceMetrics::SECTION_PHYSICS, "all_slices");
	bool running = (process_flags & Node::MODE_FLAG_GAME) && !(process_flags & Node::MODE_FLAG_PAUSE);
	for (int i = 0; running && i < p_slices; i++) {
		{
			PERFORMANCE_AREA(area, PerformanceMetrics::SECTION_PHYSICS, "physics_process");
			physics_process_signal.call(p_step);
		}
		PERFORMANCE_AREA(area, PerformanceMetrics::SECTION_PHYSICS, "physics");
		if (physics) // a refused second loop has no world
			physics->process(p_step);
	}
}

void SceneMainLoop::draw() {
	PERFORMANCE_AREA(area, PerformanceMetrics::SECTION_PROCESS, "render");
	draw_current_camera();
	draw_user();
}

void SceneMainLoop::draw_current_camera() {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	renderer->frame_begin();
	renderer->render_clear(Renderer::CLEAR_COLOR_DEPTH, Color(80, 80, 100, 255), 1.0);
	IRef<CameraNode> camera = get_current_camera();
	if (!camera.is_null())
		camera->render();
	renderer->frame_end();
}

void SceneMainLoop::set_scene_tree(IRef<SceneNode> p_root) {
	if (p_root.get_shared() == scene_tree.get_shared())
		return;
	IRef<SceneNode> old_root = scene_tree; // alive while its nodes' exit runs
	if (!old_root.is_null())
		old_root->set_inside_scene_tree(false);
	scene_tree = p_root;
	if (!scene_tree.is_null())
		scene_tree->set_inside_scene_tree(true);
}

IRef<SceneNode> SceneMainLoop::get_scene_tree() const {
	return scene_tree;
}

void SceneMainLoop::set_current_camera(IRef<CameraNode> p_camera) {
	current_camera = WeakRef<CameraNode>(p_camera);
}

IRef<CameraNode> SceneMainLoop::get_current_camera() const {
	return current_camera.get_ref();
}
