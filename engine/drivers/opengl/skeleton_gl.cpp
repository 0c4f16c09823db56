/*
 * Holds a skeleton's bone matrices in one array and offers them both by index and as the
 * properties bone[0], bone[1] and so on. create has to come first, since every index is out of
 * range while bone_count is 0. When a skeleton is restored, create_from_params sizes the array and
 * set then fills it.
 */
#include "drivers/opengl/skeleton_gl.h"

int Skeleton_GL::bone_index(const String &p_path) {
	if (p_path.find("bone[") != 0)
		return -1;
	// Skips the five characters of "bone[", so "bone[12]" leaves "12]" for to_int.
	return p_path.substr(5, p_path.length() - 5).to_int();
}

void Skeleton_GL::set(String p_path, const Variant &p_value) {
	if (p_path.find("bone[") == 0)
		set_bone_matrix(bone_index(p_path), p_value.get_matrix4());
}

Variant Skeleton_GL::get(String p_path) const {
	if (p_path == "bone_count")
		return bone_count;
	if (p_path.find("bone[") != 0)
		return Variant();
	int idx = bone_index(p_path);
	ERR_FAIL_INDEX_V(idx, bone_count, Variant());
	return bones[idx];
}

void Skeleton_GL::get_property_list(List<PropertyInfo> *p_list) const {
	// Marked as a creation parameter because set ignores this name: the count can only come in
	// through create.
	p_list->push_back(PropertyInfo(Variant::INT, "bone_count", PropertyInfo::USAGE_CREATION_PARAM));
	for (int i = 0; i < bone_count; i++)
		p_list->push_back(PropertyInfo(Variant::MATRIX4, String("bone[") + String::num(i) + "]"));
}

void Skeleton_GL::set_bone_matrix(int p_bone_idx, const Matrix4 &p_matrix) {
	ERR_FAIL_INDEX(p_bone_idx, bone_count);
	bones[p_bone_idx] = p_matrix;
}

Matrix4 Skeleton_GL::get_bone_matrix(int p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, bone_count, Matrix4());
	return bones[p_bone_idx];
}

void Skeleton_GL::create(int p_bone_count) {
	// Accepts 1 to 4095 bones.
	ERR_FAIL_COND(p_bone_count<=0 || p_bone_count >0xFFF);
	Matrix4 *new_bones = memnew_arr(Matrix4, p_bone_count); // identity each
	ERR_FAIL_COND(!new_bones);
	// The old array goes only once the new one exists, so a refused call keeps the current pose. A
	// successful one resets every bone.
	if (bones)
		memdelete_arr(bones);
	bones = new_bones;
	bone_count = p_bone_count;
}

IAPIRef Skeleton_GL::create_from_params(const String &p_type, const Table<String, Variant> &p_params) {
	ERR_FAIL_COND_V(!p_params.has("bone_count"), IRef<IAPI>());
	const Variant &count = *p_params.getptr("bone_count");
	ERR_FAIL_COND_V(count.get_type() != Variant::INT, IRef<IAPI>());
	Skeleton_GL *skeleton = memnew(Skeleton_GL);
	ERR_FAIL_COND_V(!skeleton, IRef<IAPI>());
	// A count that create refuses still yields a skeleton, one with no bones.
	skeleton->create(count.get_int());
	return IAPIRef(skeleton);
}

Skeleton_GL::~Skeleton_GL() {
	if (bones)
		memdelete_arr(bones);
}
