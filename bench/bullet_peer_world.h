#ifndef BULLET_PEER_WORLD_H
#define BULLET_PEER_WORLD_H

// The peer of the physics benchmarks: Bullet's discrete dynamics world set
// up as the engine's worlds are (gravity 9.8 down, 10 solver iterations),
// with one static ground and unit-mass bodies.

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

class BulletPeerWorld {
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher{ &configuration };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;

public:
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &configuration };
	btStaticPlaneShape plane{ btVector3(0, 1, 0), 0 }; // the ground unless another is given
	std::unique_ptr<btRigidBody> ground;
	std::vector<std::unique_ptr<btRigidBody> > bodies; // in the order added

	// p_ground_shape (the plane y = 0 when null) must outlive the world.
	explicit BulletPeerWorld(btCollisionShape *p_ground_shape = nullptr) {
		world.setGravity(btVector3(0, -9.8f, 0));
		world.getSolverInfo().m_numIterations = 10;
		ground.reset(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, p_ground_shape ? p_ground_shape : &plane)));
		world.addRigidBody(ground.get());
	}

	~BulletPeerWorld() {
		for (auto &b : bodies)
			world.removeRigidBody(b.get());
		world.removeRigidBody(ground.get());
	}

	// A body of mass 1 with p_shape (which must outlive the world) at p_at;
	// p_never_sleep keeps it simulated at rest, as the engine's bodies are.
	void add_body(btCollisionShape *p_shape, float p_x, float p_y, float p_z, bool p_never_sleep) {
		btVector3 inertia;
		p_shape->calculateLocalInertia(1, inertia);
		btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, p_shape, inertia);
		info.m_startWorldTransform.setOrigin(btVector3(p_x, p_y, p_z));
		bodies.emplace_back(new btRigidBody(info));
		if (p_never_sleep)
			bodies.back()->setActivationState(DISABLE_DEACTIVATION);
		world.addRigidBody(bodies.back().get());
	}

	// Steps 60 times, so contacts have settled.
	void settle(float p_step) {
		for (int i = 0; i < 60; i++)
			world.stepSimulation(p_step, 0);
	}

	// Settles, then times one step per iteration.
	void time_settled_steps(benchmark::State &p_state, float p_step) {
		settle(p_step);
		for (auto _ : p_state)
			world.stepSimulation(p_step, 0);
	}
};

#endif
