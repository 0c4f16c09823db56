#ifndef PRIMITIVE_LIST_NODE_H
#define PRIMITIVE_LIST_NODE_H

#include "render/material.h"
#include "render/texture.h"
#include "scene/nodes/visual_node.h"
#include "types/list.h"
#include "types/math/color.h"

// The visual node that draws a script-built list of immediate primitives
// (points, lines, triangles, quads) in list order with one material. The
// list lives in the node only: it is neither a property nor stored. The
// local box holds every used corner, seeded by the first primitive's first.
class PrimitiveListNode : public VisualNode {
public:
	enum {
		MAX_POINTS = 4
	};

	// One primitive, copied into the list; the texture is shared, not duplicated.
	struct Primitive {
		int points = 0; // corners used, 0 to MAX_POINTS (0 draws nothing)
		Vector3 vertices[MAX_POINTS];
		bool use_colors = false;
		Color colors[MAX_POINTS];
		bool use_normals = false;
		Vector3 normals[MAX_POINTS];
		float uvs[MAX_POINTS * 2] = {}; // u, v of each corner; passed only with a texture
		IRef<Texture> texture;
	};

private:
	List<Primitive> primitives;
	IRef<Material> material;

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void _get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint);

public:
	IOBJ_TYPE(PrimitiveListNode, VisualNode)

	// Refuses, with a report, a corner count outside 0 to MAX_POINTS.
	void add_primitive(const Primitive &p_primitive);
	void clear_primitive_list();
	void set_material(IRef<Material> p_material) { material = p_material; }
	IRef<Material> get_material() const { return material; }
	void draw(const SpatialRenderData &p_data) override;
	void update_aabb();

	PrimitiveListNode();
};

#endif
