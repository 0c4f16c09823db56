/*
 * Tests the 4 x 4 matrix: its storage, inverse, composition, projections, transforms of vectors,
 * planes and boxes, and its conversion to and from quaternions. Many calls return the matrix, so
 * the tests chain them; in such a chain the last call acts first on a vector. Transforms write
 * into their argument, which is why the tests work on copies of the inputs. Checks with tolerance
 * 0 require two ways to the same result to agree exactly, while the others allow for rounding.
 */
#include "engine_test.h"
#include "math_test_util.h"

#include "types/math/matrix4.h"
#include "types/math/plane.h"
#include "types/math/quat.h"
#include "types/math/rect3.h"

namespace {

class Matrix4Test : public EngineTest {};

Matrix4 sample_affine() {
	Matrix4 m;
	// Mixes a translation, three rotations and an uneven scale, so the axes are neither unit
	// length nor aligned with the world, and mistakes that simpler matrices hide can show.
	m.translate(1, -2, 3).rotate_x(0.3).rotate_y(-1.1).rotate_z(2.0).scale(2, 0.5, 3);
	return m;
}

TEST_F(Matrix4Test, StorageIsColumnMajorWithTranslationIn12To14) {
	// The arguments fill the storage in order. get(1, 0) reads the fifth value, so the first index
	// is the column and the second the row.
	Matrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	EXPECT_EQ(m.get(1, 0), 5);
	EXPECT_EQ(m[1][0], 5);
	EXPECT_EQ(m.get_translation(), Vector3(13, 14, 15));
	EXPECT_EQ(m.get_x(), Vector3(1, 2, 3));
	Vector3 v(1, 0, 0);
	Matrix4().load_translate(1, 2, 3).transform(v);
	EXPECT_EQ(v, Vector3(2, 2, 3));
	m.transpose();
	EXPECT_EQ(m.get(0, 1), 5);
	EXPECT_TRUE(Matrix4().is_identity());
	EXPECT_TRUE(Matrix4::IDENTITY.is_identity());
}

TEST_F(Matrix4Test, SetColRefusesBadColumns) {
	Matrix4 m;
	m.set_col(2, 1, 2, 3, 4);
	EXPECT_EQ(m.get(2, 0), 1);
	// Keeps the state after the valid call, to show that neither refused column, 4 nor -1, changes
	// an element.
	Matrix4 before = m;
	m.set_col(4, 9, 9, 9, 9);
	expect_single_report("types/math/matrix4.cpp", "Index col out of size (4).");
	m.set_col(-1, 9, 9, 9, 9);
	expect_single_report("types/math/matrix4.cpp", "Index col out of size (4).");
	EXPECT_EQ(m, before);
}

TEST_F(Matrix4Test, InverseUndoesTheMatrix) {
	const Matrix4 cases[] = {
		Matrix4(),
		sample_affine(),
		// Needs row and column exchanges: the largest elements sit off the diagonal.
		Matrix4(0, 0, 3, 0, 2, 0.1, 0, 0, 0, 4, 0, 0, 1, 2, 3, 1),
		// A projection: not affine.
		Matrix4().set_projection(60, 1.5, 0.5, 50),
	};
	for (const Matrix4 &m : cases) {
		Matrix4 inv = m;
		ASSERT_TRUE(inv.set_as_inverse());
		// The inverse is checked from both sides, and then inverse() must give exactly the same
		// elements as the inversion in place.
		EXPECT_TRUE(matrices_near(m * inv, Matrix4(), 1e-4));
		EXPECT_TRUE(matrices_near(inv * m, Matrix4(), 1e-4));
		EXPECT_TRUE(matrices_near(m.inverse(), inv, 0));
	}
	Matrix4 identity;
	EXPECT_TRUE(identity.set_as_inverse());
	EXPECT_TRUE(identity.is_identity());
}

TEST_F(Matrix4Test, SingularMatricesAreRefused) {
	Matrix4 zero_column;
	// A zero column makes the determinant 0, so no inverse exists.
	zero_column.set_col(1, 0, 0, 0, 0);
	EXPECT_FALSE(zero_column.set_as_inverse());
	EXPECT_FALSE(Matrix4().load_zero().set_as_inverse());
	Matrix4 small;
	// The determinant is about 1e-9. This matrix could be inverted mathematically but falls below
	// the accepted limit.
	small.load_scale(1e-3, 1e-3, 1e-3);
	Matrix4 copy = small;
	EXPECT_FALSE(small.set_as_inverse());
	copy.inverse(); // the copy is left alone
	EXPECT_TRUE(matrices_near(copy, Matrix4().load_scale(1e-3, 1e-3, 1e-3), 0));
}

TEST_F(Matrix4Test, TranslationsApplyInTheLocalFrame) {
	Matrix4 m;
	// After the quarter turn the local x axis points along world y, so a step of (1, 0, 0) ends at
	// (0, 1, 0).
	m.rotate_z(Math_PI / 2).translate(1, 0, 0);
	EXPECT_TRUE(vectors_near(m.get_translation(), Vector3(0, 1, 0)));
	// Steps back along the same local axis, which returns the matrix to the origin.
	m.translate_neg(Vector3(1, 0, 0));
	EXPECT_TRUE(vectors_near(m.get_translation(), Vector3()));
}

TEST_F(Matrix4Test, RotationsAreRightHanded) {
	// Positive quarter turns carry y to z, z to x and x to y. The general axis and Euler forms
	// must agree with the functions for a single axis.
	const struct {
		Matrix4 m;
		Vector3 from, to;
	} cases[] = {
		{ Matrix4().rotate_x(Math_PI / 2), Vector3(0, 1, 0), Vector3(0, 0, 1) },
		{ Matrix4().rotate_y(Math_PI / 2), Vector3(0, 0, 1), Vector3(1, 0, 0) },
		{ Matrix4().rotate_z(Math_PI / 2), Vector3(1, 0, 0), Vector3(0, 1, 0) },
		{ Matrix4().load_rotate(Vector3(0, 0, 1), Math_PI / 2), Vector3(1, 0, 0), Vector3(0, 1, 0) },
		{ Matrix4().rotate(Vector3(1, 0, 0), Math_PI / 2), Vector3(0, 1, 0), Vector3(0, 0, 1) },
		{ Matrix4().load_rotate_euler(Vector3(0, 0, Math_PI / 2)), Vector3(1, 0, 0), Vector3(0, 1, 0) },
	};
	for (const auto &c : cases) {
		Vector3 v = c.from;
		c.m.transform(v);
		EXPECT_TRUE(vectors_near(v, c.to));
	}
}

TEST_F(Matrix4Test, ProductsComposeAndMayAliasAnOperand) {
	Matrix4 a = sample_affine();
	Matrix4 b;
	b.rotate_y(0.7).translate(3, 1, 2);
	Vector3 p(0.5, -1, 2), q = p;
	(a * b).transform(p);
	// a * b applies b first, so transforming by b and then by a must land on the same point.
	b.transform(q);
	a.transform(q);
	EXPECT_TRUE(vectors_near(p, q, 1e-4));

	Matrix4 squared = a * a;
	Matrix4 self = a;
	// The target is also both operands, so the product must not overwrite elements that it still
	// has to read.
	self.mul(self, self);
	EXPECT_TRUE(matrices_near(self, squared, 0));
	self = a;
	self.mul(self);
	EXPECT_TRUE(matrices_near(self, squared, 0));
	EXPECT_TRUE(matrices_near(Matrix4().add(a, b).sub(b), a, 1e-5));
}

TEST_F(Matrix4Test, LookatPlacesTheCamera) {
	Matrix4 m;
	// The camera sits at z = 5 and looks at the origin along -z, the direction an unrotated camera
	// faces. The result is thus a pure translation that places the camera, not the inverse that a
	// view would use.
	m.set_lookat(Vector3(0, 0, 5), Vector3(), Vector3(0, 1, 0));
	Matrix4 expected;
	expected.set_translation(Vector3(0, 0, 5));
	EXPECT_TRUE(matrices_near(m, expected));
}

TEST_F(Matrix4Test, ProjectionsFillTheirElements) {
	Matrix4 unchanged = sample_affine();
	Matrix4 m = unchanged;
	// Equal near and far planes, a zero angle and a zero aspect would each lead to a division by
	// zero. All three calls must leave the matrix as it was.
	m.set_projection(90, 1, 5, 5);
	EXPECT_EQ(m, unchanged);
	m.set_projection(0, 1, 1, 100);
	EXPECT_EQ(m, unchanged);
	m.set_projection(90, 0, 1, 100);
	EXPECT_EQ(m, unchanged);

	Matrix4 frustum;
	// At 90 degrees the view reaches tan(45 degrees) * 1 = 1 to each side of the near plane, so
	// these bounds describe the same projection.
	frustum.set_frustum(-1, 1, -1, 1, 1, 100);
	Matrix4 projection;
	projection.set_projection(90, 1, 1, 100);
	EXPECT_TRUE(matrices_near(frustum, projection));

	Matrix4 ortho;
	ortho.set_orthogonal(0, 4, 0, 2, 1, 3);
	// The scales are 2 divided by each extent: 2 / 4 = 0.5 for x, 2 / 2 = 1 for y, and -2 / 2 = -1
	// for z, negative because the view runs along -z.
	const real_t expected[16] = { 0.5, 0, 0, -1, 0, 1, 0, -1, 0, 0, -1, -2, 0, 0, 0, 1 };
	for (int i = 0; i < 16; i++)
		EXPECT_FLOAT_EQ(ortho.m[i], expected[i]) << i;
}

TEST_F(Matrix4Test, TransformsPlanesAndBoxes) {
	Matrix4 m;
	m.translate(0, 3, 0).rotate_z(Math_PI / 2);
	Plane p(1, 0, 0, 2); // x = 2, turned into y = 2, moved up by 3
	m.transform(p);
	EXPECT_TRUE(vectors_near(p.normal, Vector3(0, 1, 0)));
	EXPECT_NEAR(p.d, 5, 1e-5);

	// Turned by 45 degrees about y, the unit box needs its diagonal, the square root of 2, along x
	// and z, while its height stays 1. The box is replaced by the aligned box around the turned
	// one.
	Rect3 box(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1, 1));
	Matrix4().rotate_y(Math_PI / 4).transform_aabb(box);
	EXPECT_NEAR(box.size.x, sqrtf(2), 1e-5);
	EXPECT_NEAR(box.size.z, sqrtf(2), 1e-5);
	EXPECT_NEAR(box.size.y, 1, 1e-5);

