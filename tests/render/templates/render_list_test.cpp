/*
 * Records draw calls into a render list and inspects the elements it holds, without drawing them.
 * Between render_scene_begin() and render_scene_end() drawables are collected, and ending the
 * block sorts them by layer, transparency and depth, so the tests read the order only after the
 * end call. The camera matrix has to be set before the block, and the world matrix in force at a
 * draw call decides the depth of that drawable. Other tests cover the packing, sharing and
 * alignment of copied arrays, the references held until clear(), and what happens when the buffer
 * or element limit is reached.
 */
#include "render/render_list_test_support.h"

#include "types/iapi/global_vars.h"

#include <algorithm>
#include <cmath>

namespace {

// Fixture with one list of default size per test, plus helpers that read the recorded elements
// back in list order.
class RenderListRecording : public RenderListTest {
protected:
	// Held by pointer because a member object would be constructed before SetUp() runs.
	RL *list = nullptr; // made once the pools are in place

	void SetUp() override {
		RenderListTest::SetUp();
		list = new RL;
	}
	void TearDown() override {
		// The list goes before the base fixture tears down what the list was built on.
		delete list;
		RenderListTest::TearDown();
	}

	// A mesh surface placed at depth -p_z in front of the identity camera.
	void record_at(const IRef<Surface_GL14> &p_surface, real_t p_z) {
		// The identity camera looks down the negative z axis, so a p_z of -3 means a depth of 3.
		// The matrix stays in force for later calls until it is set again.
		list->render_set_matrix(Renderer::MATRIX_WORLD, translation(0, 0, p_z));
		// With no material passed here, the surface's own material still counts: the layer of the
		// underlay in the sorting test arrives that way.
		list->render_mesh(p_surface, IRef<Skeleton_GL>(), IRef<Material_GL>());
	}

	// Skips matrices, clears and block markers, so that a test can compare the drawing order by
	// itself.
	std::vector<const Surface_GL14 *> surfaces_in_order() const {
		std::vector<const Surface_GL14 *> out;
		for (int i = 0; i < list->get_element_count(); i++)
			if (list->get_element(i)->element_type == RL::TYPE_SURFACE)
				out.push_back(static_cast<const RL::SurfaceElement *>(list->get_element(i))->surface);
		return out;
	}

