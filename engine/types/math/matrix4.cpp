/*
 * Builds, combines, inverts and applies 4x4 transforms stored column by column in m. The load_*
 * methods start from the identity and overwrite the old value, while translate, scale and the
 * rotate family multiply onto it from the right, so in a chain of calls the last one acts first on
 * a point. Turns about a coordinate axis mix two columns in place; turns about a free axis or by a
 * quaternion build a separate matrix and go through mul(). The three box transforms share one
 * corner loop and differ only in the per-point operation. Inversion works inside m itself and can
 * stop halfway.
 */
#include "types/math/matrix4.h"

#include "types/error_macros.h"
#include "types/math/plane.h"
#include "types/math/quat.h"
#include "types/math/rect3.h"

#include <cstring>

// Constant-initialised: the constructor is constexpr.
const Matrix4 Matrix4::IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

Matrix4::Matrix4(const Quat &p_quat) {
	load_rotate(p_quat);
}

Matrix4 &Matrix4::set(real_t p_m0, real_t p_m1, real_t p_m2, real_t p_m3, real_t p_m4, real_t p_m5, real_t p_m6, real_t p_m7,
		real_t p_m8, real_t p_m9, real_t p_m10, real_t p_m11, real_t p_m12, real_t p_m13, real_t p_m14, real_t p_m15) {
	return *this = Matrix4(p_m0, p_m1, p_m2, p_m3, p_m4, p_m5, p_m6, p_m7, p_m8, p_m9, p_m10, p_m11, p_m12, p_m13, p_m14, p_m15);
}

real_t Matrix4::get(int p_col, int p_row) const {
	ERR_FAIL_INDEX_V(p_col, 4, 0);
	ERR_FAIL_INDEX_V(p_row, 4, 0);
	return m[4 * p_col + p_row];
}

void Matrix4::set(int p_col, int p_row, real_t p_value) {
	ERR_FAIL_INDEX(p_col, 4);
	ERR_FAIL_INDEX(p_row, 4);
	m[4 * p_col + p_row] = p_value;
}

void Matrix4::set_col(int col, real_t p_x, real_t p_y, real_t p_z, real_t p_w) {
	ERR_FAIL_INDEX(col, 4);
	real_t *c = &m[4 * col];
	c[0] = p_x;
	c[1] = p_y;
	c[2] = p_z;
	c[3] = p_w;
}

Matrix4 &Matrix4::load_identity() {
	return *this = IDENTITY;
}

Matrix4 &Matrix4::load_zero() {
	for (int i = 0; i < 16; i++)
		m[i] = 0;
	return *this;
}

bool Matrix4::is_zero() const {
	for (int i = 0; i < 16; i++) {
		if (m[i] != 0)
			return false;
	}
	return true;
}

// Exact comparison without a tolerance: matrices that differ only by rounding are unequal, -0
// equals +0, and a NaN element makes a matrix unequal even to itself.
bool Matrix4::cmp(const Matrix4 &p_matrix) const {
	for (int i = 0; i < 16; i++) {
		if (m[i] != p_matrix.m[i])
			return false;
	}
	return true;
}

// Touches the upper 3x3 only; the translation and elements 3, 7, 11 and 15 keep their values.
void Matrix4::clear_rotation_scaling() {
	for (int c = 0; c < 3; c++) {
		for (int r = 0; r < 3; r++)
			m[4 * c + r] = c == r ? 1 : 0;
	}
}

void Matrix4::transpose() {
	for (int c = 0; c < 4; c++) {
		// Starting at c + 1 visits each mirrored pair once; a full range would swap every pair
		// back again.
		for (int r = c + 1; r < 4; r++)
			SWAP(m[4 * c + r], m[4 * r + c]);
	}
}

Matrix4 &Matrix4::add(const Matrix4 &p_matrix) {
	for (int i = 0; i < 16; i++)
		m[i] += p_matrix.m[i];
	return *this;
}

Matrix4 &Matrix4::sub(const Matrix4 &p_matrix) {
	for (int i = 0; i < 16; i++)
		m[i] -= p_matrix.m[i];
	return *this;
}

