#ifndef SKELETON_GL_H
#define SKELETON_GL_H

#include "render/skeleton.h"

// The OpenGL driver's skeleton: an array of bone_count matrices from the
// static pool (none while bone_count is 0). Stored as "Skeleton", with the
// bone count as its creation parameter.
class Skeleton_GL : public Skeleton {
	Matrix4 *bones = nullptr;
	int bone_count = 0;

	// The index in "bone[N]", or -1 for another name.
	static int bone_index(const String &p_path);

public:
	IOBJ_TYPE(Skeleton_GL, Skeleton)
	String persist_as() const override { return "Skeleton"; }

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;

	void set_bone_matrix(int p_bone_idx, const Matrix4 &p_matrix) override;
	Matrix4 get_bone_matrix(int p_bone_idx) const override;
	int get_bone_count() const override { return bone_count; }
	void create(int p_bone_count) override;

	// The persistence creator: needs an integer "bone_count".
	static IAPIRef create_from_params(const String &p_type, const Table<String, Variant> &p_params);

	~Skeleton_GL();
};

#endif