	Rect3 moved(Vector3(0, 0, 0), Vector3(1, 1, 1));
	Matrix4 t;
	t.load_translate(5, 0, 0);
	// The translation of 5 is ignored here, so the box stays at the origin. The inverse transform
	// below does use it and moves the box to -5.
	t.transform_aabb_no_translation(moved);
	EXPECT_EQ(moved.pos, Vector3());
	t.inverse_transform_aabb(moved);
	EXPECT_EQ(moved.pos, Vector3(-5, 0, 0));
}

TEST_F(Matrix4Test, InverseTransformUndoesARigidTransform) {
	Matrix4 m;
	// Only a translation and rotations, no scale: the round trip is promised here for rigid
	// matrices alone.
	m.translate(1, 2, 3).rotate_x(0.4).rotate_z(-1.3);
	Vector3 v(0.3, -2, 5), w = v;
	m.transform(w);
	m.inverse_transform(w);
	EXPECT_TRUE(vectors_near(w, v, 1e-5));
}

TEST_F(Matrix4Test, OrthonormalizeFixesRowsAndReportsNullOnes) {
	Matrix4 m = sample_affine();
	Vector3 t = m.get_translation();
	m.orthonormalize();
	Matrix4 mt = m;
	// The translation is removed first, because a rotation times its transpose gives the identity
	// only without one.
	mt.clear_translation();
	Matrix4 transposed = mt;
	transposed.transpose();
	EXPECT_TRUE(matrices_near(mt * transposed, Matrix4(), 1e-5));
	EXPECT_EQ(m.get_translation(), t);
	expect_no_reports();

	Matrix4 flat;
	// A scale of 0 leaves one axis without length, so it cannot be brought to unit length and must
	// be reported.
	flat.load_scale(1, 0, 1);
	flat.orthonormalize();
	expect_single_report("types/math/matrix4.cpp", "Null length in vector");
}

