/*
 * Draws a mesh at a level of detail chosen by camera distance, optionally skinned, carried by a
 * bone or turned to the camera. Each draw settles the node's world matrix first, then measures the
 * distance, picks a level and hands the mesh to the renderer. The skeleton node is searched for
 * among the ancestors and remembered weakly. Properties and the mesh tools are reached by name
 * through the signal handlers connected in the constructor.
 */
#include "scene/nodes/mesh_node.h"

#include <cmath>

#include "render/renderer.h"
#include "scene/nodes/skeleton_node.h"

namespace {

const char *const LEVEL_PREFIX = "mesh";

String level_property(int p_level) {
	// Level 0 has no suffix and level 2 is "mesh_lod_2", so "mesh_lod_0" names no property.
	return p_level == 0 ? String(LEVEL_PREFIX) : String(LEVEL_PREFIX) + "_lod_" + String::num(p_level);
}

// The level a "mesh" or "mesh_lod_N" property names, -1 for other names.
int property_level(const String &p_path) {
	// Compares against the names level_property builds, so the two directions cannot drift apart.
	for (int level = 0; level < MeshNode::MAX_LOD_LEVEL; level++) {
		if (p_path == level_property(level))
			return level;
	}
	return -1;
}

} // namespace

MeshNode::MeshNode() {
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &MeshNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &MeshNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &MeshNode::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method2<const String &, IAPI::PropertyHint &> hint_method;
	hint_method.set(this, &MeshNode::_get_property_hint);
	get_property_hint_signal.connect(hint_method);
	Method1<List<IAPI::MethodInfo> *> methods_method;
	methods_method.set(this, &MeshNode::_get_method_list);
	get_method_list_signal.connect(methods_method);
	Method3<const String &, const List<Variant> &, Variant &> call_method;
	call_method.set(this, &MeshNode::_call);
	call_signal.connect(call_method);
	Method1<Node::EventType> event_method;
	event_method.set(this, &MeshNode::_process_events);
	event_signal.connect(event_method);
}

void MeshNode::set_mesh(IRef<Mesh> p_mesh, int p_lod_level) {
	int lod_level = p_lod_level;
	// A level outside 0 to 3 is reported and changes nothing.
	ERR_FAIL_INDEX(lod_level, MAX_LOD_LEVEL);
	mesh[lod_level] = p_mesh;
	// The node's box comes from level 0 alone, so the other levels leave it as it is.
	if (lod_level == 0)
		update_aabb();
}

IRef<Mesh> MeshNode::get_mesh(int p_lod_level) const {
	int lod_level = p_lod_level;
	ERR_FAIL_INDEX_V(lod_level, MAX_LOD_LEVEL, IRef<Mesh>());
	return mesh[lod_level];
}

void MeshNode::set_use_skeleton_node(bool p_use) {
	use_skeleton_node = p_use;
	// Forgets the remembered node either way; with the option on, the next draw or scene entry
	// searches again.
	skeleton_node = WeakRef<SkeletonNode>();
}

void MeshNode::set_post_matrix(const Matrix4 &p_matrix) {
	if (!p_matrix.is_identity())
		has_post_matrix = true;
	post_matrix = p_matrix;
}

void MeshNode::set_huge_AABB(bool p_huge) {
	huge_AABB = p_huge;
	update_aabb();
}

void MeshNode::update_aabb() {
	// With huge_AABB on, the box is fixed and the mesh is not consulted, so a missing mesh still
	// has a box.
	if (huge_AABB)
		set_local_AABB(Rect3(Vector3(-50, -50, -50), Vector3(100, 100, 100)));
	else
		set_local_AABB(mesh[0].is_null() ? Rect3() : mesh[0]->get_AABB());
}

DVector<Face3> MeshNode::get_visible_geometry() const {
	return mesh[0].is_null() ? DVector<Face3>() : mesh[0]->get_faces();
}

void MeshNode::find_skeleton_node() {
	IRef<Node> node = get_parent();
	// Starts at the parent and stops at the nearest match. With none, the walk ends on null and
	// the weak reference is empty, which makes the next skinned draw search again.
	while (node.ptr() && !node->is_type("SkeletonNode"))
		node = node->get_parent();
	skeleton_node = WeakRef<SkeletonNode>(static_cast<SkeletonNode *>(node.ptr()));
}

