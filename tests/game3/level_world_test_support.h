#ifndef LEVEL_WORLD_TEST_SUPPORT_H
#define LEVEL_WORLD_TEST_SUPPORT_H

#include <memory>
#include <vector>

#include "collision/convex_polygon_volume.h"
#include "collision/sphere_volume.h"
#include "game3/level_test_support.h"
#include "game3/map_render.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"

const char *const MAP_COLLISION_FILE = "game3/map_collision.cpp";
const char *const MAP_RENDER_FILE = "game3/map_render.cpp";

// A block filling its cell: in cell space the cell's centre sits at the
// floor, so the block spans y 0..floor height.
inline IRef<Volume> cell_block(float p_cell_size, float p_floor_height) {
	float half = p_cell_size / 2;
	const Plane planes[6] = {
		Plane(Vector3(1, 0, 0), half), Plane(Vector3(-1, 0, 0), half),
		Plane(Vector3(0, 1, 0), p_floor_height), Plane(Vector3(0, -1, 0), 0),
		Plane(Vector3(0, 0, 1), half), Plane(Vector3(0, 0, -1), half)
	};
	return IRef<Volume>(memnew(ConvexPolygonVolume(planes, 6)));
}

// A level test with the scene main loop's physics world: bodies made here
// are freed (unregistering themselves) before the world goes, and the
// catalogue gains themes with volumes and models as a test asks.
class LevelWorldTest : public LevelTest {
	struct BodyDeleter {
		void operator()(PhysicsBody *p_body) const { memdelete(p_body); }
	};
	std::vector<std::unique_ptr<PhysicsBody, BodyDeleter> > bodies;

protected:
	void TearDown() override {
		bodies.clear();
		LevelTest::TearDown();
	}

	Physics *world() const { return loop->get_physics(); }

	int add_theme(int p_floor_type, const IRef<Volume> &p_volume, const IRef<Mesh> &p_model = IRef<Mesh>(), const IRef<Mesh> &p_editor_model = IRef<Mesh>()) {
		Zennavold::FloorThemeModel theme;
		theme.floor_type = p_floor_type;
		theme.volume = p_volume;
		theme.model = p_model;
		theme.editor_model = p_editor_model;
		return data->add_floor(theme);
	}
	IRef<Zennavold::MapRender> add_render(const IRef<Zennavold::Map> &p_map) {
		IRef<Zennavold::MapRender> render = memnew(Zennavold::MapRender(p_map, data));
		root->add_child(render);
		return render;
	}
	RigidBody *drop_sphere(const Vector3 &p_at, float p_radius = 0.5f) {
		RigidBody *body = memnew(RigidBody(1, IRef<Volume>(memnew(SphereVolume(p_radius)))));
		Matrix4 at;
		body->set_transform(at.load_translate(p_at));
		bodies.emplace_back(body);
		world()->register_body(body);
		return body;
	}
	StaticBody *add_static(const IRef<Volume> &p_volume, const Vector3 &p_at) {
		StaticBody *body = memnew(StaticBody(p_volume));
		Matrix4 at;
		body->teleport(at.load_translate(p_at));
		bodies.emplace_back(body);
		world()->register_body(body);
		return body;
	}
	void run(float p_seconds) {
		for (int i = 0; i < int(p_seconds * 60 + 0.5f); i++)
			world()->process(1.0f / 60);
	}
};

#endif