	// Gives the type of each element in list order, for tests that care about what lies around the
	// drawables.
	std::vector<int> types() const {
		std::vector<int> out;
		for (int i = 0; i < list->get_element_count(); i++)
			out.push_back(list->get_element(i)->element_type);
		return out;
	}
};

TEST_F(RenderListRecording, SceneBlockSortsByLayerThenOpaqueFrontToBackThenTransparentBackToFront) {
	const int half_red = int(Color(255, 0, 0, 128).to_32());
	IRef<Surface_GL14> opaque_far = triangle_at(Vector3());
	IRef<Surface_GL14> opaque_near = triangle_at(Vector3());
	IRef<Surface_GL14> transparent = surface({ -0.5, -0.5, 0, 0.5, -0.5, 0, 0, 0.5, 0 }, { half_red, half_red, half_red });
	IRef<Surface_GL14> underlay = surface({ -0.5, -0.5, 0, 0.5, -0.5, 0, 0, 0.5, 0 }, { half_red, half_red, half_red });
	IRef<Material_GL> layer_below = material();
	// The layer outranks the other keys. The underlay is transparent and nearest, which would put
	// it last within a shared layer, yet layer -1 brings it to the front.
	layer_below->layer = -1;
	underlay->set_material(layer_below);

	list->render_set_matrix(Renderer::MATRIX_CAMERA, Matrix4());
	list->render_scene_begin();
	record_at(transparent, -3);
	record_at(opaque_far, -5);
	record_at(underlay, -1);
	record_at(opaque_near, -2);
	list->render_scene_end();

	EXPECT_EQ(surfaces_in_order(), (std::vector<const Surface_GL14 *>{ underlay.ptr(), opaque_near.ptr(), opaque_far.ptr(), transparent.ptr() }));
	// Elements 0 and 1 are the camera matrix and the block start, 2 is the underlay, 3 the near
	// surface and 4 the far one.
	EXPECT_FLOAT_EQ(visual(*list, 4)->depth, 5); // opaque_far; world matrices in a block add no element
	EXPECT_EQ(types().front(), RL::TYPE_SET_MATRIX);
	EXPECT_EQ(types()[1], RL::TYPE_SCENE_BEGIN);
	EXPECT_EQ(types().back(), RL::TYPE_SCENE_END);
	expect_no_reports();
}

TEST_F(RenderListRecording, EqualPlacesKeepRecordingOrderAndANaNDepthLeavesTheOthersSorted) {
	// Enough elements that an unstable sort would mix equal ones up.
	const int half_red = int(Color(255, 0, 0, 128).to_32());
	std::vector<IRef<Surface_GL14> > opaque, transparent;
	for (int i = 0; i < 40; i++) {
		// Separate surfaces with the same shape, so that a pointer tells which of two equal places
		// came first.
		opaque.push_back(triangle_at(Vector3()));
		transparent.push_back(surface({ -0.5, -0.5, 0, 0.5, -0.5, 0, 0, 0.5, 0 }, { half_red, half_red, half_red }));
	}
	// NaN times zero is still NaN, so a NaN x spoils the depth even though the identity camera's z
	// axis has no x part.
	IRef<Surface_GL14> lost = triangle_at(Vector3(NAN, 0, 0));
	list->render_set_matrix(Renderer::MATRIX_CAMERA, Matrix4());
	list->render_scene_begin();
	for (int i = 0; i < 40; i++) {
		// The first twenty transparent ones lie at depth 3 and the rest at 4, so the later
		// recorded half has to come out first, each half in its recording order.
		record_at(transparent[i], i < 20 ? -3 : -4);
		if (i == 17)
			record_at(lost, -1);
		// Even numbers lie at depth 1 and odd ones at 2, which leaves twenty equal opaque places
		// at each depth, recorded interleaved.
		record_at(opaque[i], i % 2 ? -2 : -1);
	}
	list->render_scene_end();
	std::vector<const Surface_GL14 *> expected;
	// Opaque ones, nearest first: all the even numbers at depth 1, then the odd ones at depth 2,
	// each group by rising i as recorded.
	for (int depth : { 1, 2 })
		for (int i = 0; i < 40; i++)
			if ((i % 2 ? 2 : 1) == depth)
				expected.push_back(opaque[i].ptr());
	for (int i = 20; i < 40; i++)
		expected.push_back(transparent[i].ptr()); // the farther ones first
	for (int i = 0; i < 20; i++)
		expected.push_back(transparent[i].ptr());
	std::vector<const Surface_GL14 *> seen = surfaces_in_order();
	// The NaN surface must still be present, but where it lands is left open. It is taken out
	// before the others are compared.
	ASSERT_EQ(seen.size(), expected.size() + 1);
	auto at = std::find(seen.begin(), seen.end(), lost.ptr());
	ASSERT_NE(at, seen.end());
	seen.erase(at);
	EXPECT_EQ(seen, expected);
	expect_no_reports();
}

// A block whose drawables share layer and transparency sorts on depth
// alone: depths a few units in the last place apart, and ones behind the
// camera, still come out in order, and none is lost.
TEST_F(RenderListRecording, ABlockOfOneLayerAndTransparencySortsOnDepthAlone) {
	const struct {
		const char *name;
		Uint8 alpha;
		bool nearest_first;
	} cases[] = { { "opaque", 255, true }, { "transparent", 128, false } };
	std::vector<float> zs;
	for (int i = 0; i < 150; i++) {
		// 151 is prime and does not divide 7919, so 150 values of i give 150 different remainders
		// in scrambled order. The z values run from -30 to 25.5, and the positive ones lie behind
		// the camera and get negative depths.
		float z = float((i * 7919) % 151) * 0.37f - 30.0f; // in front of and behind the camera
		zs.push_back(z);
		// The next float above z, so that the pair differs by one unit in the last place and a key
		// rounded to fewer bits would lose their order.
		zs.push_back(std::nextafter(z, 1e9f));
	}
	for (const auto &c : cases) {
		// The list is reused for both cases; without this the second would also count the
		// primitives of the first.
		list->clear();
		list->render_set_matrix(Renderer::MATRIX_CAMERA, Matrix4());
		list->render_scene_begin();
		const Color colors[3] = { Color(9, 9, 9, c.alpha), Color(9, 9, 9, c.alpha), Color(9, 9, 9, c.alpha) };
		for (float z : zs) {
			const Vector3 corners[3] = { Vector3(-1, 0, z), Vector3(1, 0, z), Vector3(0, 1, z) };
			list->render_primitive(3, corners, nullptr, colors, nullptr);
		}
		list->render_scene_end();
		std::vector<float> depths;
		for (int i = 0; i < list->get_element_count(); i++)
			if (list->get_element(i)->element_type == RL::TYPE_PRIMITIVE)
				depths.push_back(visual(*list, i)->depth);
		std::vector<float> wanted;
		for (float z : zs) {
			// The sum runs in the same order and precision as the recorded corners, because the
			// depths are compared exactly and a different rounding would fail.
			Vector3 centre = (Vector3(-1, 0, z) + Vector3(1, 0, z) + Vector3(0, 1, z)) / real_t(3);
			wanted.push_back(-centre.z); // as the list takes it: the mean of the points
		}
		std::sort(wanted.begin(), wanted.end());
		if (!c.nearest_first)
			std::reverse(wanted.begin(), wanted.end());
		// Comparing the whole vectors checks the count as well as the order, so a dropped or
		// doubled primitive shows up too.
		EXPECT_EQ(depths, wanted) << c.name;
	}
	expect_no_reports();
}

// A drawable's depth is its centre moved by its world matrix exactly as
// Matrix4::transform moves it, then measured along the camera's z axis:
// matrices whose columns differ catch a transposed or partial product.
TEST_F(RenderListRecording, DepthsComeFromTheCentreMovedByTheWholeWorldMatrix) {
	Matrix4 camera;
	camera.rotate_y(0.3).set_translation(Vector3(1, -2, 4));
	Matrix4 turned;
	turned.rotate_x(0.7).rotate_z(-1.1).set_translation(Vector3(0.5, 3, -7));
	Matrix4 skewed;
	// Fills the matrix without symmetry: entry 1 is 0.37 while entry 4 is 1.48, so swapping rows
	// and columns changes the result.
	for (int i = 0; i < 16; i++)
		skewed.m[i] = real_t(i % 5) * 0.37f - real_t(i / 5) * 0.11f;
	Matrix4 scaled;
	scaled.load_scale(2, -3, 0.25).set_translation(Vector3(-1, 1, -9));
	const Vector3 centre(1.5, -0.25, 2);
	const Vector3 corners[3] = { centre + Vector3(-0.5, -0.5, 0), centre + Vector3(0.5, -0.5, 0), centre + Vector3(0, 1, 0) };
	IRef<Surface_GL14> surface = triangle_at(centre);
	const Rect3 box = surface->get_AABB();
	// A surface is measured from the middle of its bounding box and a primitive from the mean of
	// its points. For a triangle these differ: the corners above have their mean at centre, but
	// the middle of their box is 0.25 higher.
	const Vector3 surface_centre = box.pos + box.size * 0.5;
	const Vector3 camera_z(camera.m[8], camera.m[9], camera.m[10]);
	for (const Matrix4 &world : { turned, skewed, scaled }) {
		list->clear();
		list->render_set_matrix(Renderer::MATRIX_CAMERA, camera);
		list->render_scene_begin();
		// Set after the block has begun, where the world matrix is the one matrix that may still
		// change.
		list->render_set_matrix(Renderer::MATRIX_WORLD, world);
		list->render_mesh(surface, IRef<Skeleton_GL>(), IRef<Material_GL>());
		list->render_primitive(3, corners, nullptr, nullptr, nullptr);
		list->render_scene_end();
		Vector3 moved_surface = surface_centre, moved_primitive = (corners[0] + corners[1] + corners[2]) / real_t(3);
		world.transform(moved_surface);
		world.transform(moved_primitive);
		// The offset from the camera is projected on its z axis and negated, since the camera
		// looks towards negative z and depth grows away from it.
		std::vector<float> wanted = { -((moved_surface - camera.get_translation()).dot(camera_z)), -((moved_primitive - camera.get_translation()).dot(camera_z)) };
		// Both drawables are opaque and come out nearest first. Which of them is nearer depends on
		// the world matrix, so the expected depths are sorted rather than tied to a drawable.
		std::sort(wanted.begin(), wanted.end());
		// Camera matrix, block start, two drawables and block end; the world matrix adds no
		// element of its own.
		ASSERT_EQ(list->get_element_count(), 5);
		EXPECT_EQ((std::vector<float>{ visual(*list, 2)->depth, visual(*list, 3)->depth }), wanted);
	}
	expect_no_reports();
}

TEST_F(RenderListRecording, AnythingButDrawablesInsideABlockLeavesItUnsorted) {
	IRef<Surface_GL14> far = triangle_at(Vector3());
	IRef<Surface_GL14> near = triangle_at(Vector3());
	list->render_set_matrix(Renderer::MATRIX_CAMERA, Matrix4());
	list->render_scene_begin();
	record_at(far, -5);
	// A clear acts on what was drawn before it, so moving drawables across it would change the
	// picture. It is still recorded, but the block loses its right to be sorted.
	list->render_clear(Renderer::CLEAR_COLOR_DEPTH, 1.0, Color(80, 80, 100));
	record_at(near, -2);
	list->render_scene_end();
	EXPECT_EQ(report_messages(), std::vector<std::string>{ "Condition ' !render_list_valid ' failed." });
	EXPECT_EQ(reports()[0].file, "render/templates/render_list.h");
	take_reports();
	// Sorting would have put the near surface first; the recording order shows that it did not
	// happen.
	EXPECT_EQ(surfaces_in_order(), (std::vector<const Surface_GL14 *>{ far.ptr(), near.ptr() }));
	EXPECT_EQ(types(), (std::vector<int>{ RL::TYPE_SET_MATRIX, RL::TYPE_SCENE_BEGIN, RL::TYPE_SURFACE, RL::TYPE_CLEAR, RL::TYPE_SURFACE, RL::TYPE_SCENE_END }));
}

TEST_F(RenderListRecording, RefusesMisplacedMatricesBadModesAndPointCounts) {
	const Vector3 points[5] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(2, 2, 0) };
	// A matrix that was never set reads as identity.
	EXPECT_TRUE(list->render_get_matrix(Renderer::MATRIX_PROJECTION).is_identity());
	list->render_set_matrix(3, Matrix4());
	// Reading with a bad mode reports as well, and falls back to identity.
	EXPECT_TRUE(list->render_get_matrix(-1).is_identity());
	list->render_scene_begin();
	// Refused, because the camera may not change within a block. The world matrix on the next line
	// is allowed.
	list->render_set_matrix(Renderer::MATRIX_CAMERA, translation(0, 0, 10));
	list->render_set_matrix(Renderer::MATRIX_WORLD, translation(1, 2, 3));
	list->render_primitive(5, points, nullptr, nullptr, nullptr);
	list->render_primitive(0, points, nullptr, nullptr, nullptr);
	list->render_primitive(3, nullptr, nullptr, nullptr, nullptr);
	list->render_primitive(3, points, nullptr, nullptr, nullptr);
	// One report for each of the six bad calls, in call order. The world matrix and the last
	// primitive are valid and add none.
	EXPECT_EQ(report_messages(), (std::vector<std::string>{
										 "Index p_matrix_mode out of size (MATRIX_MODES).",
										 "Index p_matrix_mode out of size (MATRIX_MODES).",
										 "Condition ' inside_scene && p_matrix_mode!=Renderer::MATRIX_WORLD ' failed.",
										 "Condition ' p_points<1 || p_points>4 ' failed.",
										 "Condition ' p_points<1 || p_points>4 ' failed.",
										 "Condition ' !p_vertices ' failed.",
								 }));
	take_reports();
	EXPECT_TRUE(list->render_get_matrix(Renderer::MATRIX_CAMERA).is_identity());
	EXPECT_EQ(list->render_get_matrix(Renderer::MATRIX_WORLD).get_translation(), Vector3(1, 2, 3));
	// The refused primitives left nothing behind. The block is not closed here, so there is no end
	// element either.
	ASSERT_EQ(types(), (std::vector<int>{ RL::TYPE_SCENE_BEGIN, RL::TYPE_PRIMITIVE }));
	const RL::PrimitiveElement *triangle = static_cast<const RL::PrimitiveElement *>(list->get_element(1));
	EXPECT_EQ(triangle->get_point_count(), 3);
	// Entry 12 is the x part of the translation (1, 2, 3), which the primitive took from the world
	// matrix in force.
	EXPECT_EQ(triangle->world_matrix[12], 1);
	// One past the last element gives null and a report instead of reading on.
	EXPECT_EQ(list->get_element(2), nullptr);
	EXPECT_EQ(report_messages(), std::vector<std::string>{ "Index p_index out of size (element_count)." });
	take_reports();
}

