/*
 * Keeps a bone hierarchy and turns rests and poses into matrices for the renderer, for bound child
 * nodes and for a debug drawing. Setters change the bone table, and those that affect composition
 * mark it dirty; the frame callback then makes one pass that composes the bones, uploads the
 * skinning matrices and moves the bound children. The table has to be sized before bones can be
 * filled in, and a parent's inverse rest must be current before a child's is derived from it.
 * Storage goes through the property handlers, which address bones by paths with an index.
 */
#include "scene/nodes/skeleton_node.h"

#include "render/renderer.h"

namespace {

const char *const BONES_PREFIX = "bones[";

String bone_path(int p_bone, const char *p_var) {
	return String(BONES_PREFIX) + String::num(p_bone) + "]/" + p_var;
}

// The box the debug display is culled by: two units around the node.
Rect3 debug_box(const Matrix4 &p_global) {
	Rect3 box(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	p_global.transform_aabb(box);
	return box;
}

} // namespace

SkeletonNode::SkeletonNode() {
	// The game, pause and editor modes are all enabled, so a pose edited while paused or in the
	// editor is composed too. The post phase lets one pass pick up the changes made earlier in the
	// frame.
	set_process_flags(MODE_FLAG_GAME | MODE_FLAG_PAUSE | MODE_FLAG_EDITOR | CALLBACK_FLAG_POST);
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &SkeletonNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &SkeletonNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &SkeletonNode::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method2<const String &, IAPI::PropertyHint &> hint_method;
	hint_method.set(this, &SkeletonNode::_get_property_hint);
	get_property_hint_signal.connect(hint_method);
	Method1<Node::EventType> event_method;
	event_method.set(this, &SkeletonNode::_process_events);
	event_signal.connect(event_method);
	Method2<Uint32, float> process_method;
	process_method.set(this, &SkeletonNode::_process);
	process_signal.connect(process_method);
}

/* Bones */

void SkeletonNode::set_bone_count(int p_count) {
	// Stored data may ask for anything; the renderer skeleton holds at most MAX_BONES.
	ERR_FAIL_COND(p_count<0 || p_count>Skeleton::MAX_BONES);
	// The table is resized before the renderer is looked up, so the bones exist for the setters
	// even when there is no renderer. A renderer skeleton made for the old count is dropped, not
	// resized.
	bones.resize(p_count);
	skeleton = IRef<Skeleton>();
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	skeleton = renderer->create_skeleton();
	if (p_count != 0 && skeleton.ptr())
		skeleton->create(p_count);
}

// Inverting the parent's stored inverse gives back its rest in node space, which then carries this
// bone's rest. With translations only, a parent at (0,2,0) and a rest of (0,1,0) give (0,3,0),
// stored as (0,-3,0). The parent's inverse has to be up to date first; a bone without a valid
// parent counts as a root.
Matrix4 SkeletonNode::compute_rest_global_inverse(const Bone &p_bone) const {
	if (p_bone.parent < 0 || p_bone.parent >= bones.size())
		return p_bone.rest.inverse();
	Matrix4 parent_rest_global = bones[p_bone.parent].rest_global_inverse.inverse();
	return (parent_rest_global * p_bone.rest).inverse();
}

// Fills a slot that set_bone_count has already made; it does not grow the table. The whole slot is
// replaced, so an earlier pose and enabled flag go back to their defaults. A name already in use,
// even by this same slot, is refused with -1.
int SkeletonNode::add_bone(int p_index, const String &p_name, const Matrix4 &p_rest, int p_parent) {
	ERR_FAIL_COND_V(get_bone_id(p_name) != -1, -1);
	ERR_FAIL_COND_V(bones.size() == 0 && p_parent != -1, -1);
	if (p_parent != -1)
		ERR_FAIL_INDEX_V(p_parent, bones.size(), -1);
	ERR_FAIL_INDEX_V(p_index, bones.size(), -1);
	Bone bone;
	bone.name = p_name;
	bone.rest = p_rest;
	bone.parent = p_parent;
	bone.rest_global_inverse = compute_rest_global_inverse(bone);
	bones[p_index] = bone;
	dirty = true;
	return p_index;
}

// Linear search that returns the first match. set_bone_name does not check for duplicates, so with
// equal names the lowest index wins.
int SkeletonNode::get_bone_id(const String &p_name) const {
	for (int i = 0; i < bones.size(); i++) {
		if (bones[i].name == p_name)
			return i;
	}
	return -1;
}

String SkeletonNode::get_bone_name(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), String());
	return bones[p_bone].name;
}

void SkeletonNode::set_bone_name(int p_bone, const String &p_name) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones[p_bone].name = p_name;
}

