// COLLADA animation import: node and joint tracks
#include "tools/collada.h"

#include "types/error_macros.h"

IRef<Animation> Collada::import_animation(String p_path) {
	ColladaImportContext context;
	bool load_success = load(context, p_path);
	ERR_FAIL_COND_V(!load_success, IRef<Animation>());
	const ColladaNode *root = context.doc.get_scene_root();
	ERR_FAIL_COND_V(!root, IRef<Animation>());
	context.animations.read(context.doc);
	IRef<Animation> anim = IRef<Animation>(memnew(Animation));
	ERR_FAIL_COND_V(anim.is_null(), anim);
	anim->set_length(import_node_animation(context, anim, root, String(), true));
	return anim;
}

float Collada::import_node_animation(ColladaImportContext &p_context, IRef<Animation> p_anim, const ColladaNode *p_node, String p_path, bool p_is_root) {
	float result = 0;
	if (!p_is_root)
		p_path = p_path.empty() ? p_node->name : p_path + "/" + p_node->name;
	for (int i = 0; i < p_node->instances.size(); i++) {
		const ColladaInstance &instance = p_node->instances[i];
		if (instance.kind != ColladaInstance::CONTROLLER)
			continue;
		Vector<ColladaNode *> joints;
		p_context.get_joints(instance, joints);
		for (int j = 0; j < joints.size(); j++) {
			float t = import_node_track(p_context, p_anim, joints[j], p_path + ":" + joints[j]->name, false);
			result = MAX(result, t); // MAX evaluates its arguments twice
		}
		break; // only the first controller instance animates joints
	}
	if (!p_node->joint && p_node->transforms.size()) {
		float t = import_node_track(p_context, p_anim, p_node, p_path, true);
		result = MAX(result, t);
	}
	for (int i = 0; i < p_node->children.size(); i++) {
		float t = import_node_animation(p_context, p_anim, p_node->children[i], p_path, false);
		result = MAX(result, t);
	}
	return result;
}

// Bone keys are the pose relative to the bone's rest, as a skeleton
// applies them. A node key is applied as the node's whole matrix, so node
// keys are the node's matrix in the scene at each time: playback then
// reproduces the document's motion (a door hinged at x = 2 turns about
// x = 2 instead of jumping toward the origin).
float Collada::import_node_track(ColladaImportContext &p_context, IRef<Animation> p_anim, const ColladaNode *p_node, const String &p_track, bool p_is_node_track) {
	ERR_FAIL_COND_V(p_anim->has_track(p_node->name), -1);
	bool is_joint = false;
	Matrix4 rest = get_bind_pose_global(p_context, p_node, is_joint);
	if (p_node->parent) {
		bool parent_is_joint = false;
		rest = get_bind_pose_global(p_context, p_node->parent, parent_is_joint).inverse() * rest;
	}
	Vector<double> times;
	Vector<Matrix4> locals;
	if (!p_context.animations.sample(p_context.doc, p_node, times, locals)) {
		if (!is_joint)
			return -1;
		times.resize(1);
		times[0] = 0;
		locals.resize(1);
		locals[0] = p_node->transforms.size() ? p_context.doc.get_local_matrix(p_node) : rest;
	}
	Matrix4 to_key = p_is_node_track ? (p_node->parent ? p_context.doc.get_global_matrix(p_node->parent) : Matrix4()) : rest.inverse();
	int track = p_anim->add_track(p_track);
	for (int i = 0; i < times.size(); i++) {
		Matrix4 key = to_key * locals[i];
		p_anim->add_location_key(track, times[i], key.get_translation());
		p_anim->add_rotation_key(track, times[i], Quat(key));
	}
	return times[times.size() - 1];
}
