/*
 * Makes blank triangle volumes and places a triangle's median point in the world.
 */
#include "collision/triangle_volume.h"

IAPIRef TriangleVolume::create(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(TriangleVolume));
}

// Unlike compute_AABB, this applies the transform.
Vector3 TriangleVolume::get_center(const Matrix4 &p_transform) const {
	Vector3 median = triangle.get_median_point();
	return p_transform.transform(median);
}