TEST_F(RenderListRecording, NormalsPackTruncatedAndClamped) {
	const struct {
		real_t component;
		int packed;
	} cases[] = { { 1.0, 127 }, { -1.0, -127 }, { 2.0, 127 }, { 0.999, 126 }, { -3.0, -127 }, { 0.0, 0 } };
	// A component is scaled by 127 and cut towards zero: 0.999 gives 126.87 and so 126. Values
	// outside -1 to 1 are held at the ends, and the lowest is -127, not -128.
	for (const auto &c : cases) {
		const Vector3 vertex;
		const Vector3 normal(c.component, 0, 0);
		// A single point is the smallest primitive accepted, and the vertex and normal are passed
		// as arrays of one.
		list->render_primitive(1, &vertex, &normal, nullptr, nullptr);
		const RL::PrimitiveElement *point = static_cast<const RL::PrimitiveElement *>(list->get_element(list->get_element_count() - 1));
		EXPECT_EQ(point->normals[0], c.packed) << c.component;
		EXPECT_TRUE(point->primitive_flags & RL::PRIMITIVE_HAS_NORMALS);
	}
	// Points repeating the normal before them, and one that changes it
	// between two repeats, each keep their own bytes.
	const Vector3 corners[4];
	const Vector3 up(0, 1, 0), slanted(0.5, -0.25, 1);
	const Vector3 normals[4] = { up, up, slanted, up };
	list->render_primitive(4, corners, normals, nullptr, nullptr);
	const RL::PrimitiveElement *quad = static_cast<const RL::PrimitiveElement *>(list->get_element(list->get_element_count() - 1));
	// Three bytes for each of four points. The slanted normal (0.5, -0.25, 1) scales to 63.5,
	// -31.75 and 127, which cut towards zero gives 63, -31 and 127.
	EXPECT_EQ(std::vector<int>(quad->normals, quad->normals + 12), (std::vector<int>{ 0, 127, 0, 0, 127, 0, 63, -31, 127, 0, 127, 0 }));
	expect_no_reports();
}