/* Drawing */

void MeshNode::draw(const SpatialRenderData &p_data) {
	// Emitted before any state is read, so what a handler changes on this node takes effect in the
	// same draw.
	about_to_draw_signal.call();
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	// post_matrix stands on the right, so it acts on the mesh before the node's global matrix
	// does.
	Matrix4 world = has_post_matrix ? get_global_matrix() * post_matrix : get_global_matrix();
	IRef<Skeleton> skinning = get_skinning_skeleton();
	// Must come before the distance and the billboard: riding changes the global matrix, and both
	// read it.
	world = ride_on_bone(world);
	Matrix4 camera = renderer->render_get_matrix(Renderer::MATRIX_CAMERA);
	// Replaces the matrix worked out so far; make_billboard starts again from the camera and the
	// global matrix.
	if (billboard)
		world = make_billboard(camera);
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, world);
	int lod = select_lod(get_camera_distance(camera));
	// select_lod can end on level 0 with no mesh there.
	if (mesh[lod].is_null())
		return;
	// Anything but a Material gives none (the conversion reports it).
	IRef<Material> material = get_extra_material();
	renderer->render_mesh(mesh[lod], skinning, material);
}

IRef<Skeleton> MeshNode::get_skinning_skeleton() {
	if (!use_skeleton_node)
		return skeleton;
	// Covers a node that was never found or has since been freed, as the reference does not keep
	// it alive.
	if (skeleton_node.is_null())
		find_skeleton_node();
	SkeletonNode *node = skeleton_node.ptr();
	// With no ancestor SkeletonNode, the node's own skeleton is used.
	return node ? node->get_skeleton() : skeleton;
}

// Setting the pose moves the node, and with it its box in the index that
// is drawing it: the index must take box changes during its own render.
Matrix4 MeshNode::ride_on_bone(const Matrix4 &p_world) {
	if (bone_name.empty())
		return p_world;
	for (IRef<Node> node = get_parent(); node.ptr(); node = node->get_parent()) {
		if (!node->is_type("SkeletonNode"))
			continue;
		SkeletonNode *skeleton_owner = static_cast<SkeletonNode *>(node.ptr());
		int bone = skeleton_owner->get_bone_id(bone_name);
		// A skeleton without this bone does not end the search; an ancestor further up may have
		// it. find_skeleton_node differs, as it settles for the nearest one.
		if (bone == -1)
			continue;
		set_pose_matrix(parent_in_place ? skeleton_owner->get_skeleton_bone_matrix(bone) : skeleton_owner->get_bone_skel_global(bone));
		// Read afresh, because p_world was computed before the pose changed.
		return get_global_matrix();
	}
	return p_world;
}

// Float differences, a double root, kept as a float.
float MeshNode::get_camera_distance(const Matrix4 &p_camera) const {
	Vector3 from = p_camera.get_translation();
	Vector3 to = get_global_matrix().get_translation();
	float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
	return float(std::sqrt(double(dx * dx + dy * dy + dz * dz)));
}

// The camera's orientation with the node's scale and place.
Matrix4 MeshNode::make_billboard(const Matrix4 &p_camera) const {
	Matrix4 global = get_global_matrix();
	Matrix4 facing = p_camera;
	facing.scale(global.get_scale());
	// The camera's own translation came along with the copy, so it has to be replaced or the mesh
	// would sit at the camera.
	facing.set_translation(global.get_translation());
	return facing * post_matrix;
}

// 0 below 25, 1 from 25, 2 from 100, 3 from 225 (the distance truncated
// first); a missing level falls back to a finer one.
int MeshNode::select_lod(float p_distance) const {
	int truncated = int(p_distance);
	// A distance of 120 gives 0.2 * 10.95 = 2.19, so level 2; 24.9 becomes 24 and gives 0.98, so
	// level 0. At 400 the result is 4, which the next line limits to 3.
	int lod = int(0.2 * std::sqrt(double(truncated)));
	lod = lod < 0 ? 0 : (lod > MAX_LOD_LEVEL - 1 ? MAX_LOD_LEVEL - 1 : lod);
	// With only levels 0 and 1 set, level 3 falls to 1. The loop stops at 0 without checking that
	// a mesh is there.
	while (lod > 0 && mesh[lod].is_null())
		lod--;
	return lod;
}

