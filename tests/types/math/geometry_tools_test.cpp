/*
 * Tests two operations on triangle lists: sorting closed surfaces into connected groups, and
 * wrapping faces in the outer shell of the grid cells they touch. Most inputs are boxes or a
 * single flat triangle, so the number of triangles expected can be counted by hand. Wrapping also
 * prints two lines, which one test collects by putting its own function in the global print hook
 * for the length of one call.
 */
#include "engine_test.h"
#include "math_test_util.h"

#include "types/math/geometry_tools.h"
#include "types/print_string.h"

#include <algorithm>
#include <vector>

namespace {

class GeometryToolsTest : public EngineTest {};

DVector<Face3> to_dvector(const std::vector<Face3> &p_faces) {
	DVector<Face3> out;
	for (const Face3 &f : p_faces)
		out.push_back(f);
	return out;
}

// The twelve triangles of a consistently wound box: every edge is shared
// with one neighbour that walks it the other way.
std::vector<Face3> box_faces(const Vector3 &p_pos, real_t p_size) {
	// Each entry is a corner number whose bits 2, 1 and 0 give x, y and z, so 6 is binary 110, the
	// corner (1, 1, 0). Neighbours in a row differ in one bit, which makes each row a walk around
	// one side of the box.
	static const int quads[6][4] = { { 7, 6, 4, 5 }, { 7, 3, 2, 6 }, { 7, 5, 1, 3 }, { 0, 2, 3, 1 }, { 0, 1, 5, 4 }, { 0, 4, 6, 2 } };
	std::vector<Face3> faces;
	for (const auto &q : quads) {
		Vector3 c[4];
		for (int k = 0; k < 4; k++)
			c[k] = p_pos + Vector3((q[k] >> 2) & 1, (q[k] >> 1) & 1, q[k] & 1) * p_size;
		// The two halves share the diagonal between c[0] and c[2]. The first walks it from c[2] to
		// c[0], the second from c[0] to c[2], as the matching of neighbours requires.
		faces.push_back(Face3(c[0], c[1], c[2]));
		faces.push_back(Face3(c[2], c[3], c[0]));
	}
	return faces;
}

TEST_F(GeometryToolsTest, GroupsClosedBoxes) {
	std::vector<Face3> one = box_faces(Vector3(), 1);
	DVector<DVector<Face3> > groups = Geometry::group_faces(to_dvector(one));
	ASSERT_EQ(groups.size(), 1);
	EXPECT_EQ(groups[0].size(), 12);

	// Two boxes, their triangles interleaved: each group keeps input order.
	std::vector<Face3> other = box_faces(Vector3(5, 0, 0), 2);
	// The boxes span x from 0 to 1 and from 5 to 7, so they share no edge and must end up in
	// separate groups.
	std::vector<Face3> both;
	for (int i = 0; i < 12; i++) {
		both.push_back(one[i]);
		both.push_back(other[i]);
	}
	groups = Geometry::group_faces(to_dvector(both));
	ASSERT_EQ(groups.size(), 2);
	for (int g = 0; g < 2; g++) {
		DVector<Face3> group = groups[g];
		ASSERT_EQ(group.size(), 12);
		const std::vector<Face3> &source = g == 0 ? one : other;
		for (int i = 0; i < 12; i++)
			EXPECT_EQ(group[i].vertex[0], source[i].vertex[0]);
	}
	expect_no_reports();
}

TEST_F(GeometryToolsTest, OpenEdgesLeaveTheirTrianglesOut) {
	std::vector<Face3> faces = box_faces(Vector3(), 1);
	// Without this triangle, its three neighbours each have one open edge. They are dropped with
	// one report apiece, which leaves 12 - 1 - 3 = 8 triangles in the group.
	faces.erase(faces.begin() + 4);
	DVector<DVector<Face3> > groups = Geometry::group_faces(to_dvector(faces));
	ASSERT_EQ(groups.size(), 1);
	EXPECT_EQ(groups[0].size(), 8);
	std::vector<CapturedReport> got = take_reports();
	ASSERT_EQ(got.size(), 3u);
	for (const CapturedReport &r : got) {
		EXPECT_EQ(r.file, "types/math/geometry_tools.cpp");
		EXPECT_EQ(r.message, "Index p_faces[p_index].links[i].face out of size (len).");
	}
}

TEST_F(GeometryToolsTest, AnEdgeSharedThreeWaysFailsTheGrouping) {
	Vector3 a(0, 0, 0), b(1, 0, 0);
	// The first face walks the edge from a to b and the other two walk it from b to a, so the
	// third finds its partner already taken. The whole grouping then fails and returns no groups,
	// not even a partial result.
	std::vector<Face3> faces = {
		Face3(a, b, Vector3(0, 1, 0)),
		Face3(b, a, Vector3(0, -1, 0)),
		Face3(b, a, Vector3(0, 0, 1)),
	};
	DVector<DVector<Face3> > groups = Geometry::group_faces(to_dvector(faces));
	EXPECT_EQ(groups.size(), 0);
	std::vector<std::string> messages = report_messages();
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[0], "already linked\n");
	EXPECT_EQ(messages[1], "Condition ' error ' failed. returned: DVector< DVector< Face3 > >()");
	// Clears the expected reports, so that the check below concerns only the empty input, which
	// must give no groups and no report.
	take_reports();

	EXPECT_EQ(Geometry::group_faces(DVector<Face3>()).size(), 0);
	expect_no_reports();
}