void SkeletonNode::set_bone_parent(int p_bone, int p_parent) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	if (p_parent != -1)
		ERR_FAIL_INDEX(p_parent, bones.size());
	// Composition walks the bones in index order, so a parent has to come earlier to be ready in
	// the same pass. Bone 3 may take -1, 0, 1 or 2 as its parent.
	ERR_FAIL_COND(p_parent >= p_bone);
	bones[p_bone].parent = p_parent;
	// Derived from the bone's current rest and the parent's current inverse, so both have to be
	// set before this call.
	bones[p_bone].rest_global_inverse = compute_rest_global_inverse(bones[p_bone]);
	dirty = true;
}

int SkeletonNode::get_bone_parent(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), -1);
	return bones[p_bone].parent;
}

// Changes the rest alone and leaves the stored inverse rest as it is. Setting the parent
// afterwards, even to the same index, derives the inverse from the new rest.
void SkeletonNode::set_bone_rest(int p_bone, const Matrix4 &p_rest) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones[p_bone].rest = p_rest;
	dirty = true;
}

Matrix4 SkeletonNode::get_bone_rest(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Matrix4());
	return bones[p_bone].rest;
}

void SkeletonNode::set_bone_pose(int p_bone, const Matrix4 &p_pose) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones[p_bone].pose = p_pose;
	dirty = true;
}

Matrix4 SkeletonNode::get_bone_pose(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Matrix4());
	return bones[p_bone].pose;
}

// Writes the composed matrix directly. A pass with p_compute true replaces it, while one with
// p_compute false hands it on unchanged.
void SkeletonNode::set_bone_skel_global(int p_bone, const Matrix4 &p_matrix) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones[p_bone].skel_global = p_matrix;
}

// Returns the result of the last composition, so a pose set since then does not show until process
// has run.
Matrix4 SkeletonNode::get_bone_skel_global(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Matrix4());
	return bones[p_bone].skel_global;
}

Matrix4 SkeletonNode::get_bone_rest_global_inverse(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Matrix4());
	return bones[p_bone].rest_global_inverse;
}

Matrix4 SkeletonNode::get_bone_final(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Matrix4());
	return get_global_matrix() * bones[p_bone].skel_global;
}

Matrix4 SkeletonNode::get_skeleton_bone_matrix(int p_bone) const {
	return skeleton.ptr() ? skeleton->get_bone_matrix(p_bone) : Matrix4();
}

void SkeletonNode::set_bone_enabled(int p_bone, bool p_enabled) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones[p_bone].enabled = p_enabled;
}

bool SkeletonNode::is_bone_enabled(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), false);
	return bones[p_bone].enabled;
}

// Clears the poses but keeps rests, parents and enabled flags, so the next pass puts the skeleton
// back in its rest position.
void SkeletonNode::reset_pose() {
	for (int i = 0; i < bones.size(); i++)
		bones[i].pose = Matrix4();
	dirty = true;
}

void SkeletonNode::bind_child_to_bone(const String &p_child, const String &p_bone) {
	IRef<Node> node = get_child(p_child);
	ERR_FAIL_COND(!node);
	// The name is resolved once and the binding keeps the index, so renaming the bone later does
	// not break it.
	int bone = get_bone_id(p_bone);
	ERR_FAIL_COND(bone == -1);
	bind_child_to_bone(node, bone);
}

void SkeletonNode::bind_child_to_bone(IRef<Node> p_child, int p_bone) {
	ERR_FAIL_COND(p_child.is_null());
	ERR_FAIL_COND(!has_child(p_child->get_name()));
	ERR_FAIL_INDEX(p_bone, bones.size());
	BoundChild binding;
	// The weak reference keeps a binding from prolonging the child's life; move_bound_children
	// drops the entry once the child is gone.
	binding.child = WeakRef<Node>(p_child);
	binding.bone = p_bone;
	bound_childs.push_back(binding);
	// Marked dirty although no bone changed, so that the new child is moved to its bone on the
	// next pass.
	dirty = true;
}

/* Composition */

void SkeletonNode::process(bool p_compute) {
	if (!dirty)
		return;
	// The result is ignored on purpose of the flow: without a renderer the bones are still
	// composed and the bound children still move.
	ensure_renderer_skeleton();
	compose_bones(p_compute);
	// A binding to a missing bone keeps the skeleton dirty, so the pass is repeated on the next
	// frame.
	if (move_bound_children())
		dirty = false;
}

// False, with a report, when there is no renderer to make one.
bool SkeletonNode::ensure_renderer_skeleton() {
	if (skeleton.is_null()) {
		Renderer *renderer = Renderer::get_singleton();
		ERR_FAIL_COND_V(!renderer, false);
		skeleton = renderer->create_skeleton();
		ERR_FAIL_COND_V(skeleton.is_null(), false);
	}
	// Created again only when the size differs, which keeps the existing renderer skeleton across
	// ordinary pose changes.
	if (skeleton->get_bone_count() != bones.size() && bones.size() > 0)
		skeleton->create(bones.size());
	return true;
}