/* Properties, methods and events */

void MeshNode::_process_events(Node::EventType p_event) {
	if (p_event != EVENT_ENTER_SCENE)
		return;
	// The node may have entered under different ancestors, so a skeleton node remembered from
	// before is looked up anew.
	if (use_skeleton_node)
		find_skeleton_node();
	// Picks up a box that changed since set_mesh, for instance through an edit to a shared mesh.
	update_aabb();
}

void MeshNode::_set(const String &p_path, const Variant &p_value) {
	// Mesh levels are matched first, and the setter is used so that level 0 also refreshes the
	// box.
	int level = property_level(p_path);
	if (level >= 0)
		set_mesh(p_value.get_IOBJ(), level);
	else if (p_path == "skeleton")
		skeleton = p_value.get_IOBJ();
	else if (p_path == "use_skeleton_node")
		set_use_skeleton_node(p_value.get_bool());
	else if (p_path == "bone_name")
		bone_name = p_value.get_string();
	else if (p_path == "parent_in_place")
		parent_in_place = p_value.get_bool();
	else if (p_path == "billboard")
		billboard = p_value.get_bool();
}

void MeshNode::_get(const String &p_path, Variant &r_value) {
	// Bone name, parent_in_place and billboard are read through virtual getters, so a subclass can
	// change what is reported; draw uses the fields themselves.
	int level = property_level(p_path);
	if (level >= 0)
		r_value = IObjRef(mesh[level]);
	else if (p_path == "skeleton")
		r_value = IObjRef(skeleton);
	else if (p_path == "use_skeleton_node")
		r_value = use_skeleton_node;
	else if (p_path == "bone_name")
		r_value = get_bone_name();
	else if (p_path == "parent_in_place")
		r_value = get_parent_in_place();
	else if (p_path == "billboard")
		r_value = get_billboard();
}

void MeshNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	// Built from MAX_LOD_LEVEL, so the list matches the names _set and _get accept.
	for (int level = 0; level < MAX_LOD_LEVEL; level++)
		p_list->push_back(IAPI::PropertyInfo(Variant::IOBJ, level_property(level)));
	p_list->push_back(IAPI::PropertyInfo(Variant::IOBJ, "skeleton", IAPI::PropertyInfo::USAGE_EDITING));
	p_list->push_back(IAPI::PropertyInfo(Variant::BOOL, "use_skeleton_node"));
	p_list->push_back(IAPI::PropertyInfo(Variant::STRING, "bone_name"));
	p_list->push_back(IAPI::PropertyInfo(Variant::BOOL, "parent_in_place"));
	p_list->push_back(IAPI::PropertyInfo(Variant::BOOL, "billboard"));
}

void MeshNode::_get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
	if (property_level(p_path) >= 0)
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_IOBJ_TYPE, "Mesh");
	else if (p_path == "skeleton")
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_IOBJ_TYPE, "Skeleton");
}

void MeshNode::_get_method_list(List<IAPI::MethodInfo> *p_list) {
	p_list->push_back(IAPI::MethodInfo("make_collision_nodes"));
	p_list->push_back(IAPI::MethodInfo("apply_global_matrix"));
	p_list->push_back(IAPI::MethodInfo("force_make_trimesh_node"));
	p_list->push_back(IAPI::MethodInfo("flip_faces"));
	p_list->push_back(IAPI::MethodInfo("merge_surfaces"));
	p_list->push_back(IAPI::MethodInfo("add_new_surface"));
	p_list->push_back(IAPI::MethodInfo("copy_last_surface"));
}

// Parameters are ignored and r_result is left as it came. merge_surfaces and add_new_surface run
// the same method and differ only in its p_replace argument.
void MeshNode::_call(const String &p_method, const List<Variant> &p_params, Variant &r_result) {
	if (p_method == "make_collision_nodes")
		make_collision_nodes();
	else if (p_method == "force_make_trimesh_node")
		force_make_trimesh_node();
	else if (p_method == "apply_global_matrix")
		apply_global_matrix();
	else if (p_method == "flip_faces")
		flip_faces();
	else if (p_method == "merge_surfaces")
		merge_surfaces(true);
	else if (p_method == "add_new_surface")
		merge_surfaces(false);
	else if (p_method == "copy_last_surface")
		copy_last_surface();
}
