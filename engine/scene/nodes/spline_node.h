#ifndef SPLINE_NODE_H
#define SPLINE_NODE_H

#include "scene/nodes/node.h"
#include "types/math/color.h"
#include "types/math/spline.h"

// A node that carries a path (a Spline in the node's own space), stored
// with the scene as the "spline_points" property. While "display" is on,
// the node is connected to the renderer index's render_scene_signal and
// draws its control polygon as lines in display_color; it is never an
// indexed object itself, so it is drawn whenever the index draws anything.
class SplineNode : public Node {
	Spline spline;
	Color display_color = Color(0, 0, 255, 255);
	bool display = false; // true only while connected to the index

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void set_spline_points(const Variant &p_value);
	Variant get_spline_points() const;
	void draw_spline();

public:
	IOBJ_TYPE(SplineNode, Node)

	void set_spline(const Spline &p_spline) { spline = p_spline; }
	Spline &get_spline() { return spline; }
	// Without a renderer index to draw through, reports and stays off.
	void set_display(bool p_display);
	bool is_display() const { return display; }
	void set_display_color(const Color &p_color) { display_color = p_color; }
	Color get_display_color() const { return display_color; }

	SplineNode();
};

#endif
