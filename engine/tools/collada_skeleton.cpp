// COLLADA skin and skeleton import: bind poses, bone lists and weights
#include "tools/collada.h"

#include "types/error_macros.h"

namespace {

// Where a node was found as a joint: its skin and index there.
struct JointHit {
	const ColladaSkin *skin = nullptr;
	int index = -1;
};

// Depth first from p_node: its instances in order, then its children.
bool find_joint(ColladaImportContext &p_context, const ColladaNode *p_node, const ColladaNode *p_joint, JointHit &r_hit) {
	for (int i = 0; i < p_node->instances.size(); i++) {
		const ColladaInstance &instance = p_node->instances[i];
		Vector<ColladaNode *> joints;
		if (instance.kind != ColladaInstance::CONTROLLER || !p_context.get_joints(instance, joints))
			continue;
		for (int j = 0; j < joints.size(); j++) {
			if (joints[j] == p_joint) {
				r_hit.skin = p_context.get_skin(instance);
				r_hit.index = j;
				return true;
			}
		}
	}
	for (int i = 0; i < p_node->children.size(); i++)
		if (find_joint(p_context, p_node->children[i], p_joint, r_hit))
			return true;
	return false;
}

} // namespace

Matrix4 Collada::get_bind_pose_global(ColladaImportContext &p_context, const ColladaNode *p_node, bool &r_is_joint) {
	JointHit hit;
	const ColladaNode *root = p_context.doc.get_scene_root();
	r_is_joint = root && find_joint(p_context, root, p_node, hit);
	if (r_is_joint)
		return hit.skin->inverse_binds[hit.index].inverse();
	return p_context.doc.get_global_matrix(p_node);
}

// Roots in joint order, each followed depth first by its subtree. Parents
// are matched by name, and names need not be unique, so each joint enters
// the list at most once (two joints "A", one under the other, would
// otherwise adopt each other without end); an explicit stack keeps deep
// name chains off the call stack.
bool Collada::build_bone_list(ColladaImportContext &p_context, const ColladaInstance &p_instance, Vector<ColladaBone> &r_bones) {
	Vector<ColladaNode *> joints;
	if (!p_context.get_joints(p_instance, joints))
		return false;
	Table<String, bool> joint_names;
	for (int j = 0; j < joints.size(); j++)
		joint_names.set(joints[j]->name, true);
	Vector<bool> added;
	added.resize(joints.size());
	for (int j = 0; j < joints.size(); j++)
		added[j] = false;
	struct Open {
		int bone;
		int scan; // next joint to test as a child
	};
	Vector<Open> stack;
	auto append = [&](int p_joint, int p_parent) {
		bool is_joint = false;
		ColladaBone bone;
		bone.name = joints[p_joint]->name;
		bone.rest_global = get_bind_pose_global(p_context, joints[p_joint], is_joint);
		bone.rest_local = p_parent < 0 ? bone.rest_global : r_bones[p_parent].rest_global.inverse() * bone.rest_global;
		bone.parent = p_parent;
		added[p_joint] = true;
		r_bones.push_back(bone);
		stack.push_back(Open{ r_bones.size() - 1, 0 });
	};
	for (int r = 0; r < joints.size(); r++) {
		if (added[r] || joint_names.has(joints[r]->parent ? joints[r]->parent->name : String()))
			continue;
		append(r, -1);
		while (stack.size()) {
			Open &top = stack[stack.size() - 1];
			const String &name = r_bones[top.bone].name;
			int j = top.scan;
			while (j < joints.size() && (added[j] || !joints[j]->parent || joints[j]->parent->name != name))
				j++;
			top.scan = j + 1;
			if (j < joints.size())
				append(j, top.bone);
			else
				stack.resize(stack.size() - 1);
		}
	}
	return true;
}

void Collada::import_skeleton(ColladaImportContext &p_context, const ColladaInstance &p_instance, IRef<SkeletonNode> p_skeleton) {
	const ColladaSkin *skin = p_context.get_skin(p_instance);
	ERR_FAIL_COND(!skin);
	p_skeleton->set_bone_count(skin->joint_names.size());
	Vector<ColladaBone> bones;
	if (!build_bone_list(p_context, p_instance, bones))
		return;
	for (int i = 0; i < bones.size(); i++)
		p_skeleton->add_bone(i, bones[i].name, bones[i].rest_local, bones[i].parent);
}

bool Collada::build_weights(ColladaImportContext &p_context, const ColladaInstance &p_instance, const Vector<int> &p_positions, Vector<Uint8> &r_records) {
	const ColladaSkin *skin = p_context.get_skin(p_instance);
	Vector<ColladaBone> bones;
	if (!skin || !build_bone_list(p_context, p_instance, bones))
		return false;
	Vector<ColladaNode *> joints;
	p_context.get_joints(p_instance, joints);
	Vector<int> bone_of_joint; // joints without a bone of their name bind to bone 0
	bone_of_joint.resize(joints.size());
	for (int j = 0; j < joints.size(); j++) {
		bone_of_joint[j] = 0;
		for (int b = 0; b < bones.size(); b++)
			if (bones[b].name == joints[j]->name)
				bone_of_joint[j] = b;
	}
	ERR_FAIL_COND_V(r_records.resize(p_positions.size() * Surface::MAX_WEIGHT_BYTES), false);
	Vector<ColladaInfluence> influences;
	for (int k = 0; k < p_positions.size(); k++) {
		int vertex = p_positions[k];
		bool covered = vertex < skin->get_vertex_count(); // a short skin leaves the rest unbound
		int first = covered ? skin->influence_start[vertex] : 0;
		int count = covered ? skin->influence_start[vertex + 1] - first : 0;
		influences.resize(count);
		for (int i = 0; i < count; i++) {
			influences[i].bone = bone_of_joint[skin->influence_joint[first + i]];
			influences[i].weight = skin->influence_weight[first + i];
		}
		Uint8 *record = &r_records[k * Surface::MAX_WEIGHT_BYTES];
		if (!ColladaSkin::pack_weights(count ? &influences[0] : nullptr, count, record))
			ERR_PRINT("vertex without weights\n");
	}
	return true;
}