// Consecutive primitives of one point count point at one copy of the
// normals, colours or UVs they repeat; anything else between them, or a
// clear, starts a copy of their own, and every primitive reads back what
// it was given.
TEST_F(RenderListRecording, ArraysRepeatedByTheLastPrimitiveShareItsCopy) {
	const Vector3 corners[4];
	const Vector3 up(0, 1, 0), normals[4] = { up, up, up, up };
	const float uvs[8] = { 0, 0, 0, 1, 1, 1, 1, 0 }, flipped[8] = { 1, 1, 1, 0, 0, 0, 0, 1 };
	const Color red[4] = { Color(255, 0, 0), Color(255, 0, 0), Color(255, 0, 0), Color(255, 0, 0) };
	const Color blue[4] = { Color(0, 0, 255), Color(0, 0, 255), Color(0, 0, 255), Color(0, 0, 255) };
	// Records one quad and returns the element it became. The pointers are compared with each
	// other further down, which works only while no clear() comes between them.
	auto quad = [&](const Color *p_colors, const float *p_uvs) {
		list->render_primitive(4, corners, normals, p_colors, p_uvs);
		return static_cast<const RL::PrimitiveElement *>(list->get_element(list->get_element_count() - 1));
	};
	// Sharing must not show in the contents, so this compares values while the checks below
	// compare addresses.
	auto reads_back = [&](const RL::PrimitiveElement *p_quad, const Color *p_colors, const float *p_uvs) {
		EXPECT_EQ(std::vector<int>(p_quad->normals, p_quad->normals + 12), (std::vector<int>{ 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127, 0 }));
		EXPECT_EQ(memcmp(p_quad->colors, p_colors, sizeof(red)), 0);
		EXPECT_EQ(memcmp(p_quad->uvs, p_uvs, sizeof(uvs)), 0);
	};
	const RL::PrimitiveElement *first = quad(red, uvs);
	const RL::PrimitiveElement *same = quad(red, uvs);
	EXPECT_EQ(same->normals, first->normals);
	EXPECT_EQ(same->colors, first->colors);
	EXPECT_EQ(same->uvs, first->uvs);
	// Each array is judged on its own: the normals repeat and stay shared, while the changed
	// colours and UVs get new copies.
	const RL::PrimitiveElement *recoloured = quad(blue, flipped);
	EXPECT_EQ(recoloured->normals, first->normals);
	EXPECT_NE(recoloured->colors, first->colors);
	EXPECT_NE(recoloured->uvs, first->uvs);
	reads_back(recoloured, blue, flipped);
	list->render_primitive(3, corners, normals, blue, flipped); // another point count
	// The quad repeats what the triangle was given and what the quad before it held, but the last
	// primitive has another point count, so nothing is shared.
	const RL::PrimitiveElement *after_triangle = quad(blue, flipped);
	EXPECT_NE(after_triangle->normals, recoloured->normals);
	EXPECT_NE(after_triangle->colors, recoloured->colors);
	reads_back(after_triangle, blue, flipped);
	// Without UVs the element holds null, and that also ends the run: the next quad gets a fresh
	// UV copy although its values match an earlier one.
	const RL::PrimitiveElement *without_uvs = quad(blue, nullptr);
	EXPECT_EQ(without_uvs->uvs, nullptr);
	EXPECT_NE(quad(blue, flipped)->uvs, after_triangle->uvs);
	// A copy of the last frame may lie where the next array goes: sharing
	// it would let that array overwrite it.
	list->clear();
	quad(red, uvs);
	list->clear();
	// The normals and UVs match those recorded before the clear, and the colours do not. If the
	// old copies were still shared, the new colours could land on top of them and the values read
	// here would be wrong.
	reads_back(quad(blue, uvs), blue, uvs);
	expect_no_reports();
}