TEST_F(Matrix4Test, QuaternionRoundTrip) {
	const Quat cases[] = {
		Quat(),
		Quat(Vector3(1, 2, 3), 0.8),
		Quat(Vector3(1, 0, 0), Math_PI), // trace below zero: the diagonal branches
		Quat(Vector3(0, 1, 0), Math_PI),
		Quat(Vector3(0, 0, 1), Math_PI),
		Quat(Vector3(-1, 1, 0.2), 2.9),
	};
	for (const Quat &q : cases) {
		Quat back = Quat(Matrix4(q));
		// A quaternion and its negative describe the same rotation, and the conversion may return
		// either. Flipping on a negative dot product makes the comparison of components valid.
		if (back.dot(q) < 0)
			back.neg();
		EXPECT_TRUE(quats_near(back, q));
	}
	EXPECT_TRUE(quats_near(Quat(Matrix4::IDENTITY), Quat()));
	Matrix4 m;
	// The two types turn in opposite directions for the same angle, so the quaternion of -90
	// degrees must match the matrix of +90 degrees.
	m.rotate(Quat(Vector3(0, 0, 1), -Math_PI / 2));
	EXPECT_TRUE(matrices_near(m, Matrix4().load_rotate(Vector3(0, 0, 1), Math_PI / 2)));
}

