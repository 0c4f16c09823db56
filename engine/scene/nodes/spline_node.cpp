/*
 * Connects a node's spline and display settings to the property system and draws the spline's
 * points as line segments. The constructor hooks _set, _get and _get_property_list to the node's
 * property signals, so property access by name arrives there. Points cross that border as one flat
 * real array, three numbers to a point. set_display ties draw_spline to the render signal of the
 * spatial index, and from then on the index decides when it runs.
 */
#include "scene/nodes/spline_node.h"

#include "render/renderer.h"
#include "render/spatial_indexer.h"

namespace {

// Looked up on each call instead of being kept; null without a renderer or without an index, so
// callers test it.
SpatialIndexer *current_indexer() {
	Renderer *renderer = Renderer::get_singleton();
	return renderer ? renderer->get_spatial_indexer() : nullptr;
}

} // namespace

SplineNode::SplineNode() {
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &SplineNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &SplineNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &SplineNode::_get_property_list);
	get_property_list_signal.connect(list_method);
}

void SplineNode::set_display(bool p_display) {
	SpatialIndexer *indexer = current_indexer();
	Method draw_method;
	// Built the same way for both branches, because disconnect has to be given the same object and
	// method that connect was given.
	draw_method.set(this, &SplineNode::draw_spline);
	if (!p_display) {
		// Switching off also works once the renderer is gone: there is then no signal left to
		// leave.
		if (indexer)
			indexer->render_scene_signal.disconnect(draw_method);
		display = false;
		return;
	}
	ERR_FAIL_COND(!indexer);
	indexer->render_scene_signal.connect(draw_method); // a second connect is refused by the signal
	display = true;
}

void SplineNode::draw_spline() {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	// The points are in the node's own space, so the world matrix has to be set before the first
	// line is drawn.
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, get_global_matrix());
	const Color colors[2] = { display_color, display_color };
	// One line per pair of neighbours: four points give three lines, and a spline of one point or
	// none draws nothing.
	for (int i = 0; i + 1 < spline.get_point_count(); i++) {
		const Vector3 ends[2] = { spline.get_point(i), spline.get_point(i + 1) };
		renderer->render_primitive(2, ends, nullptr, nullptr, colors, nullptr);
	}
}

void SplineNode::set_spline_points(const Variant &p_value) {
	// A value of another type, NIL included, is reported and leaves the points as they were.
	ERR_FAIL_COND(p_value.get_type() != Variant::REAL_ARRAY);
	// Whole triples only: seven numbers make two points and the seventh is ignored.
	int count = p_value.size() / 3;
	spline.set_point_count(count);
	for (int i = 0; i < count; i++) {
		Vector3 point(p_value.array_get_real(3 * i), p_value.array_get_real(3 * i + 1), p_value.array_get_real(3 * i + 2));
		spline.set_point(i, point);
	}
}

// Values hold no empty arrays, so a spline without points reads as NIL.
Variant SplineNode::get_spline_points() const {
	int count = spline.get_point_count();
	if (count == 0)
		return Variant();
	Variant points(Variant::REAL_ARRAY, 3 * count);
	for (int i = 0; i < count; i++) {
		Vector3 point = spline.get_point(i);
		points.array_set_real(3 * i, point.x);
		points.array_set_real(3 * i + 1, point.y);
		points.array_set_real(3 * i + 2, point.z);
	}
	return points;
}

void SplineNode::_set(const String &p_path, const Variant &p_value) {
	if (p_path == "display")
		set_display(p_value.get_bool());
	else if (p_path == "display_color")
		display_color = p_value.get_color();
	else if (p_path == "spline_points")
		set_spline_points(p_value);
}

void SplineNode::_get(const String &p_path, Variant &r_value) {
	if (p_path == "display")
		r_value = display;
	else if (p_path == "display_color")
		r_value = display_color;
	else if (p_path == "spline_points")
		r_value = get_spline_points();
	else if (p_path == "spline_pulls")
		r_value = Variant();
}

void SplineNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	// The two display settings are marked for editing, while the points below take the default
	// usage and so are stored with the scene.
	p_list->push_back(IAPI::PropertyInfo(Variant::BOOL, "display", IAPI::PropertyInfo::USAGE_EDITING));
	p_list->push_back(IAPI::PropertyInfo(Variant::COLOR, "display_color", IAPI::PropertyInfo::USAGE_EDITING));
	p_list->push_back(IAPI::PropertyInfo(Variant::REAL_ARRAY, "spline_points"));
	p_list->push_back(IAPI::PropertyInfo(Variant::REAL_ARRAY, "spline_pulls"));
}