TEST_F(RenderListRecording, PlacementsAreAlignedForTheirTypes) {
	const Vector3 points[3] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) };
	const Vector3 normals[3] = { Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) };
	const Color colors[3] = { Color(1, 2, 3), Color(4, 5, 6), Color(7, 8, 9) };
	IRef<Light_GL> l = light();
	// An odd number of bytes leaves the next free position unaligned, so the elements after it
	// must be moved up to a boundary.
	list->render_primitive(3, points, normals, colors, nullptr); // 9 normal bytes
	list->render_set_lights(&l, 1);
	list->render_set_matrix(Renderer::MATRIX_WORLD, Matrix4());
	list->render_clear(Renderer::CLEAR_DEPTH, 1.0, Color());
	// PrimitiveElement's alignment is asked of each element, whatever its type.
	for (int i = 0; i < list->get_element_count(); i++)
		EXPECT_EQ(uintptr_t(list->get_element(i)) % alignof(RL::PrimitiveElement), 0u) << i;
	const RL::SetLights *set_lights = static_cast<const RL::SetLights *>(list->get_element(1));
	// The light pointers are a separate array behind the element and need an alignment of their
	// own.
	EXPECT_EQ(uintptr_t(set_lights->lights) % alignof(Light_GL *), 0u);
	EXPECT_EQ(set_lights->lights[0], l.ptr());
	expect_no_reports();
}

