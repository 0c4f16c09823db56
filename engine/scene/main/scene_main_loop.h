#ifndef SCENE_MAIN_LOOP_H
#define SCENE_MAIN_LOOP_H

#include "main/input_event.h"
#include "scene/main/main_loop.h"
#include "scene/main/node_phase.h"
#include "types/iapi/iref.h"
#include "types/signals/signals.h"

class CameraNode;
class Node;
class Physics;
class SceneNetwork;
class SceneNode;

// The engine's main loop for scenes, one per process. It queues the input
// of a frame, then runs the frame in three phases (frame, physics, post),
// each announced by a signal that the nodes inside the scene tree join as
// their process flags select, steps the physics world and draws the current
// camera's view. The _user hooks and draw_current_camera are where scripts
// customise it.
class SceneMainLoop : public MainLoop {
public:
	enum {
		EVENT_QUEUE_MAX = 512
	};

private:
	static SceneMainLoop *singleton; // the first loop made, while it lives

	InputEvent event_queue[EVENT_QUEUE_MAX]; // input since the last iteration
	int event_count = 0; // queued events; the rest of the queue is stale
	WeakRef<CameraNode> current_camera; // never keeps the camera alive
	IRef<SceneNode> scene_tree;
	// Both owned; null in a loop refused as a second instance.
	SceneNetwork *network = nullptr;
	Physics *physics = nullptr;
	int process_flags = 0; // Node's MODE_FLAG_ bits
	float time_accumulator = 0; // always back to 0 after an iteration
	int client_index = 0; // kept for scripts; the engine does not read it

	void run_physics_slices(int p_slices, float p_step);

public:
	Signal<Method1<float> > frame_process_signal; // the frame time
	Signal<Method1<float> > physics_process_signal; // the physics step
	Signal<Method1<float> > post_frame_process_signal; // the frame time
	Signal<Method1<IRef<Node> > > node_enter_scene_signal;
	Signal<Method1<IRef<Node> > > node_exit_scene_signal;
	// The nodes each phase signal calls, declared after the signals, which
	// outlive them.
	NodePhase frame_phase;
	NodePhase physics_phase;
	NodePhase post_frame_phase;

	static SceneMainLoop *get_singleton() { return singleton; }

	void event(const InputEvent &p_event) override;
	void request_quit() override;
	void init() override;
	// A step longer than 0.2 s does nothing: its input waits for the next.
	bool iteration(float p_time) override;
	void draw() override;
	void finish() override;

	virtual void event_user(const InputEvent &p_event) {}
	virtual void init_user() {}
	virtual void request_quit_user() {}
	// True ends the frame loop.
	virtual bool iteration_user(float p_time) { return false; }
	// Begins a renderer frame, clears it and draws the current camera's view.
	virtual void draw_current_camera();
	virtual void draw_user() {}
	virtual void finish_user() {}

	// The old tree leaves the scene before the new one enters.
	void set_scene_tree(IRef<SceneNode> p_root);
	IRef<SceneNode> get_scene_tree() const;
	void set_process_flags(int p_flags) { process_flags = p_flags; }
	int get_process_flags() const { return process_flags; }
	Physics *get_physics() const { return physics; }
	SceneNetwork *get_network() const { return network; }
	void set_current_camera(IRef<CameraNode> p_camera);
	// Null when none was set or it has been freed.
	IRef<CameraNode> get_current_camera() const;
	void set_client_index(int p_index) { client_index = p_index; }
	int get_client_index() const { return client_index; }

	SceneMainLoop();
	// Clears the singleton when it is this loop.
	~SceneMainLoop() override;
};

#endif
