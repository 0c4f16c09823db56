#ifndef PHYSICS_H
#define PHYSICS_H

// Stand-in: the physics world with its bodies, which replaces this class.
// So far only what the scene main loop drives: one step at a time.
class Physics {
public:
	enum {
		DEFAULT_MAX_ITERATIONS = 10
	};

	explicit Physics(int p_max_iterations);
	// Advances the world by p_step seconds.
	void process(float p_step);
};

#endif
