#include "collision/physics_test_fixture.h"

#include "collision/convex_polygon_volume.h"
#include "collision/face_set.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "collision/triangle_mesh_volume.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"

#include <memory>

namespace {

struct ConvexBodyDeleter {
	void operator()(PhysicsBody *p_body) const { memdelete(p_body); }
};
typedef std::unique_ptr<PhysicsBody, ConvexBodyDeleter> OwnedBody;

class ConvexWorldTest : public PhysicsTest {
protected:
	Physics world;
	std::vector<OwnedBody> bodies;

	// The bodies hold their volumes, which must go before the records do.
	void TearDown() override {
		bodies.clear();
		PhysicsTest::TearDown();
	}

	template <class T>
	T *add(T *p_body) {
		bodies.emplace_back(p_body);
		world.register_body(p_body);
		return p_body;
	}

	StaticBody *add_static(Volume *p_volume) {
		StaticBody *body = add(memnew(StaticBody(p_volume)));
		body->teleport(Matrix4());
		return body;
	}

	RigidBody *add_rigid(Volume *p_volume, const Vector3 &p_at) {
		RigidBody *body = add(memnew(RigidBody(1, p_volume)));
		body->set_transform(translated(p_at.x, p_at.y, p_at.z));
		return body;
	}

	void run(float p_seconds) {
		for (int i = 0; i < int(p_seconds * 60 + 0.5f); i++)
			world.process(1.0f / 60);
	}
};

// A flat grid of p_cells × p_cells squares, two triangles each, facing up.
DVector<Face3> ground_grid(int p_cells, float p_size) {
	std::vector<Face3> faces;
	for (int i = 0; i < p_cells; i++)
		for (int j = 0; j < p_cells; j++) {
			float x = i * p_size - p_cells * p_size / 2, z = j * p_size - p_cells * p_size / 2;
			Vector3 a(x, 0, z), b(x + p_size, 0, z), c(x, 0, z + p_size), d(x + p_size, 0, z + p_size);
			faces.push_back(Face3(a, b, c)); // (c2 − c0) × (c1 − c0) is +y
			faces.push_back(Face3(b, d, c));
		}
	return faces_of(faces);
}

TEST_F(ConvexWorldTest, AStackOfThreeBoxesStillStandsAfterFiveSeconds) {
	add_static(memnew(PlaneVolume));
	std::vector<RigidBody *> stack;
	for (int i = 0; i < 3; i++)
		stack.push_back(add_rigid(memnew(ConvexPolygonVolume(Vector3(0.5f, 0.5f, 0.5f))), Vector3(0, 0.5f + i, 0)));
	run(5);
	for (int i = 0; i < 3; i++) {
		Vector3 at = stack[i]->get_transform().get_translation();
		EXPECT_NEAR(at.x, 0, 0.05) << "box " << i;
		EXPECT_NEAR(at.z, 0, 0.05) << "box " << i;
		EXPECT_NEAR(at.y, 0.5f + i, 0.1) << "box " << i;
	}
	expect_no_reports();
}

TEST_F(ConvexWorldTest, AFastSphereDoesNotPassAThinMeshWall) {
	add_static(memnew(TriangleMeshVolume(faces_of({ Face3(Vector3(0, -10, -10), Vector3(0, 10, -10), Vector3(0, 10, 10)), Face3(Vector3(0, -10, -10), Vector3(0, 10, 10), Vector3(0, -10, 10)) }))));
	RigidBody *ball = add_rigid(memnew(SphereVolume(0.5f)), Vector3(-5, 0, 0));
	ball->set_affected_by_gravity(false);
	ball->set_linear_velocity(Vector3(100, 0, 0));
	run(1);
	EXPECT_LT(ball->get_transform().get_translation().x, 0);
	expect_no_reports();
}

TEST_F(ConvexWorldTest, SpheresRestOnATenThousandTriangleMesh) {
	add_static(memnew(TriangleMeshVolume(ground_grid(71, 1))));
	std::vector<RigidBody *> balls;
	for (int i = 0; i < 10; i++)
		balls.push_back(add_rigid(memnew(SphereVolume(0.5f)), Vector3(i * 3.0f - 15, 2, i * 1.3f - 5)));
	run(4);
	for (RigidBody *ball : balls)
		EXPECT_NEAR(ball->get_transform().get_translation().y, 0.5f, 0.05);
	expect_no_reports();
}

} // namespace
