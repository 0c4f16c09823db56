/*
 * Builds look-at matrices and tests segments against static bodies, reporting failure by return
 * value so callers can keep their previous view.
 */
#include "scene/nodes/camera_view.h"

#include "physics/physics.h"
#include "scene/nodes/scene_physics.h"

bool CameraView::look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up, Matrix4 &r_matrix) {
	Vector3 back = p_eye - p_target;
	if (back.is_almost_zero())
		return false;
	// Normalizing makes this test depend on direction, not eye distance; back is known to be
	// non-zero here.
	if (p_up.cross(back.get_normalized()).is_almost_zero())
		return false;
	r_matrix.load_identity();
	r_matrix.set_lookat(p_eye, p_target, p_up);
	return true;
}

bool CameraView::find_obstacle(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_hit) {
	Physics *physics = scene_physics();
	if (!physics)
		return false;
	Vector3 point, normal;
	if (!physics->intersect_segment(p_from, p_to, point, normal, PhysicsBody::FLAG_STATIC))
		return false;
	r_hit = point;
	return true;
}
