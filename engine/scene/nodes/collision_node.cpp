/*
 * Ties a static body to a node and its volume. Setting a volume builds a new body from the node's
 * stored settings, and scene events then register it, move it and remove it from the physics
 * world. Property writes update the stored setting first and then the live body, if there is one.
 * The optional debug drawing follows the same volume and matrix, and its box is refreshed whenever
 * either changes or the node enters or leaves the scene.
 */
#include "scene/nodes/collision_node.h"

#include "collision/convex_polygon_volume.h"
#include "physics/physics.h"
#include "physics/static_body.h"
#include "render/renderer.h"
#include "scene/nodes/scene_physics.h"
#include "types/script_lending.h"

namespace {

const Color DEBUG_COLOR(60, 100, 150, 100);

} // namespace

CollisionNode::CollisionNode() {
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &CollisionNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &CollisionNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &CollisionNode::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method2<const String &, IAPI::PropertyHint &> hint_method;
	hint_method.set(this, &CollisionNode::_get_property_hint);
	get_property_hint_signal.connect(hint_method);
	Method1<Node::EventType> event_method;
	event_method.set(this, &CollisionNode::_process_events);
	event_signal.connect(event_method);
}

CollisionNode::~CollisionNode() {
	free_body();
}

void CollisionNode::set_volume(IRef<Volume> p_volume) {
	// The old body goes before the volume is replaced, as it was built around the old one. Passing
	// null therefore leaves the node with no body, and passing the same volume again builds a
	// fresh one.
	free_body();
	volume = p_volume;
	if (!volume.is_null())
		make_body();
	update_debug_box();
}

// The body starts where the node is (not at the origin), so geometry loaded
// with its matrix set before its volume is in place from the first step.
void CollisionNode::make_body() {
	static_body = memnew(StaticBody(volume));
	if (!static_body)
		return; // the pool reported
	// Paired with script_end_lending in free_body, which needs the same address.
	script_lend(script_lending_address(static_body)); // the node alone frees it
	static_body->set_friction(friction);
	static_body->set_bounce(bounce);
	static_body->set_collidable(collidable);
	static_body->set_user_data(user_data);
	static_body->set_extra_flags(flags);
	static_body->teleport(get_global_matrix());
	IRef<Node> owner = get_owner();
	if (!owner.is_null())
		static_body->set_owner(owner);
	// Outside the scene tree the body is made but not registered; EVENT_ENTER_SCENE does that
	// later. A volume set while inside gets no such event, so it must register here.
	Physics *physics = scene_physics();
	if (is_inside_scene_tree() && physics)
		physics->register_body(static_body);
}

// Deleting a body takes it out of the world it is in.
void CollisionNode::free_body() {
	if (!static_body)
		return;
	// The lending ends while the address still belongs to a live body; after memdelete it could be
	// reused by another object.
	script_end_lending(script_lending_address(static_body));
	memdelete(static_body);
	static_body = nullptr;
}

void CollisionNode::set_friction(float p_friction) {
	// Stored even without a body, because make_body copies the value into the next one.
	friction = p_friction;
	if (static_body)
		static_body->set_friction(friction);
}

void CollisionNode::set_bounce(float p_bounce) {
	bounce = p_bounce;
	if (static_body)
		static_body->set_bounce(bounce);
}

void CollisionNode::_process_events(Node::EventType p_event) {
	Physics *physics = scene_physics();
	// A move needs no physics world, so a body outside the scene follows the node too and is in
	// place when it registers.
	if (p_event == EVENT_MATRIX_CHANGED)
		follow_matrix();
	else if (p_event == EVENT_ENTER_SCENE && static_body && physics)
		physics->register_body(static_body);
	else if (p_event == EVENT_EXIT_SCENE && static_body && physics)
		physics->remove_body(static_body);
	// The box depends on whether the node is inside the tree, so both events must recompute it
	// even when there is no body.
	if (p_event == EVENT_ENTER_SCENE || p_event == EVENT_EXIT_SCENE)
		update_debug_box();
}

void CollisionNode::follow_matrix() {
	if (!static_body)
		return;
	// The mode is read at each move, so changing teleports affects the next move and not the
	// current place.
	if (teleports)
		static_body->teleport(get_global_matrix());
	else
		static_body->set_transform(get_global_matrix());
	update_debug_box();
}