Matrix4 &Matrix4::mul(const Matrix4 &p_a, const Matrix4 &p_b) {
	// Built apart and copied in, so that this matrix may be an operand.
	real_t r[16];
	for (int c = 0; c < 4; c++) {
		// Column c of the product is p_a applied to column c of p_b, which is why p_b acts first
		// on a point.
		const real_t *bc = &p_b.m[4 * c];
		for (int i = 0; i < 4; i++)
			r[4 * c + i] = p_a.m[i] * bc[0] + p_a.m[4 + i] * bc[1] + p_a.m[8 + i] * bc[2] + p_a.m[12 + i] * bc[3];
	}
	memcpy(m, r, sizeof(m));
	return *this;
}

Matrix4 &Matrix4::load_translate(real_t p_x, real_t p_y, real_t p_z) {
	load_identity();
	set_translation(Vector3(p_x, p_y, p_z));
	return *this;
}

Matrix4 &Matrix4::translate(real_t p_x, real_t p_y, real_t p_z) {
	// The offset is measured along the current axes: after scale(2, 2, 2), translate(1, 0, 0)
	// moves the origin by 2. Element 15 is not updated, so this equals a full product only while
	// elements 3, 7 and 11 are 0.
	for (int i = 0; i < 3; i++)
		m[12 + i] += m[i] * p_x + m[4 + i] * p_y + m[8 + i] * p_z;
	return *this;
}

Matrix4 &Matrix4::load_scale(real_t p_x, real_t p_y, real_t p_z) {
	load_identity();
	m[0] = p_x;
	m[5] = p_y;
	m[10] = p_z;
	return *this;
}

Matrix4 &Matrix4::scale(real_t p_x, real_t p_y, real_t p_z) {
	// Scales columns 0 to 2 over all four rows and leaves column 3 alone, so the translation is
	// not scaled.
	for (int i = 0; i < 4; i++) {
		m[i] *= p_x;
		m[4 + i] *= p_y;
		m[8 + i] *= p_z;
	}
	return *this;
}

// Post-multiplies by a rotation that mixes columns p_u and p_v:
// u' = u·c + v·s, v' = v·c - u·s.
static void rotate_columns(real_t *p_m, int p_u, int p_v, real_t p_angle) {
	real_t c = cosf(p_angle);
	real_t s = sinf(p_angle);
	real_t *u = &p_m[4 * p_u];
	real_t *v = &p_m[4 * p_v];
	for (int i = 0; i < 4; i++) {
		// The old u is needed again for v after u[i] has been overwritten.
		real_t ui = u[i];
		u[i] = ui * c + v[i] * s;
		v[i] = v[i] * c - ui * s;
	}
}

Matrix4 &Matrix4::rotate_x(real_t p_angle) {
	rotate_columns(m, 1, 2, p_angle);
	return *this;
}

Matrix4 &Matrix4::rotate_y(real_t p_angle) {
	// The pair is (2, 0), not (0, 2): the cyclic order Z, X gives a positive angle the same
	// handedness as in the other two turns. Swapping the pair would reverse the rotation.
	rotate_columns(m, 2, 0, p_angle);
	return *this;
}

Matrix4 &Matrix4::rotate_z(real_t p_angle) {
	rotate_columns(m, 0, 1, p_angle);
	return *this;
}

Matrix4 &Matrix4::load_rotate(const Vector3 &p_axis, real_t p_angle) {
	real_t c = cosf(p_angle);
	real_t s = sinf(p_angle);
	real_t t = 1 - c;
	real_t x = p_axis.x, y = p_axis.y, z = p_axis.z;
	load_identity();
	// Rodrigues' formula written out per element. For the axis (0, 0, 1) and a quarter turn, c is
	// 0 and s is 1, so m[1] = 1 and m[4] = -1: X turns onto Y, and Y onto -X.
	m[0] = x * x + (1 - x * x) * c;
	m[1] = t * x * y + s * z;
	m[2] = t * x * z - s * y;
	m[4] = t * x * y - s * z;
	m[5] = y * y + (1 - y * y) * c;
	m[6] = t * y * z + s * x;
	m[8] = t * x * z + s * y;
	m[9] = t * y * z - s * x;
	m[10] = z * z + (1 - z * z) * c;
	return *this;
}

Matrix4 &Matrix4::rotate(const Vector3 &p_axis, real_t p_angle) {
	Matrix4 r;
	return mul(r.load_rotate(p_axis, p_angle));
}

