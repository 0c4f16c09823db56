#ifndef CAMERA_VIEW_H
#define CAMERA_VIEW_H

#include "types/math/matrix4.h"

// What the camera controllers share: the view matrix they hand their camera
// and the wall test that keeps the view out of solid geometry.
struct CameraView {
	// A camera-to-world matrix at p_eye looking at p_target. False, with
	// r_matrix untouched, when no such matrix exists (the eye on the target,
	// or looking along p_up): its basis would be zero and, once inverted by
	// the renderer, NaN.
	static bool look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up, Matrix4 &r_matrix);
	// The nearest collidable body the segment meets in the scene main loop's
	// world; false (r_hit untouched) without a loop, a world or a hit.
	static bool find_obstacle(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_hit);
};

#endif
