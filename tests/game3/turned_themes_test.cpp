#include "collision/contact_recorder.h"
#include "collision/convex_polygon_volume.h"
#include "collision/physics_test_fixture.h"
#include "game3/turned_themes.h"

#include <functional>
#include <string>

using namespace Zennavold;

namespace {

class TurnedThemesTest : public PhysicsTest {
protected:
	Matrix4 placements[4];

	void SetUp() override {
		PhysicsTest::SetUp();
		for (int i = 0; i < 4; i++) {
			placements[i].load_translate(1, 0, 1);
			placements[i].rotate_y(i * Math_PI / 2);
		}
	}

	// Everything the kept block tests of p_volume answer under each turn,
	// for spheres on a lattice around the cell: the outcome and contacts of
	// each, or that the volume is no block there.
	std::string block_answers(const SphereBlockSeparator *const *p_blocks) const {
		std::string answers;
		SphereVolume sphere(0.7f);
		for (int turn = 0; turn < 4; turn++) {
			if (!p_blocks[turn]) {
				answers += "no block;";
				continue;
			}
			// Steps that differ by axis, so that few centres lie where two
			// axes tie and the block test leaves them undecided.
			for (float x = -0.7f; x <= 2.8f; x += 0.45f)
				for (float y = -0.6f; y <= 2.8f; y += 0.4f)
					for (float z = -0.8f; z <= 2.8f; z += 0.35f) {
						Matrix4 at;
						ContactRecorder contacts;
						answers += std::to_string(p_blocks[turn]->separate(placements[turn], sphere, at.load_translate(x, y, z), &contacts));
						for (const ContactRecorder::Contact &c : contacts.contacts)
							for (float f : { c.on_A.x, c.on_A.y, c.on_A.z, c.on_B.x, c.on_B.y, c.on_B.z })
								answers += " " + std::to_string(f);
						answers += ";";
					}
		}
		return answers;
	}
	std::string box_answers(const Rect3 *p_boxes) const {
		std::string answers;
		for (int turn = 0; turn < 4; turn++)
			for (const Vector3 &v : { p_boxes[turn].pos, p_boxes[turn].size })
				answers += std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z) + ";";
		return answers;
	}
	// What p_themes answers for theme 0 in a new query.
	std::string kept_answers(TurnedThemes &p_themes, const IRef<Volume> &p_volume) const {
		p_themes.begin_query();
		const SphereBlockSeparator *blocks[4];
		Rect3 boxes[4];
		for (int turn = 0; turn < 4; turn++) {
			blocks[turn] = p_themes.get_block(0, p_volume, turn, placements);
			boxes[turn] = p_themes.get_box(0, p_volume, turn, placements);
		}
		return box_answers(boxes) + block_answers(blocks);
	}
	// The same worked out anew.
	std::string fresh_answers(const IRef<Volume> &p_volume) const {
		SphereBlockSeparator separators[4];
		const SphereBlockSeparator *blocks[4];
		Rect3 boxes[4];
		for (int turn = 0; turn < 4; turn++) {
			blocks[turn] = separators[turn].describe(*p_volume.ptr(), placements[turn]) ? &separators[turn] : nullptr;
			boxes[turn] = p_volume->compute_AABB(placements[turn]);
		}
		return box_answers(boxes) + block_answers(blocks);
	}
};

// The cell's block: y 0..2 and 2 across, centred on the cell's middle.
IRef<Volume> cell_block() {
	const Plane planes[6] = {
		Plane(Vector3(1, 0, 0), 1), Plane(Vector3(-1, 0, 0), 1),
		Plane(Vector3(0, 1, 0), 2), Plane(Vector3(0, -1, 0), 0),
		Plane(Vector3(0, 0, 1), 1), Plane(Vector3(0, 0, -1), 1)
	};
	return IRef<Volume>(memnew(ConvexPolygonVolume(planes, 6)));
}

// The vertex of p_volume at the corner opposite p_vertex's.
int opposite_corner(const ConvexPolygonVolume &p_volume, int p_vertex) {
	Vector3 v = p_volume.get_vertex(p_vertex);
	for (int i = 0; i < p_volume.get_vertex_count(); i++)
		if (p_volume.get_vertex(i).distance_to(Vector3(-v.x, 2 - v.y, -v.z)) < 1e-4f)
			return i;
	return -1;
}

// A theme volume changed in place after a query, by any of its setters, is
// worked out again in the next query: the kept boxes and block tests answer
// as ones made from the changed volume, and each change alters some answer.
TEST_F(TurnedThemesTest, AVolumeChangedByAnySetterIsWorkedOutAgain) {
	typedef ConvexPolygonVolume C;
	const struct {
		const char *setter;
		std::function<void(C &)> change;
	} cases[] = {
		{ "set_vertex", [](C &r_c) { for (int v = 0; v < 8; v++) r_c.set_vertex(v, r_c.get_vertex(v) * Vector3(1, 0.5f, 1)); } },
		{ "set verts/", [](C &r_c) { for (int v = 0; v < 8; v++) r_c.set(String("verts/") + String::num(v), r_c.get_vertex(v) * Vector3(1.5f, 1, 1)); } },
		{ "set_face_index", [](C &r_c) { r_c.set_face_index(0, 0, opposite_corner(r_c, r_c.get_face_index(0, 0))); } },
		{ "set faces/ indices", [](C &r_c) {
			 Variant corners = r_c.get("faces/0/indices");
			 corners.array_set_int(0, opposite_corner(r_c, corners.array_get_int(0)));
			 r_c.set("faces/0/indices", corners);
		 } },
		{ "set_edge_v1", [](C &r_c) { for (int e = 0; e < 12; e++) r_c.set_edge_v1(e, opposite_corner(r_c, r_c.get_edge_v2(e))); } },
		{ "set_edge_v2", [](C &r_c) { for (int e = 0; e < 12; e++) r_c.set_edge_v2(e, opposite_corner(r_c, r_c.get_edge_v1(e))); } },
		{ "set edges/", [](C &r_c) {
			 for (int e = 0; e < 12; e++) {
				 String path = String("edges/") + String::num(e);
				 Variant ends = r_c.get(path);
				 ends.array_set_int(1, opposite_corner(r_c, ends.array_get_int(0)));
				 r_c.set(path, ends);
			 }
		 } },
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.setter);
		IRef<Volume> block = cell_block();
		TurnedThemes themes;
		std::string before = kept_answers(themes, block);
		ASSERT_EQ(before, fresh_answers(block));
		test.change(static_cast<C &>(*block.ptr()));
		std::string after = fresh_answers(block);
		EXPECT_NE(after, before) << "the change should show";
		EXPECT_EQ(kept_answers(themes, block), after);
	}
	expect_no_reports();
}

} // namespace
