/*
 * Checks the renderer's resource classes without GL: lights, skeletons, materials, the default
 * resources and meshes. A test gets its resource from r(), changes it through typed methods or by
 * property path, and reads it back. Refused input is checked through the error reports it leaves
 * and through the state that has to stay as it was. Property paths and report texts are compared
 * literally, so rewording either in the drivers breaks these tests.
 */
#include "render_test_support.h"

#include "drivers/opengl/light_gl.h"
#include "drivers/opengl/material_gl.h"
#include "drivers/opengl/mesh_gl14.h"
#include "drivers/opengl/skeleton_gl.h"
#include "os/file_test_support.h"

namespace {

// Collects the paths in the order the object lists them, so a comparison also fixes the order of
// the properties.
std::vector<std::string> property_names(const IAPI &p_object) {
	List<IAPI::PropertyInfo> list;
	p_object.get_property_list(&list);
	std::vector<std::string> names;
	for (int i = 0; i < list.size(); i++)
		names.push_back(str(list[i].path));
	return names;
}

using LightTest = RenderTest;

TEST_F(LightTest, StartsWithItsDefaultsAndKeepsOnlyKnownModes) {
	IRef<Light> light = r()->create_light();
	EXPECT_TRUE(same_color(light->get_ambient(), Color(20, 20, 20, 255)));
	EXPECT_TRUE(same_color(light->get_diffuse(), Color(50, 50, 50, 255)));
	EXPECT_TRUE(same_color(light->get_specular(), Color(0, 0, 0, 255)));
	EXPECT_EQ(light->get_spot_angle(), 45.0f);
	EXPECT_EQ(light->get_range(), 1.0f);
	EXPECT_EQ(light->get_attenuation(), 0.5f);
	EXPECT_EQ(light->get_mode(), int(Light::MODE_DIRECTIONAL));

	// 7 is no mode: the old one stays and nothing is reported, as expect_no_reports below
	// confirms.
	light->set("mode", 7);
	EXPECT_EQ(light->get_mode(), int(Light::MODE_DIRECTIONAL));
	light->set("mode", 2);
	EXPECT_EQ(light->get_mode(), int(Light::MODE_POINT));
	light->set("cast_shadows", 0.5);
	EXPECT_TRUE(light->get_cast_shadows());
	// Setting an unknown path on a light is silent, but reading one gives nil and a report, so the
	// two are checked on either side of expect_no_reports.
	light->set("intensity", 1);
	expect_no_reports();
	EXPECT_TRUE(light->get("intensity").is_nil());
	expect_single_report("drivers/opengl/light_gl.cpp", "Method/Function Failed, returning: Variant()");

	EXPECT_EQ(property_names(*light.operator->()), (std::vector<std::string>{ "matrix", "mode", "color/ambient", "color/diffuse", "color/specular", "spot_angle", "range", "attenuation", "cast_shadows" }));
	// The labels follow the values: SPOT is 1, POINT 2.
	EXPECT_EQ(str(light->get_property_hint("mode").hint), "Directional,Spot,Point");
	EXPECT_EQ(str(light->get_type()), "Light_GL");
	EXPECT_EQ(str(light->persist_as()), "Light");
	EXPECT_TRUE(light->is_type("Light"));
}

using SkeletonTest = RenderTest;

TEST_F(SkeletonTest, BonesAreIdentityMatricesWithinRange) {
	IRef<Skeleton> skeleton = r()->create_skeleton();
	EXPECT_EQ(skeleton->get_bone_count(), 0);
	// The limits are 1 and 0xFFF = 4095, so 4096 is the first count too large; the refusals leave
	// the skeleton without bones.
	for (int refused : { 0, -3, 4096 }) {
		skeleton->create(refused);
		expect_single_report("drivers/opengl/skeleton_gl.cpp", "Condition ' p_bone_count<=0 || p_bone_count >0xFFF ' failed.");
	}
	EXPECT_EQ(skeleton->get_bone_count(), 0);
	skeleton->create(3);
	EXPECT_EQ(property_names(*skeleton.operator->()), (std::vector<std::string>{ "bone_count", "bone[0]", "bone[1]", "bone[2]" }));
	EXPECT_TRUE(skeleton->get_bone_matrix(2) == Matrix4());

	Matrix4 moved;
	moved.translate(1, 2, 3);
	skeleton->set("bone[1]", moved);
	EXPECT_TRUE(skeleton->get_bone_matrix(1) == moved);
	// With three bones the last index is 2, so 3 is just past the end: the getter reports it and
	// answers an identity matrix.
	EXPECT_TRUE(skeleton->get_bone_matrix(3) == Matrix4());
	expect_single_report("drivers/opengl/skeleton_gl.cpp", "Index p_bone_idx out of size (bone_count).");
	EXPECT_TRUE(skeleton->get("bone[7]").is_nil());
	expect_single_report("drivers/opengl/skeleton_gl.cpp", "Index idx out of size (bone_count).");
	skeleton->create(4095);
	EXPECT_EQ(skeleton->get_bone_count(), 4095);
	EXPECT_TRUE(skeleton->get_bone_matrix(1) == Matrix4()); // earlier matrices go
}

TEST_F(SkeletonTest, CreatorNeedsAnIntegerBoneCount) {
	Table<String, Variant> params;
	EXPECT_TRUE(Skeleton_GL::create_from_params("Skeleton", params).is_null());
	expect_single_report("drivers/opengl/skeleton_gl.cpp", "Condition ' !p_params.has(\"bone_count\") ' failed. returned: IRef<IAPI>()");
	// A string of digits is not converted to a bone count; the creator answers null with one
	// report, whose text is not compared.
	params.set("bone_count", "12");
	EXPECT_TRUE(Skeleton_GL::create_from_params("Skeleton", params).is_null());
	ASSERT_EQ(reports().size(), 1u);
	take_reports();
	params.set("bone_count", 12);
	IRef<Skeleton> skeleton = Skeleton_GL::create_from_params("Skeleton", params);
	ASSERT_FALSE(skeleton.is_null());
	EXPECT_EQ(skeleton->get_bone_count(), 12);
}

using MaterialTest = RenderTest;

TEST_F(MaterialTest, NewMaterialAndItsAlphaRules) {
	IRef<Material> material = r()->create_material();
	EXPECT_TRUE(material->get("flags/visible").get_bool());
	EXPECT_TRUE(material->get("flags/shaded").get_bool());
	EXPECT_TRUE(material->get("flags/draw_z").get_bool());
	EXPECT_EQ(material->get("flags/test_z").get_int(), 2);
	EXPECT_FALSE(material->get("flags/double_sided").get_bool());
	EXPECT_FALSE(material->get("flags/wireframe").get_bool());
	EXPECT_FLOAT_EQ(material->get("vars/shininess").get_real(), 0.2);
	EXPECT_FLOAT_EQ(material->get("vars/normalmap_depth").get_real(), 0.7);
	EXPECT_TRUE(material->get("textures/diffuse").get_IOBJ().is_null());
	EXPECT_FALSE(material->has_alpha());
	EXPECT_EQ(material->get_layer(), 0);

	// Transparency alone makes the material count as having alpha; scissor then overrides that
	// while the transparency stays set.
	material->set("vars/transparency", 0.5);
	EXPECT_TRUE(material->has_alpha());
	material->set("flags/scissor_alpha", true);
	EXPECT_FALSE(material->has_alpha());
	EXPECT_TRUE(material->has_scissor_enabled());

	std::vector<std::string> names = property_names(*material.operator->());
	EXPECT_EQ(names.size(), 24u);
	EXPECT_EQ(std::count(names.begin(), names.end(), "shader"), 0);
	expect_no_reports();
}

TEST_F(MaterialTest, TexturesDecideAlphaOnlyAsDiffuse) {
	IRef<Material> material = r()->create_material();
	IRef<Texture> texture = r()->create_texture();
	// The RGBA format is what matters here: the image's alpha counts only once the texture is in
	// the diffuse slot.
	ASSERT_EQ(texture->load(Image(4, 4, Image::FORMAT_RGBA)), OK);
	material->set("textures/specular", IObjRef(texture));
	EXPECT_FALSE(material->has_alpha());
	material->set("textures/diffuse", IObjRef(texture));
	EXPECT_TRUE(material->has_alpha());

	// A wrong class or a wrong value keeps the texture.
	material->set("textures/diffuse", IObjRef(r()->create_material()));
	expect_single_report("types/iapi/iref.h", "Invalid Type Assignment (safe cast failed)");
	material->set("textures/diffuse", 5);
	ASSERT_EQ(reports().size(), 1u);
	take_reports();
	EXPECT_TRUE(same(material->get("textures/diffuse").get_IOBJ(), IObjRef(texture)));
	// An empty Variant is a valid value that clears the slot, unlike the 5 refused above.
	material->set("textures/diffuse", Variant());
	EXPECT_TRUE(material->get("textures/diffuse").get_IOBJ().is_null());

	// Unlike a light, a material reports an unknown path when it is set, with two messages in this
	// order.
	material->set("colour/diffuse", Color());
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Path: colour/diffuse not found", "Method/Function Failed." }));
}

// A next_pass chain that would come back to a material on it is refused:
// has_alpha would otherwise walk it without end.
TEST_F(MaterialTest, NextPassNeverLoops) {
	IRef<Material> a = r()->create_material();
	IRef<Material> b = r()->create_material();
	IRef<Material> c = r()->create_material();
	a->set("next_pass", IObjRef(b));
	b->set("next_pass", IObjRef(c));
	expect_no_reports();
	struct Case {
		IRef<Material> from;
		IRef<Material> to;
	} loops[] = { { a, a }, { c, a }, { b, a } };
	// The chain is a to b to c. The cases would close it on a itself, from its end and from its
	// middle; b already has c as its next pass, and the refused change must leave that in place.
	for (const Case &loop : loops) {
		IObjRef before = loop.from->get("next_pass").get_IOBJ();
		loop.from->set("next_pass", IObjRef(loop.to));
		expect_single_report("drivers/opengl/material_gl.cpp", "Condition ' chain_reaches_this(pass) ' failed.");
		EXPECT_TRUE(same(loop.from->get("next_pass").get_IOBJ(), before));
	}
	// has_alpha follows the whole chain: only c is transparent, yet a has alpha until b lets go of
	// c.
	c->set("vars/transparency", 0.3);
	EXPECT_TRUE(a->has_alpha());
	b->set("next_pass", Variant());
	EXPECT_FALSE(a->has_alpha());
	a->set("next_pass", Variant()); // no cycle left to free
}

using DefaultResourcesTest = RenderTest;

TEST_F(DefaultResourcesTest, DefaultMaterialsAreBuiltOnceWithTheirParameters) {
	IRef<Material> material = r()->get_default_material();
	EXPECT_TRUE(same(material, r()->get_default_material()));
	EXPECT_TRUE(same_color(material->get("color/diffuse").get_color(), Color(190, 190, 190, 255)));
	EXPECT_EQ(material->get("flags/test_z").get_int(), 2);

	IRef<Material> gui = r()->get_gui_material();
	EXPECT_EQ(gui->get("flags/test_z").get_int(), int(Renderer::DEPTH_TEST_NONE));
	EXPECT_FALSE(gui->get("flags/draw_z").get_bool());
	EXPECT_TRUE(gui->get("flags/double_sided").get_bool());
	EXPECT_FALSE(gui->get("flags/shaded").get_bool());
	IRef<Material> indicator = r()->get_indicator_material();
	EXPECT_EQ(indicator->get("flags/test_z").get_int(), 2); // left as made
	EXPECT_FLOAT_EQ(indicator->get("vars/shininess").get_real(), 0.0);
	expect_no_reports();
}

TEST_F(DefaultResourcesTest, ErrorTextureShowsItsGrid) {
	IRef<Texture> texture = r()->get_error_texture();
	EXPECT_TRUE(same(texture, r()->get_error_texture()));
	EXPECT_EQ(texture->get_flags(), int(Texture::FLAGS_DEFAULT));
	Image image;
	// The area 0, 0, 1, 1 has to span the whole texture, not one pixel, because pixel (255, 255)
	// is read below.
	ASSERT_EQ(texture->copy_area(0, 0, 1, 1, image, false), OK);
	struct Case {
		int x, y;
		Color color;
	} cases[] = { { 0, 0, Color(0, 255, 0) }, { 5, 7, Color(249, 5, 7) }, { 32, 5, Color(5, 237, 32) }, { 255, 255, Color(0, 255, 255) } };
	// The four expected colours fit one rule: one channel is 255 minus the average of x and y,
	// rounded down, and the other two carry the coordinates. At (5, 7) red is 255 - 6 = 249; at
	// (32, 5) green is 255 - 18 = 237.
	for (const Case &c : cases)
		EXPECT_TRUE(same_color(image.get_pixel(c.x, c.y), c.color)) << c.x << "," << c.y;
	expect_no_reports();
}

TEST_F(DefaultResourcesTest, TestCubeFacesPointOutward) {
	IRef<Mesh> cube = r()->get_test_cube();
	EXPECT_TRUE(same(cube, r()->get_test_cube()));
	ASSERT_EQ(cube->get_surface_count(), 1);
	IRef<Surface> surface = cube->get_surface(0);
	// 36 is 6 faces of 2 triangles with 3 vertices each; 36 * 3 coordinates make the 108 reals
	// expected below.
	EXPECT_EQ(surface->get_array_len(), 36);
	EXPECT_EQ(surface->get_index_array_len(), 36);
	EXPECT_TRUE(same(surface->get_material()->get("textures/diffuse").get_IOBJ(), IObjRef(r()->get_error_texture())));

	std::vector<double> v = reals_of(surface->get_array(Surface::ARRAY_VERTEX));
	std::vector<double> n = reals_of(surface->get_array(Surface::ARRAY_NORMAL));
	ASSERT_EQ(v.size(), 108u);
	for (int t = 0; t < 12; t++) {
		// Each triangle takes 9 reals, so triangle 2 starts at v[18]; the normal of its first
		// vertex stands for the whole triangle.
		Vector3 p[3], normal(n[t * 9], n[t * 9 + 1], n[t * 9 + 2]);
		for (int k = 0; k < 3; k++)
			p[k] = Vector3(v[t * 9 + k * 3], v[t * 9 + k * 3 + 1], v[t * 9 + k * 3 + 2]);
		// The cube is centred on the origin, so a triangle's centre doubles as an outward
		// direction, and a normal facing out has a positive dot product with it.
		Vector3 centre = (p[0] + p[1] + p[2]) / 3;
		EXPECT_GT(normal.dot(centre), 0) << "triangle " << t;
		// Clockwise seen from outside: front-facing under glFrontFace(GL_CW).
		EXPECT_LT((p[1] - p[0]).cross(p[2] - p[0]).dot(normal), 0) << "triangle " << t;
	}
	EXPECT_EQ(cube->get_faces().size(), 12);
	Rect3 box = cube->get_AABB();
	EXPECT_TRUE(box.pos == Vector3(-1, -1, -1) && box.size == Vector3(2, 2, 2));
	expect_no_reports();
}

TEST_F(DefaultResourcesTest, SpheresAreNewEachTime) {
	IRef<Mesh> sphere = r()->make_sphere(1, 1);
	ASSERT_FALSE(sphere.is_null());
	EXPECT_EQ(sphere->get_surface(0)->get_array_len(), 18);
	EXPECT_FALSE(same(sphere, r()->make_sphere(1, 1)));
	IRef<Mesh> big = r()->make_sphere(8, 12, 2.0, Vector3(1, 0.5, 1));
	std::vector<double> v = reals_of(big->get_surface(0)->get_array(Surface::ARRAY_VERTEX));
	std::vector<double> n = reals_of(big->get_surface(0)->get_array(Surface::ARRAY_NORMAL));
	ASSERT_EQ(n.size(), v.size());
	for (size_t i = 0; i < v.size(); i += 3) {
		// Radius 2 with y halved gives x^2 + 4y^2 + z^2 = 4: the top point (0, 1, 0) yields 4 * 1.
		EXPECT_NEAR(v[i] * v[i] + 4 * v[i + 1] * v[i + 1] + v[i + 2] * v[i + 2], 4.0, 1e-4);
		// On x^2/4 + y^2 + z^2/4 = 1 the outward normal leans as (x/4, y, z/4); lit
		// surfaces need it of unit length.
		Vector3 normal(n[i], n[i + 1], n[i + 2]);
		Vector3 expected = Vector3(v[i] / 4, v[i + 1], v[i + 2] / 4).get_normalized();
		EXPECT_NEAR(normal.length(), 1.0, 1e-5) << "vertex " << i / 3;
		EXPECT_NEAR(normal.dot(expected), 1.0, 1e-5) << "vertex " << i / 3;
	}
	expect_no_reports();
	for (int lats : { 0, -2 }) {
		EXPECT_TRUE(r()->make_sphere(lats, 4).is_null());
		expect_single_report("render/renderer.cpp", "Condition ' p_lats < 1 || p_lons < 1 ' failed. returned: IRef<Mesh>()");
	}
}

using MeshTest = RenderTest;

// Builds a surface from x, y, z triples. create receives the format and both lengths, so the
// arrays are set only after it; without indices it gets NO_INDEX_ARRAY rather than a length of 0.
IRef<Surface> triangle_list(Renderer *p_renderer, const std::vector<double> &p_positions, const std::vector<int> &p_indices = {}, int p_primitive = Surface::PRIMITIVE_TRIANGLES) {
	IRef<Surface> surface = p_renderer->create_surface();
	int format = Surface::FORMAT_ARRAY_VERTEX | (p_indices.empty() ? 0 : Surface::FORMAT_ARRAY_INDEX);
	surface->create(p_primitive, format, 0, p_positions.size() / 3, p_indices.empty() ? Surface::NO_INDEX_ARRAY : int(p_indices.size()));
	surface->set_array(Surface::ARRAY_VERTEX, reals(p_positions));
	if (!p_indices.empty())
		surface->set_array(Surface::ARRAY_INDEX, ints(p_indices));
	return surface;
}

// Walks the corners of unit squares stacked along z: bit 0 of i gives x, bit 1 gives y and i / 4
// gives z, so point 5 is (p_x + 1, 0, 1).
std::vector<double> corners(int p_count, double p_x = 0) {
	std::vector<double> out;
	for (int i = 0; i < p_count; i++)
		for (double c : { p_x + (i % 2), double(i / 2 % 2), double(i / 4) })
			out.push_back(c);
	return out;
}

TEST_F(MeshTest, FacesOfTriangleListsOnly) {
	struct Case {
		const char *name;
		IRef<Surface> surface;
		int faces;
	} cases[] = {
		{ "six vertices", triangle_list(r(), corners(6)), 2 },
		{ "seven vertices", triangle_list(r(), corners(7)), 2 },
		{ "indexed", triangle_list(r(), corners(4), { 0, 1, 2, 2, 1, 3 }), 2 },
		{ "strip", triangle_list(r(), corners(6), {}, Surface::PRIMITIVE_TRIANGLE_STRIP), 0 },
	};
	// Seven vertices make 7 / 3 = 2 whole triangles and the spare one is dropped; six indices over
	// four vertices also make 2; a strip adds no faces at all.
	for (const Case &c : cases) {
		IRef<Mesh> mesh = r()->create_mesh();
		mesh->add_surface(c.surface);
		EXPECT_EQ(mesh->get_faces().size(), c.faces) << c.name;
	}
	IRef<Mesh> mesh = r()->create_mesh();
	mesh->add_surface(cases[2].surface);
	// The faces follow the indices 0, 1, 2 and 2, 1, 3, so vertices 1 and 2 appear in both, in
	// opposite order.
	DVector<Face3> faces = mesh->get_faces();
	EXPECT_TRUE(faces[0].vertex[1] == faces[1].vertex[1] && faces[0].vertex[2] == faces[1].vertex[0]); // the shared edge
	expect_no_reports();
}

TEST_F(MeshTest, BoxMergesSurfacesAndSkipsEmptySlots) {
	IRef<Mesh> mesh = r()->create_mesh();
	mesh->add_surface(triangle_list(r(), { 0, 0, 0, 1, 1, 1, 0, 1, 0 }));
	mesh->set_surface_count(3); // slots 1 and 2 empty
	mesh->set_surface(2, triangle_list(r(), { 2, 0, 0, 3, 1, 1, 2, 0, 1 }));
	// x runs from 0 to 1 in slot 0 and from 2 to 3 in slot 2, so the merged box starts at 0 and is
	// 3 wide; y and z stay within 0 to 1.
	Rect3 box = mesh->get_AABB();
	EXPECT_TRUE(box.pos == Vector3(0, 0, 0) && box.size == Vector3(3, 1, 1));
	EXPECT_EQ(mesh->get_faces().size(), 2);
	expect_no_reports();

	EXPECT_TRUE(mesh->get_surface(5).is_null());
	expect_single_report("drivers/opengl/mesh_gl14.cpp", "Index p_index out of size (surfaces.size()).");
	// A material is not a surface, so the assignment is refused and slot 2 must still hold this
	// reference.
	IRef<Surface> kept = mesh->get_surface(2);
	mesh->set("surfaces/2", IObjRef(r()->create_material()));
	expect_single_report("types/iapi/iref.h", "Invalid Type Assignment (safe cast failed)");
	EXPECT_TRUE(same(mesh->get_surface(2), kept));
	// Only slots 0 to 2 exist; setting past the end is reported and must not grow the list, which
	// the three surface paths below confirm.
	mesh->set("surfaces/9", IObjRef(kept));
	expect_single_report("drivers/opengl/mesh_gl14.cpp", "Index idx out of size (surfaces.size()).");
	EXPECT_EQ(property_names(*mesh.operator->()), (std::vector<std::string>{ "surface_count", "surfaces/0", "surfaces/1", "surfaces/2", "skip_presave" }));
	// needs_presave answers the opposite of this property.
	mesh->set("skip_presave", true);
	EXPECT_FALSE(mesh->call("needs_presave", List<Variant>()).get_bool());
}

} // namespace