TEST_F(Matrix4Test, RebuildTurnsTheFirstVectorOntoTheSecond) {
	// The inputs need not have unit length. The parallel and opposite pairs matter because their
	// cross product is zero and gives no rotation axis.
	const struct {
		Vector3 a, b;
	} cases[] = {
		{ Vector3(1, 0, 0), Vector3(0, 1, 0) },
		{ Vector3(1, 2, 3), Vector3(-2, 0.5, 1) },
		{ Vector3(0, 0, 2), Vector3(0, 0, 1) }, // parallel
		{ Vector3(0, 0, 1), Vector3(0, 0, -3) }, // opposite
	};
	for (const auto &c : cases) {
		Matrix4 m;
		// The roll turns about the target direction, so whatever its angle, the first vector must
		// still land on the second.
		m.rebuild_from_rotated_vector_and_roll(c.a, c.b, 0.7);
		Vector3 v = c.a.get_normalized();
		m.transform(v);
		EXPECT_TRUE(vectors_near(v, c.b.get_normalized(), 1e-5));
	}
}

TEST_F(Matrix4Test, SphericalBillboardTakesTheInverseCamera) {
	Matrix4 camera;
	camera.translate(0, 0, 10).rotate_y(0.5);
	Matrix4 model;
	model.set_col(3, 1, 2, 3, 1);
	Matrix4 m;
	m.set_spherical_billboard(camera, model);
	EXPECT_TRUE(matrices_near(m, camera.inverse(), 1e-5));

	Vector3 scale(2, 2, 2);
	m.set_spherical_billboard(camera, model, &Matrix4::IDENTITY, &scale);
	// The expected scale is the given one times the length of the translation of camera * model,
	// so all three axes come out as 2 times that distance.
	real_t distance = (camera * model).get_translation().length();
	EXPECT_TRUE(vectors_near(m.get_scale(), Vector3(2, 2, 2) * distance, 1e-4));
}

} // namespace
