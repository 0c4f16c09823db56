/*
 * Builds a plane volume from its one parameter and gives fixed answers to range and box queries,
 * whatever the transform; get hands the plane back unplaced, in its own frame.
 */
#include "collision/plane_volume.h"

IAPIRef PlaneVolume::create(const String &p_type, const Table<String, Variant> &p_params) {
	ERR_FAIL_COND_V(!p_params.has("plane"), IRef<IAPI>());
	ERR_FAIL_COND_V(p_params["plane"].get_type()!=Variant::PLANE, IRef<IAPI>());
	return IAPIRef(memnew(PlaneVolume(p_params.get("plane").get_plane())));
}

void PlaneVolume::project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const {
	r_min = 0;
	r_max = 0;
}

Rect3 PlaneVolume::compute_AABB(const Matrix4 &p_transform) const {
	// Rect3 takes a corner and a size, so the box runs from -1e10 to 1e10 on each axis.
	return Rect3(Vector3(-10000000000.0f, -10000000000.0f, -10000000000.0f), Vector3(20000000000.0f, 20000000000.0f, 20000000000.0f));
}

Variant PlaneVolume::get(String p_path) const {
	if (p_path == "plane")
		return plane;
	return Variant();
}

void PlaneVolume::get_property_list(List<PropertyInfo> *p_list) const {
	ERR_FAIL_COND(!p_list);
	p_list->push_back(PropertyInfo(Variant::PLANE, "plane", PropertyInfo::USAGE_CREATION_PARAM));
}
