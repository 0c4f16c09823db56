#ifndef SCENE_PHYSICS_H
#define SCENE_PHYSICS_H

#include "scene/main/scene_main_loop.h"

class Physics;

// The physics world of the scene main loop, or null without a loop (or in
// a loop refused as a second instance).
inline Physics *scene_physics() {
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	return loop ? loop->get_physics() : nullptr;
}

#endif