TEST_F(RenderListRecording, ClearReleasesEveryHeldReference) {
	// Weak references do not keep their objects alive, so they show whether anyone else still
	// does.
	WeakRef<Material_GL> weak_material;
	WeakRef<Light_GL> weak_light;
	WeakRef<Surface_GL14> weak_surface;
	WeakRef<Texture_GL> weak_texture;
	{
		// The strong references end with this scope, which leaves the list as the holder of the
		// four objects.
		IRef<Material_GL> m = material();
		IRef<Light_GL> l = light();
		IRef<Surface_GL14> s = triangle_at(Vector3());
		IRef<Texture_GL> t = r()->create_texture();
		weak_material = m;
		weak_light = l;
		weak_surface = s;
		weak_texture = t;
		list->render_primitive_set_material(m);
		list->render_set_lights(&l, 1);
		list->render_mesh(s, IRef<Skeleton_GL>(), m);
		list->render_to_texture(t);
	}
	// Still alive here, so the list does hold them. Without this check the ones after clear()
	// could pass on objects that had died earlier.
	EXPECT_FALSE(weak_material.is_null());
	EXPECT_FALSE(weak_light.is_null());
	EXPECT_FALSE(weak_surface.is_null());
	EXPECT_FALSE(weak_texture.is_null());
	list->clear();
	EXPECT_EQ(list->get_element_count(), 0);
	EXPECT_TRUE(weak_material.is_null());
	EXPECT_TRUE(weak_light.is_null());
	EXPECT_TRUE(weak_surface.is_null());
	EXPECT_TRUE(weak_texture.is_null());
	expect_no_reports();
}

