#include "scene/nodes/scene_body.h"

#include "physics/physics.h"
#include "scene/nodes/scene_physics.h"
#include "types/script_lending.h"

// Deleting a body takes it out of the world it is in.
void SceneBody::clear() {
	if (!body)
		return;
	script_end_lending(script_lending_address(body));
	memdelete(body);
	body = nullptr;
}

// Scripts reach the body through its node, which alone frees it.
void SceneBody::set(PhysicsBody *p_body) {
	clear();
	body = p_body;
	if (body)
		script_lend(script_lending_address(body));
	enter_scene();
}

void SceneBody::enter_scene() {
	Physics *physics = scene_physics();
	if (body && physics)
		physics->register_body(body);
}

void SceneBody::exit_scene() {
	Physics *physics = scene_physics();
	if (body && physics)
		physics->remove_body(body);
}