void CollisionNode::set_display(bool p_display) {
	if (!p_display) {
		visual_debug.release();
		return;
	}
	// Switching display on twice keeps the object already filed.
	if (visual_debug)
		return;
	Method1<const SpatialRenderData &> draw_method;
	draw_method.set(this, &CollisionNode::_draw_visual_debug);
	visual_debug.create(this, draw_method);
	ERR_FAIL_COND(!visual_debug);
	// The new object needs its box now, as the next matrix or scene event may be far off.
	update_debug_box();
}

// Out of the scene, or with no volume to measure, the box is empty.
void CollisionNode::update_debug_box() {
	if (!visual_debug)
		return;
	bool measurable = is_inside_scene_tree() && !volume.is_null();
	visual_debug->set_AABB(measurable ? volume->compute_AABB(get_global_matrix()) : Rect3());
}

void CollisionNode::_draw_visual_debug(const SpatialRenderData &p_data) {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	// Vertices are passed as the volume stores them, and this matrix puts them where the node is.
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, get_global_matrix());
	// The type name must match exactly; other volumes draw no triangles.
	if (volume.is_null() || volume->get_type() != "ConvexPolygonVolume")
		return;
	IRef<ConvexPolygonVolume> convex = volume;
	renderer->render_primitive_set_material(renderer->get_indicator_material());
	const Color colors[3] = { DEBUG_COLOR, DEBUG_COLOR, DEBUG_COLOR };
	for (int face = 0; face < convex->get_face_count(); face++) {
		int count = convex->get_face_index_count(face);
		Vector3 normal = convex->get_face_plane(face).normal;
		const Vector3 normals[3] = { normal, normal, normal };
		// Splits the face into a fan around its first vertex: five indices give (0,1,2), (0,2,3)
		// and (0,3,4). A face with fewer than three indices draws nothing.
		for (int j = 1; j + 1 < count; j++) {
			const Vector3 points[3] = {
				convex->get_vertex(convex->get_face_index(face, 0)),
				convex->get_vertex(convex->get_face_index(face, j)),
				convex->get_vertex(convex->get_face_index(face, j + 1)),
			};
			renderer->render_primitive(3, points, normals, nullptr, colors, nullptr);
		}
	}
}

void CollisionNode::_set(const String &p_path, const Variant &p_value) {
	int type = p_value.get_type();
	// A value of another type leaves the current volume and body untouched.
	if (p_path == "volume" && type == Variant::IOBJ)
		set_volume(p_value.get_IOBJ());
	else if (p_path == "user_data") {
		user_data = p_value;
		if (static_body)
			static_body->set_user_data(user_data);
	}
	// Accepts a real as well as an integer, stored as an integer.
	if (p_path == "flags" && (type == Variant::INT || type == Variant::REAL)) {
		flags = p_value.get_int();
		if (static_body)
			static_body->set_extra_flags(flags);
	}
	if (p_path == "friction" && type == Variant::REAL)
		set_friction(p_value.get_real());
	if (p_path == "collidable" && type == Variant::BOOL) {
		collidable = p_value.get_bool();
		if (static_body)
			static_body->set_collidable(collidable);
	}
	if (p_path == "teleports" && type == Variant::BOOL)
		teleports = p_value.get_bool();
	if (p_path == "display")
		set_display(p_value.get_bool());
}

void CollisionNode::_get(const String &p_path, Variant &r_value) {
	// Each answer comes from the node's own fields, so it is the same with or without a body.
	if (p_path == "volume")
		r_value = IObjRef(volume);
	else if (p_path == "user_data")
		r_value = user_data;
	else if (p_path == "flags")
		r_value = flags;
	else if (p_path == "friction")
		r_value = friction;
	else if (p_path == "collidable")
		r_value = collidable;
	else if (p_path == "teleports")
		r_value = teleports;
	else if (p_path == "display")
		r_value = bool(visual_debug);
}

void CollisionNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	typedef IAPI::PropertyInfo Info;
	p_list->push_back(Info(Variant::IOBJ, "volume"));
	p_list->push_back(Info(Variant::STRING, "user_data"));
	p_list->push_back(Info(Variant::INT, "flags"));
	p_list->push_back(Info(Variant::REAL, "friction"));
	p_list->push_back(Info(Variant::BOOL, "collidable"));
	p_list->push_back(Info(Variant::BOOL, "teleports"));
	p_list->push_back(Info(Variant::BOOL, "display", Info::USAGE_EDITING));
}

void CollisionNode::_get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
	if (p_path == "volume")
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_IOBJ_TYPE, "Volume");
	else if (p_path == "flags")
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_FLAGS, "Static,,Dynamic,Influence");
}
