/*
 * Keeps a list of small primitives and sends them to the renderer one by one, in the order they
 * were added. Each change of the list goes through update_aabb, which rebuilds the local box from
 * the corners in use, so box and list stay in step. Drawing sets the world matrix and the material
 * once and then only reads the list. The material is the one property offered through the signals.
 */
#include "scene/nodes/primitive_list_node.h"

#include "render/renderer.h"

PrimitiveListNode::PrimitiveListNode() {
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &PrimitiveListNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &PrimitiveListNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &PrimitiveListNode::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method2<const String &, IAPI::PropertyHint &> hint_method;
	hint_method.set(this, &PrimitiveListNode::_get_property_hint);
	get_property_hint_signal.connect(hint_method);
}

// More than four corners would have the renderer read past the record.
void PrimitiveListNode::add_primitive(const Primitive &p_primitive) {
	// A refused primitive changes neither the list nor the box.
	ERR_FAIL_COND(p_primitive.points<0 || p_primitive.points>MAX_POINTS);
	primitives.push_back(p_primitive);
	// The box is rebuilt from the whole list on each add, so the cost grows with the list: 1000
	// adds visit 1 + 2 + ... + 1000 = 500500 primitives.
	update_aabb();
}

void PrimitiveListNode::clear_primitive_list() {
	primitives.clear();
	update_aabb();
}

void PrimitiveListNode::update_aabb() {
	const List<Primitive>::Iterator *e = primitives.begin();
	if (!e) {
		set_local_AABB(Rect3());
		return;
	}
	// Seeded with a real corner and no size, so the box need not reach the origin: corners at x =
	// 5 and x = 7 give a box from 5 to 7, not from 0.
	Rect3 box(e->get().vertices[0], Vector3());
	for (; e; e = e->next()) {
		// Corners past the used count hold leftover or default values and must not widen the box.
		for (int k = 0; k < e->get().points; k++)
			box.expand_to(e->get().vertices[k]);
	}
	set_local_AABB(box);
}

void PrimitiveListNode::draw(const SpatialRenderData &p_data) {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, get_global_matrix());
	renderer->render_primitive_set_material(material);
	for (const List<Primitive>::Iterator *e = primitives.begin(); e; e = e->next()) {
		const Primitive &p = e->get();
		if (p.points == 0)
			continue;
		bool textured = p.texture.ptr();
		if (textured)
			renderer->render_primitive_change_texture(p.texture);
		// An array whose flag is off goes in as null, so its contents do not matter. The uvs
		// depend on the texture alone and have no flag.
		renderer->render_primitive(p.points, p.vertices, p.use_normals ? p.normals : nullptr, nullptr, p.use_colors ? p.colors : nullptr, textured ? p.uvs : nullptr);
	}
}

void PrimitiveListNode::_set(const String &p_path, const Variant &p_value) {
	if (p_path == "material")
		material = p_value.get_IOBJ();
}

void PrimitiveListNode::_get(const String &p_path, Variant &r_value) {
	if (p_path == "material")
		r_value = IObjRef(material);
}

void PrimitiveListNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	p_list->push_back(IAPI::PropertyInfo(Variant::IOBJ, "material"));
}

void PrimitiveListNode::_get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
	if (p_path == "material")
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_IOBJ_TYPE, "Material");
}