// Parents first in index order: a parent with a higher index lends the
// value it holds from the last pass.
void SkeletonNode::compose_bones(bool p_compute) {
	for (int i = 0; i < bones.size(); i++) {
		Bone &bone = bones[i];
		if (p_compute) {
			// A disabled bone ignores its pose but still follows its parent, because the parent's
			// matrix is applied either way.
			Matrix4 local = bone.enabled ? bone.rest * bone.pose : bone.rest;
			bool has_parent = bone.parent >= 0 && bone.parent < bones.size();
			bone.skel_global = has_parent ? bones[bone.parent].skel_global * local : local;
		}
		if (skeleton.ptr())
			skeleton->set_bone_matrix(i, bone.skel_global * bone.rest_global_inverse);
	}
}

// False when a binding names a bone the skeleton no longer has. A binding
// whose child is gone is dropped (with one report) and the rest still move.
bool SkeletonNode::move_bound_children() {
	int i = 0;
	while (i < bound_childs.size()) {
		int bone = bound_childs[i].bone;
		// Read again on each turn, since moving a child may run scripts that change the number of
		// bones.
		int bone_count = bones.size();
		ERR_FAIL_INDEX_V(bone, bone_count, false);
		move_bound_child(i);
		// Removing an entry shifts the next one into slot i, so the index advances only when the
		// entry stays.
		if (bound_childs[i].child.is_null())
			bound_childs.remove(i);
		else
			i++;
	}
	return true;
}

// The child is held while its pose changes: the events that follow may run
// scripts.
void SkeletonNode::move_bound_child(int i) {
	ERR_FAIL_COND(bound_childs[i].child.is_null());
	IRef<Node> child = bound_childs[i].child.get_ref();
	child->set_pose_matrix(bones[bound_childs[i].bone].skel_global);
}

void SkeletonNode::_process(Uint32 p_callback, float p_step) {
	process(true);
}

/* Object interface */

void SkeletonNode::get_method_list(List<MethodInfo> *p_list) const {
	ERR_FAIL_COND(!p_list);
	p_list->push_back(MethodInfo("reset_pose"));
}

Variant SkeletonNode::call(String p_method, const List<Variant> &p_params) {
	if (p_method == "reset_pose")
		reset_pose();
	return Variant();
}

// Leaves r_bone -1 when the path is not a well-formed path of an existing bone.
void SkeletonNode::parse_bone_path(const String &p_path, int &r_bone, String &r_var) const {
	r_bone = -1;
	int closepos = p_path.find("]");
	ERR_FAIL_COND(closepos==-1);
	int sep = p_path.find("/");
	ERR_FAIL_COND(sep==-1);
	int open = p_path.find("[");
	String var = p_path.substr(sep + 1, p_path.length() - sep - 1);
	ERR_FAIL_COND(var.empty());
	int bone = p_path.substr(open + 1, closepos - open - 1).to_int();
	ERR_FAIL_INDEX(bone, get_bone_count());
	r_bone = bone;
	r_var = var;
}

void SkeletonNode::_set(const String &p_path, const Variant &p_value) {
	if (p_path == "bone_count") {
		set_bone_count(p_value.get_int());
		return;
	}
	if (p_path == "display") {
		set_display(p_value.get_bool());
		return;
	}
	// Paths of other owners are let go here silently; parse_bone_path would report them as
	// malformed.
	if (p_path.find(BONES_PREFIX) != 0)
		return;
	int bone;
	String var;
	parse_bone_path(p_path, bone, var);
	if (bone < 0)
		return;
	if (var == "name")
		set_bone_name(bone, p_value.get_string());
	else if (var == "rest")
		set_bone_rest(bone, p_value.get_matrix4());
	else if (var == "pose")
		set_bone_pose(bone, p_value.get_matrix4());
	else if (var == "parent_idx")
		set_bone_parent(bone, p_value.get_int());
	else if (var == "on")
		set_bone_enabled(bone, p_value.get_bool());
}

// r_value is left untouched for a path that is not handled here. The variable names have to match
// those in _set and _get_property_list, or a stored skeleton would not load back completely.
void SkeletonNode::_get(const String &p_path, Variant &r_value) {
	if (p_path == "bone_count") {
		r_value = get_bone_count();
		return;
	}
	if (p_path == "display") {
		r_value = display;
		return;
	}
	if (p_path.find(BONES_PREFIX) != 0)
		return;
	int bone;
	String var;
	parse_bone_path(p_path, bone, var);
	if (bone < 0)
		return;
	const Bone &b = bones[bone];
	if (var == "name")
		r_value = b.name;
	else if (var == "rest")
		r_value = b.rest;
	else if (var == "pose")
		r_value = b.pose;
	else if (var == "parent_idx")
		r_value = b.parent;
	else if (var == "on")
		r_value = b.enabled;
}