TEST_F(RenderListRecording, UntexturedPrimitiveDropsTheTextureAndAlphaComesFromColoursMaterialOrTexture) {
	const Vector3 points[3] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) };
	const float uvs[6] = { 0, 0, 1, 0, 0, 1 };
	const Color see_through[3] = { Color(255, 0, 0, 128), Color(255, 0, 0, 255), Color(255, 0, 0, 255) };
	IRef<Texture_GL> rgba = r()->create_texture();
	// A format with an alpha channel is enough to make a textured primitive transparent; no pixels
	// are filled in.
	rgba->create(2, 2, Image::FORMAT_RGBA);
	list->render_scene_begin();
	list->render_primitive(3, points, nullptr, see_through, nullptr);
	// Applies to the primitives that follow, until one drawn without UVs drops it.
	list->render_primitive_change_texture(rgba);
	list->render_primitive(3, points, nullptr, nullptr, uvs);
	list->render_primitive(3, points, nullptr, nullptr, nullptr);
	// Has UVs again, but the primitive before it dropped the texture. It therefore comes out
	// untextured and opaque.
	list->render_primitive(3, points, nullptr, nullptr, uvs);
	list->render_scene_end();
	std::vector<std::pair<bool, const Texture_GL *> > seen;
	// Element 0 is the block start, as no matrix was recorded, so the four primitives take places
	// 1 to 4.
	for (int i = 1; i <= 4; i++)
		seen.push_back({ visual(*list, i)->has_alpha, static_cast<const RL::PrimitiveElement *>(list->get_element(i))->texture });
	// Sorted: the two opaque ones first, in recording order of equal depth
	// not guaranteed, so compare as sets of (alpha, texture).
	int transparent_textured = 0, transparent_colored = 0, opaque_untextured = 0;
	for (const auto &s : seen) {
		transparent_textured += s.first && s.second == rgba.ptr();
		transparent_colored += s.first && !s.second;
		opaque_untextured += !s.first && !s.second;
	}
	EXPECT_EQ(transparent_textured, 1);
	EXPECT_EQ(transparent_colored, 1);
	EXPECT_EQ(opaque_untextured, 2);
	expect_no_reports();
}