Matrix4 &Matrix4::load_rotate(const Quat &p_quat) {
	real_t x = p_quat.x, y = p_quat.y, z = p_quat.z, w = p_quat.w;
	load_identity();
	// The diagonal uses all four squares instead of 1 - 2(...), so a quaternion of length n yields
	// a rotation scaled by n squared. Only a unit quaternion gives a pure rotation.
	m[0] = x * x - y * y - z * z + w * w;
	m[5] = w * w + y * y - x * x - z * z;
	m[10] = w * w + z * z - x * x - y * y;
	m[1] = 2 * (w * z + x * y);
	m[4] = 2 * (x * y - w * z);
	m[2] = 2 * (x * z - w * y);
	m[8] = 2 * (x * z + w * y);
	m[6] = 2 * (w * x + y * z);
	m[9] = 2 * (y * z - w * x);
	return *this;
}

Matrix4 &Matrix4::rotate(const Quat &p_quat) {
	return mul(Matrix4(p_quat));
}

Matrix4 &Matrix4::load_rotate_euler(const Vector3 &p_angles) {
	return load_identity().rotate_euler(p_angles);
}

Matrix4 &Matrix4::rotate_euler(const Vector3 &p_angles) {
	return rotate_x(p_angles.x).rotate_y(p_angles.y).rotate_z(p_angles.z);
}

void Matrix4::set_euler_rotation(real_t p_a, real_t p_b, real_t p_c) {
	load_identity().rotate_z(-p_c).rotate_y(-p_a).rotate_x(-p_b);
}

bool Matrix4::get_euler_rotation(real_t &r_a, real_t &r_b, real_t &r_c) const {
	static const double half_pi = 1.5707963267948966;
	// In the product built by set_euler_rotation, m[2] is the sine of the turn about Y, and the
	// other elements read below carry its cosine as a common factor, which atan2 cancels. This
	// holds only for a pure rotation; scaling must be removed first.
	double c = ::asin(m[2]);
	r_c = c;
	if (c < half_pi && c > -half_pi) {
		r_a = ::atan2(-m[6], m[10]);
		r_b = ::atan2(-m[1], m[0]);
		return true;
	}
	// At the poles only the sum of the other two turns is defined.
	r_b = 0;
	// With the Y turn at +90 degrees, m[4] and m[5] are the sine and cosine of b + c. At -90
	// degrees they belong to c - b, hence the sign change, which gives b - c. Either way the whole
	// turn is reported in r_a.
	double a = ::atan2(m[4], m[5]);
	r_a = c <= -half_pi ? -a : a;
	return false;
}

Matrix4 &Matrix4::rebuild_from_rotated_vector_and_roll(const Vector3 &p_a, const Vector3 &p_b, real_t p_roll) {
	Vector3 a = p_a.get_normalized();
	Vector3 b = p_b.get_normalized();
	Vector3 axis = a.cross(b);
	// Rounding can push the dot product of two unit vectors slightly past 1, where acosf would
	// return NaN.
	real_t cos_ab = CLAMP(a.dot(b), -1.0f, 1.0f);
	Matrix4 align;
	if (axis.length() > CMP_EPSILON)
		align.load_rotate(axis.normalize(), acosf(cos_ab));
	else if (cos_ab < 0) // opposite directions: half a turn about any perpendicular
		align.load_rotate(a.get_orthogonal_vector().normalize(), Math_PI);
	Matrix4 roll;
	roll.load_rotate(b, p_roll);
	// The alignment acts first and the roll then turns about b, which leaves the aligned direction
	// in place. If the vectors already agree, align is still the identity from its constructor.
	return mul(roll, align);
}

Matrix4 &Matrix4::set_lookat(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up) {
	// Z points from the target back to the eye. The result places the camera in the world, with
	// the eye as its translation; it is not the world-to-camera matrix. p_up must not be parallel
	// to the viewing direction, since the cross product below would then have no length.
	Vector3 z = (p_eye - p_target).normalize();
	Vector3 x = p_up.cross(z).normalize();
	Vector3 y = z.cross(x).normalize();
	set_col(0, x.x, x.y, x.z, 0);
	set_col(1, y.x, y.y, y.z, 0);
	set_col(2, z.x, z.y, z.z, 0);
	set_col(3, p_eye.x, p_eye.y, p_eye.z, 1);
	return *this;
}