// "rest" comes before "parent_idx" and bones in index order, so setting the
// list back in order rebuilds each inverse rest from its final rest and its
// parent's rebuilt one.
void SkeletonNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	// The count goes first because the bone paths after it are refused until the table is large
	// enough.
	p_list->push_back(IAPI::PropertyInfo(Variant::INT, "bone_count"));
	for (int i = 0; i < bones.size(); i++) {
		p_list->push_back(IAPI::PropertyInfo(Variant::STRING, bone_path(i, "name")));
		p_list->push_back(IAPI::PropertyInfo(Variant::MATRIX4, bone_path(i, "pose")));
		p_list->push_back(IAPI::PropertyInfo(Variant::MATRIX4, bone_path(i, "rest")));
		p_list->push_back(IAPI::PropertyInfo(Variant::INT, bone_path(i, "parent_idx")));
		p_list->push_back(IAPI::PropertyInfo(Variant::BOOL, bone_path(i, "on")));
	}
	p_list->push_back(IAPI::PropertyInfo(Variant::BOOL, "display"));
}

void SkeletonNode::_get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
	// The range starts at -1, the value of a bone without a parent.
	if (p_path.find("parent_idx") != -1)
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_RANGE, "-1,256");
}

/* Visual debug */

void SkeletonNode::set_display(bool p_display) {
	display = p_display;
	if (!p_display) {
		visual_debug.release();
		return;
	}
	// Turning the display on twice keeps the existing registration.
	if (visual_debug)
		return;
	Method1<const SpatialRenderData &> draw_method;
	draw_method.set(this, &SkeletonNode::draw_debug);
	visual_debug.create(this, draw_method);
	ERR_FAIL_COND(!visual_debug);
	update_debug_aabb();
}

void SkeletonNode::update_debug_aabb() {
	// Outside the scene tree the box is empty. The handle must already exist, as it is used here
	// without a check.
	visual_debug->set_AABB(is_inside_scene_tree() ? debug_box(get_global_matrix()) : Rect3());
}

// Keeps the culling box in step with the node while the display is registered; leaving the scene
// empties it.
void SkeletonNode::_process_events(Node::EventType p_event) {
	if (!visual_debug)
		return;
	if (p_event == EVENT_MATRIX_CHANGED || p_event == EVENT_ENTER_SCENE)
		visual_debug->set_AABB(debug_box(get_global_matrix()));
	else if (p_event == EVENT_EXIT_SCENE)
		visual_debug->set_AABB(Rect3());
}

// Needs a renderer, which draw_debug has checked before calling. Depth testing and depth writing
// are switched off so the bones show through the model around them.
void SkeletonNode::make_debug_material() {
	Renderer *renderer = Renderer::get_singleton();
	debug_material = renderer->create_material();
	ERR_FAIL_COND(debug_material.is_null());
	debug_material->set("flags/visible", true);
	debug_material->set("flags/double_sided", true);
	debug_material->set("flags/invert_normals", false);
	debug_material->set("flags/shaded", false);
	debug_material->set("flags/draw_z", false);
	debug_material->set("flags/test_z", false);
	debug_material->set("flags/wireframe", false);
	debug_material->set("layer", 1);
	debug_material->set("vars/transparency", 0.0);
	debug_material->set("vars/shininess", 0.0);
	debug_material->set("vars/line_thickness", 1.0);
}

// Each bone as a line to its parent and a small cross at its origin.
void SkeletonNode::draw_debug(const SpatialRenderData &p_data) {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	IRef<Node> hold = WeakRef<Node>(this).get_ref(); // scripts may run while the index draws
	if (debug_material.is_null())
		make_debug_material();
	// The points below are in the node's space, and this matrix places them in the world.
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, get_global_matrix());
	renderer->render_primitive_set_material(debug_material);
	const Color colors[2] = { Color(255, 100, 255, 255), Color(255, 100, 255, 255) };
	const Vector3 arms[3] = { Vector3(0.02, 0, 0), Vector3(0, 0.02, 0), Vector3(0, 0, 0.02) };
	for (int i = 0; i < bones.size(); i++) {
		Vector3 p = bones[i].skel_global.get_translation();
		int parent = bones[i].parent;
		// A root has no parent to connect to, so its segment has zero length and just the cross
		// marks it.
		Vector3 q = parent >= 0 && parent < bones.size() ? bones[parent].skel_global.get_translation() : p;
		const Vector3 segment[2] = { p, q };
		renderer->render_primitive(2, segment, nullptr, nullptr, colors, nullptr);
		for (const Vector3 &arm : arms) {
			const Vector3 cross[2] = { p + arm, p - arm };
			renderer->render_primitive(2, cross, nullptr, nullptr, colors, nullptr);
		}
	}
}
