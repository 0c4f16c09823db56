#ifndef SCENE_BODY_H
#define SCENE_BODY_H

class PhysicsBody;

// The body a physics body node owns. It is registered with the scene main
// loop's world from the moment it is handed over (inside the scene tree or
// not; without a loop, from the next scene entry on) and leaves the world
// when the node leaves the scene or the body is freed. Null or owned:
// nothing else deletes it.
class SceneBody {
	PhysicsBody *body = nullptr;

public:
	PhysicsBody *get() const { return body; }
	// Takes the body out of its world and frees it.
	void clear();
	// Frees the current body first, then owns and registers p_body.
	void set(PhysicsBody *p_body);
	void enter_scene();
	void exit_scene();

	SceneBody() {}
	SceneBody(const SceneBody &) = delete;
	SceneBody &operator=(const SceneBody &) = delete;
	~SceneBody() { clear(); }
};

#endif