Matrix4 &Matrix4::set_projection(real_t p_fovy, real_t p_aspect, real_t p_near, real_t p_far) {
	double e = p_fovy * 0.5 * Math_PI / 180;
	double s = ::sin(e);
	real_t depth = p_far - p_near;
	if (depth == 0 || s == 0 || p_aspect == 0)
		return *this;
	// Cotangent of half the vertical angle: 90 degrees gives k = 1, and an aspect of 2 then makes
	// m[0] 0.5.
	real_t k = ::cos(e) / s;
	load_identity();
	m[0] = k / p_aspect;
	m[5] = k;
	m[10] = -(p_far + p_near) / depth;
	// Makes w the negated z, so the later division by w shrinks distant points. Depth then runs
	// from -1 at p_near to +1 at p_far.
	m[11] = -1;
	m[14] = -2 * p_far * p_near / depth;
	m[15] = 0;
	return *this;
}

Matrix4 &Matrix4::set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far) {
	load_zero();
	// Nothing guards the divisions here: left and right, bottom and top, and near and far must
	// differ pairwise.
	m[0] = 2 * p_near / (p_right - p_left);
	m[5] = 2 * p_near / (p_top - p_bottom);
	m[8] = (p_right + p_left) / (p_right - p_left);
	m[9] = (p_top + p_bottom) / (p_top - p_bottom);
	m[10] = -(p_far + p_near) / (p_far - p_near);
	m[11] = -1;
	m[14] = -2 * p_far * p_near / (p_far - p_near);
	return *this;
}

Matrix4 &Matrix4::set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far) {
	load_zero();
	m[0] = 2 / (p_right - p_left);
	// Elements 12 to 14 stay 0, so get_translation() on the result returns zero. For left = 0 and
	// right = 800, m[0] is 0.0025 and m[3] is -1.
	m[3] = -(p_right + p_left) / (p_right - p_left);
	m[5] = 2 / (p_top - p_bottom);
	m[7] = -(p_top + p_bottom) / (p_top - p_bottom);
	m[10] = -2 / (p_far - p_near);
	m[11] = -(p_far + p_near) / (p_far - p_near);
	m[15] = 1;
	return *this;
}

bool Matrix4::set_as_inverse() {
	// a[i][j] is element j of group i, as the matrix is stored.
	real_t(*a)[4] = reinterpret_cast<real_t(*)[4]>(m);
	// These record which group and which element were exchanged at each step, for the undo pass at
	// the end.
	int pi[4], pj[4];
	real_t det = 1;
	for (int k = 0; k < 4; k++) {
		real_t pivot = 0;
		pi[k] = pj[k] = k;
		for (int i = k; i < 4; i++) {
			for (int j = k; j < 4; j++) {
				if (::fabsf(a[i][j]) > ::fabsf(pivot)) {
					pivot = a[i][j];
					pi[k] = i;
					pj[k] = j;
				}
			}
		}
		det *= pivot;
		// Tested before any division, so a zero pivot stops here too. A uniform scale of 0.004 has
		// the determinant 6.4e-8 and is refused, while 0.005 gives 1.25e-7 and passes.
		if (::fabsf(det) < 1e-07)
			return false;
		if (pi[k] != k) {
			for (int j = 0; j < 4; j++) {
				// One side is negated, which makes the exchange a quarter turn with determinant 1,
				// so det keeps the sign of the true determinant. The undo pass has to negate the
				// opposite side.
				real_t t = -a[k][j];
				a[k][j] = a[pi[k]][j];
				a[pi[k]][j] = t;
			}
		}
		if (pj[k] != k) {
			for (int i = 0; i < 4; i++) {
				real_t t = -a[i][k];
				a[i][k] = a[i][pj[k]];
				a[i][pj[k]] = t;
			}
		}
		// The order of these steps matters: a[i][k] must already hold the negated quotient when
		// the elimination adds a[i][k] * a[k][j], and group k must still be undivided at that
		// point.
		for (int i = 0; i < 4; i++) {
			if (i != k)
				a[i][k] /= -pivot;
		}
		for (int i = 0; i < 4; i++) {
			if (i == k)
				continue;
			for (int j = 0; j < 4; j++) {
				if (j != k)
					a[i][j] += a[i][k] * a[k][j];
			}
		}
		for (int j = 0; j < 4; j++) {
			if (j != k)
				a[k][j] /= pivot;
		}
		a[k][k] = 1 / pivot;
	}
	// Undo the exchanges, transposed and in reverse order.
	for (int k = 2; k >= 0; k--) {
		// Step 3 had a single candidate and exchanged nothing, so the undo starts at 2. Inverting
		// swaps the roles of the records: pj now moves groups and pi moves elements.
		if (pj[k] != k) {
			for (int j = 0; j < 4; j++) {
				real_t t = a[k][j];
				a[k][j] = -a[pj[k]][j];
				a[pj[k]][j] = t;
			}
		}
		if (pi[k] != k) {
			for (int i = 0; i < 4; i++) {
				real_t t = a[i][k];
				a[i][k] = -a[i][pi[k]];
				a[i][pi[k]] = t;
			}
		}
	}
	return true;
}