// Fixture for lists whose limits come from the settings. Each test makes its own list after
// setting the values, because a list that already exists would have been built with the earlier
// ones.
class RenderListSettings : public RenderListTest {
protected:
	IRef<GlobalVars> vars;
	void SetUp() override {
		RenderListTest::SetUp();
		// The settings object has to exist before a test can store a limit in it.
		vars = IRef<GlobalVars>(memnew(GlobalVars));
	}
	void TearDown() override {
		// Lets go of the settings while the base fixture is still up.
		vars = IRef<GlobalVars>();
		RenderListTest::TearDown();
	}
};

TEST_F(RenderListSettings, OneKilobyteListHoldsNoElement) {
	// Part of the buffer is held back as a guard, and in one kilobyte what remains is too small
	// even for a clear. Two reports follow, one from the placement and one from the call that got
	// nothing back.
	vars->set("render/render_list_size_kb", 1);
	RL list;
	list.render_clear(Renderer::CLEAR_COLOR, 1.0, Color());
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' sizeof(T)>(BUFFER_SIZE-buffer_pos-GUARD_SIZE) ' failed. returned: 0", "Condition ' !clear ' failed." }));
	take_reports();
	EXPECT_EQ(list.get_element_count(), 0);
}

TEST_F(RenderListSettings, ElementCapacityComesFromTheSettings) {
	vars->set("render/render_list_elements", 2);
	RL list;
	for (int i = 0; i < 3; i++)
		list.render_clear(Renderer::CLEAR_COLOR, 1.0, Color());
	// The third clear is refused and the two before it stay.
	EXPECT_EQ(list.get_element_count(), 2);
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' element_count>=MAX_ELEMENTS ' failed. returned: 0", "Condition ' !clear ' failed." }));
	take_reports();
	// Clearing the list frees its places, so recording works again after the limit was hit.
	list.clear();
	list.render_clear(Renderer::CLEAR_COLOR, 1.0, Color());
	EXPECT_EQ(list.get_element_count(), 1);
}

// Fog has no full test: once arrays have eaten into the guard, an element
// must still never be placed past the buffer.
TEST_F(RenderListSettings, ElementsNeverGoPastTheBufferOnceTheGuardIsUsed) {
	// Small enough to fill quickly, yet with room for some elements in front of the guard.
	vars->set("render/render_list_size_kb", 2);
	RL list;
	const Vector3 points[4] = { Vector3(), Vector3(), Vector3(), Vector3() };
	const float uvs[8] = {};
	int placed = 0;
	// Each primitive that fits raises both numbers by one. The first one refused raises only
	// placed, which ends the loop.
	while (list.get_element_count() == placed) {
		list.render_primitive(4, points, nullptr, nullptr, uvs);
		placed++;
	}
	// Drops the reports of the primitive that did not fit, so that those checked below come from
	// the fog calls.
	take_reports();
	for (int i = 0; i < 10; i++)
		list.render_set_fog(Renderer::FOG_LINEAR, 1, 2, 3, 4, Color(), 0);
	int count = list.get_element_count();
	EXPECT_LT(count, placed + 10);
	// Ten fog elements are more than the space left can take, so at least one has to be refused
	// with a report.
	EXPECT_FALSE(reports().empty());
	take_reports();
}

} // namespace
