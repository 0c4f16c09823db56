#ifndef SKELETON_H
#define SKELETON_H

#include "types/iapi/iapi.h"
#include "types/math/matrix4.h"

// The bone matrices skinned surfaces are deformed with; each maps a
// bind-pose position to its posed position. Skeletons are made by the
// renderer without bones; their owner calls create() before use.
class Skeleton : public IAPI {
public:
	enum {
		MAX_BONES = 0xFFF
	};

	IOBJ_TYPE(Skeleton, IAPI)

	virtual void set_bone_matrix(int p_bone_idx, const Matrix4 &p_matrix) = 0;
	virtual Matrix4 get_bone_matrix(int p_bone_idx) const = 0;
	virtual int get_bone_count() const = 0;
	// p_bone_count identity matrices (1 to MAX_BONES); the old ones go.
	virtual void create(int p_bone_count) = 0;
};

#endif