// Every output vertex on the lattice of the grid that starts at the grown
// box's corner.
void expect_on_lattice(const DVector<Face3> &p_faces, const Vector3 &p_origin, const Vector3 &p_voxel) {
	for (int i = 0; i < p_faces.size(); i++) {
		Face3 f = p_faces[i];
		for (const Vector3 &v : f.vertex) {
			// Dividing by the voxel size turns the position into cell units, where a lattice point
			// has whole coordinates on all three axes.
			Vector3 cell = (v - p_origin) / p_voxel;
			EXPECT_TRUE(vectors_near(cell, Vector3(roundf(cell.x), roundf(cell.y), roundf(cell.z)), 1e-3));
		}
	}
}

// Shared with capture_print, which receives only the text and so has no other place to store it. A
// test must clear it before use.
std::vector<std::string> printed;

void capture_print(String p_text) {
	printed.push_back(p_text.utf8().get_data());
}

TEST_F(GeometryToolsTest, WrapPrintsTheBoxAndTheVoxelSize) {
	PrintFunc previous = print_func;
	print_func = capture_print;
	printed.clear();
	Geometry::wrap_faces(to_dvector({ Face3(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 1, 0)) }));
	// The hook is restored before the first ASSERT, since a failing ASSERT leaves the test at once
	// and later tests would still print into the list.
	print_func = previous;
	ASSERT_EQ(printed.size(), 2u);
	// The grown box (position, then size) and the voxel size.
	const struct {
		const char *prefix;
		int values;
	} lines[] = { { "AABB Size: ", 6 }, { "voxelsize: ", 3 } };
	for (int i = 0; i < 2; i++) {
		// Searching backwards from position 0 can match only at the start of the line, so a result
		// of 0 means that the line begins with the prefix.
		EXPECT_EQ(printed[i].rfind(lines[i].prefix, 0), 0u) << printed[i];
		// Commas stand between the values, so six values have five commas and three have two.
		EXPECT_EQ(std::count(printed[i].begin(), printed[i].end(), ','), lines[i].values - 1) << printed[i];
	}
}

TEST_F(GeometryToolsTest, WrapOutlinesTheSolidCells) {
	// Box 2 x 1 x 0, grown to 2.02 x 1.02 x 0.02: 3 x 2 x 1 cells. The
	// triangle misses only the cell at (2, 1): the outline of the other five
	// is 20 sides of two triangles each.
	DVector<Face3> faces = to_dvector({ Face3(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 1, 0)) });
	// The five cells have 10 sides facing along z and 10 around their outline, which makes 20
	// sides and 40 triangles.
	DVector<Face3> wrapped = Geometry::wrap_faces(faces);
	EXPECT_EQ(wrapped.size(), 40);
	expect_on_lattice(wrapped, Vector3(-0.01, -0.01, -0.01), Vector3(2.02 / 3, 1.02 / 2, 0.02));
	// The lattice has x at about -0.01, 0.66, 1.34 and 2.01, and y at -0.01, 0.5 and 1.01. Only
	// the outer corner of the empty cell, at (2.01, 1.01), passes both limits.
	for (int i = 0; i < wrapped.size(); i++) {
		for (const Vector3 &v : wrapped[i].vertex)
			EXPECT_FALSE(v.x > 1.5 && v.y > 0.6) << "the empty corner cell is outside";
	}
	expect_no_reports();
}

TEST_F(GeometryToolsTest, WrapOfAClosedBoxIsItsOuterShell) {
	// 3 units: 4 cells per axis, every border cell solid, the inside sealed.
	DVector<Face3> wrapped = Geometry::wrap_faces(to_dvector(box_faces(Vector3(), 3)));
	// Six sides of 4 x 4 cells with two triangles each give 192. Triangles around the sealed
	// hollow would raise the count.
	EXPECT_EQ(wrapped.size(), 6 * 16 * 2);
	for (int i = 0; i < wrapped.size(); i++) {
		Face3 f = wrapped[i];
		for (const Vector3 &v : f.vertex) {
			// The box from 0 to 3 grows by 0.01 each way, so a vertex on the shell has at least
			// one coordinate at -0.01 or 3.01.
			bool on_shell = fabsf(v.x + 0.01f) < 1e-4 || fabsf(v.x - 3.01f) < 1e-4 || fabsf(v.y + 0.01f) < 1e-4 ||
					fabsf(v.y - 3.01f) < 1e-4 || fabsf(v.z + 0.01f) < 1e-4 || fabsf(v.z - 3.01f) < 1e-4;
			EXPECT_TRUE(on_shell);
		}
	}
}

TEST_F(GeometryToolsTest, LongAxesGetASingleCell) {
	// 60 units along x: one cell there, 2 x 1 along y and z.
	DVector<Face3> faces = to_dvector({ Face3(Vector3(0, 0, 0), Vector3(60, 0, 0), Vector3(0, 1, 0)) });
	DVector<Face3> wrapped = Geometry::wrap_faces(faces);
	ASSERT_GT(wrapped.size(), 0);
	// The limits start beyond any coordinate expected here, so the first vertex replaces both.
	real_t min_x = 1e9, max_x = -1e9;
	for (int i = 0; i < wrapped.size(); i++) {
		for (const Vector3 &v : wrapped[i].vertex) {
			min_x = MIN(min_x, v.x);
			max_x = MAX(max_x, v.x);
		}
	}
	EXPECT_NEAR(min_x, -0.01, 1e-4);
	EXPECT_NEAR(max_x, 60.01, 1e-3);
	expect_on_lattice(wrapped, Vector3(-0.01, -0.01, -0.01), Vector3(60.02, 1.02 / 2, 0.02));
	EXPECT_EQ(Geometry::wrap_faces(DVector<Face3>()).size(), 0);
}

} // namespace