void Matrix4::orthonormalize() {
	// Gram-Schmidt on the rows of the upper 3x3.
	Vector3 rows[3];
	for (int c = 0; c < 3; c++) {
		// Earlier rows are subtracted first, so row 0 keeps its direction and later rows give way:
		// (2, 0, 0) and (1, 3, 0) become (1, 0, 0) and (0, 1, 0). A row that ends up with almost
		// no length is reported and stored without being normalised.
		Vector3 v(m[c], m[c + 4], m[c + 8]);
		for (int k = 0; k < c; k++)
			v -= rows[k] * rows[k].dot(v);
		real_t l = v.length();
		if (l <= 0.00001)
			ERR_PRINT("Null length in vector");
		else
			v /= l;
		rows[c] = v;
		m[c] = v.x;
		m[c + 4] = v.y;
		m[c + 8] = v.z;
	}
	m[3] = m[7] = m[11] = 0;
	m[15] = 1;
}

Plane &Matrix4::transform(Plane &p_plane) const {
	// Planes satisfy normal · p = d, so with a unit normal this point lies on the plane. For the
	// normal (0, 1, 0), d = 2 and a translation of 3 along Y, point becomes (0, 5, 0), tip (0, 6,
	// 0) and the new d 5.
	Vector3 point = p_plane.normal * p_plane.d;
	Vector3 tip = point + p_plane.normal;
	transform(point);
	transform(tip);
	p_plane.normal = (tip - point).normalize();
	p_plane.d = p_plane.normal.dot(point);
	return p_plane;
}

// Replaces the box by the axis-aligned box around its eight corners after
// the given per-point operation.
template <class T>
static void transform_box(Rect3 &p_aabb, T p_transform) {
	// The first corner seeds the box, so nothing but the corners can enlarge it. Turning a box
	// usually loosens it: a unit square turned 45 degrees about Z comes out about 1.41 wide, and
	// turning it back does not shrink it. Repeated transforms should start from the original box.
	Rect3 result;
	for (int i = 0; i < 8; i++) {
		Vector3 corner = p_aabb.get_corner(i);
		p_transform(corner);
		if (i == 0)
			result = Rect3(corner, Vector3());
		else
			result.expand_to(corner);
	}
	p_aabb = result;
}

void Matrix4::transform_aabb(Rect3 &p_aabb) const {
	transform_box(p_aabb, [this](Vector3 &v) { transform(v); });
}

void Matrix4::transform_aabb_no_translation(Rect3 &p_aabb) const {
	transform_box(p_aabb, [this](Vector3 &v) { transform_no_translation(v); });
}

void Matrix4::inverse_transform_aabb(Rect3 &p_aabb) const {
	transform_box(p_aabb, [this](Vector3 &v) { inverse_transform(v); });
}

void Matrix4::set_spherical_billboard(const Matrix4 &p_camera, const Matrix4 &p_model, const Matrix4 *p_inverse_camera, const Vector3 *p_scale) {
	// Copies first: this matrix may be one of the arguments.
	Matrix4 camera = p_camera;
	Matrix4 model = p_model;
	if (p_inverse_camera) {
		*this = *p_inverse_camera;
	} else {
		*this = camera;
		set_as_inverse(); // a failed inversion is ignored
	}
	m[3] = model.m[3];
	m[7] = model.m[7];
	m[11] = model.m[11];
	m[15] = model.m[15];
	// The scale grows with the distance of the model's origin after camera * model: at distance
	// 10, a p_scale of (1, 1, 1) becomes (10, 10, 10). scale() also multiplies elements 3, 7 and
	// 11, which were just copied from the model.
	if (p_scale)
		scale(*p_scale * (camera * model).get_translation().length());
}
