/*
 * Checks a spline node through its named properties and through the lines it draws. Points go in
 * as a flat real array and are read back both from the spline and from the property. Display is
 * tested by rendering the tree under the fixture's root and comparing the recorded line calls, so
 * a node has to be in that tree and switched to display before lines are expected. Each test also
 * settles which error reports it caused, since leftover ones fail the closing check.
 */
#include "scene/drawn_node_test_support.h"
#include "scene/nodes/spline_node.h"

#include <algorithm>

namespace {

const char *const SPLINE_FILE = "scene/nodes/spline_node.cpp";

class SplineNodeTest : public DrawnNodeTest {
protected:
	IRef<SplineNode> make_spline() {
		IRef<SplineNode> node = memnew(SplineNode);
		root->add_child(node);
		return node;
	}
	static Variant reals(const std::vector<double> &p_values) {
		Variant array(Variant::REAL_ARRAY, int(p_values.size()));
		for (size_t i = 0; i < p_values.size(); i++)
			array.array_set_real(int(i), p_values[i]);
		return array;
	}
	// Keeps the recorded calls that begin with "render_primitive 2", so other renderer calls in
	// the same frame don't disturb the comparison.
	static std::vector<std::string> lines_of(const std::vector<std::string> &p_calls) {
		std::vector<std::string> out;
		std::copy_if(p_calls.begin(), p_calls.end(), std::back_inserter(out), [](const std::string &c) { return c.find("render_primitive 2") == 0; });
		return out;
	}
};

TEST_F(SplineNodeTest, PointsAreStoredAsTriplesOfReals) {
	IRef<SplineNode> node = make_spline();
	// Seven reals make two whole triples; the seventh is dropped, so six come back.
	node->set("spline_points", reals({ 1, 2, 3, 4, 5, 6, 7 }));
	ASSERT_EQ(node->get_spline().get_point_count(), 2);
	EXPECT_EQ(node->get_spline().get_point(1).z, 6.0f);
	Variant back = node->get("spline_points");
	ASSERT_EQ(back.get_type(), Variant::REAL_ARRAY);
	ASSERT_EQ(back.size(), 6);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(back.array_get_real(i), i + 1.0);

	// A value of another type is reported and leaves the two stored points as they were.
	node->set("spline_points", 5);
	expect_single_report(SPLINE_FILE, "Condition ' p_value.get_type() != Variant::REAL_ARRAY ' failed.");
	EXPECT_EQ(node->get_spline().get_point_count(), 2);

	node->get_spline().set_point_count(0);
	EXPECT_EQ(node->get("spline_points").get_type(), Variant::NIL) << "values hold no empty arrays";
	expect_no_reports();
}

TEST_F(SplineNodeTest, PropertiesAndTheirListing) {
	IRef<SplineNode> node = make_spline();
	EXPECT_EQ(node->get("display_color").get_color().to_32(), Color(0, 0, 255, 255).to_32());
	EXPECT_FALSE(node->get("display").get_bool());
	node->set("spline_points", reals({ 1, 1, 1 }));
	// These pulls don't fit the single point: nothing reads back, the point count stays 1 and no
	// report is raised.
	node->set("spline_pulls", reals({ 9, 9, 9, 9, 9, 9 }));
	EXPECT_EQ(node->get("spline_pulls").get_type(), Variant::NIL);
	EXPECT_EQ(node->get_spline().get_point_count(), 1);

	List<IAPI::PropertyInfo> list;
	node->get_property_list(&list);
	std::vector<std::string> tail;
	std::vector<int> usage;
	// The node's own properties are the last four of the list, after the inherited ones.
	for (int i = list.size() - 4; i < list.size(); i++) {
		tail.push_back(str(list[i].path));
		usage.push_back(int(list[i].usage_flags));
	}
	EXPECT_EQ(tail, (std::vector<std::string>{ "display", "display_color", "spline_points", "spline_pulls" }));
	EXPECT_EQ(usage, (std::vector<int>{ 4, 4, 7, 7 }));
	expect_no_reports();
}

// Two segments for three points, coloured, with the node's matrix; one
// connection however often display is turned on, none once it is off.
TEST_F(SplineNodeTest, DisplayDrawsTheControlPolygonInTheNodesFrame) {
	IRef<SplineNode> node = make_spline();
	node->set_local_matrix(translation(0, 5, 0));
	node->set("spline_points", reals({ 0, 0, 0, 1, 0, 0, 1, 1, 0 }));
	node->set("display_color", Color(10, 20, 30, 40));
	EXPECT_TRUE(lines_of(render_from()).empty());

	node->set("display", true);
	// Had the second switch connected again, each segment would appear twice and the exact
	// comparison below would fail.
	node->set("display", true);
	EXPECT_TRUE(node->is_display());
	const std::vector<std::string> expected = {
		"render_primitive 2 (0,0,0) (1,0,0) (10,20,30,40) (10,20,30,40)",
		"render_primitive 2 (1,0,0) (1,1,0) (10,20,30,40) (10,20,30,40)",
	};
	EXPECT_EQ(lines_of(render_from()), expected);
	// The points are drawn in local coordinates; the node's offset of 5 reaches the renderer as
	// the world matrix, which still holds it after the render.
	EXPECT_EQ(renderer->render_get_matrix(Renderer::MATRIX_WORLD).get_translation().y, 5.0f);

	node->set("display", false);
	EXPECT_TRUE(lines_of(render_from()).empty());
	expect_no_reports();
}

TEST_F(SplineNodeTest, DisplayWithoutAnIndexReportsAndStaysOff) {
	IRef<SplineNode> node = make_spline();
	// Must be off before display is set, as the node looks for the index at that moment.
	renderer->has_indexer = false;
	node->set("display", true);
	expect_single_report(SPLINE_FILE, "Condition ' !indexer ' failed.");
	EXPECT_FALSE(node->get("display").get_bool());
	renderer->has_indexer = true;
}

TEST_F(SplineNodeTest, ADestroyedNodeLeavesTheIndex) {
	IRef<SplineNode> node = make_spline();
	node->set("spline_points", reals({ 0, 0, 0, 1, 0, 0 }));
	node->set("display", true);
	// The tree holds a reference too, so the node is destroyed only when both this one and the
	// local one are gone. Display is still on at that point.
	root->remove_child(node);
	node = IRef<SplineNode>();
	EXPECT_TRUE(lines_of(render_from()).empty());
	expect_no_reports();
}

} // namespace
