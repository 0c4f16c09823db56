/*
 * Checks how a surface lays out, accepts, refuses and gives back its arrays. The format and
 * lengths passed to create() fix the stride, the offsets and the index width; set_array() then
 * packs values into those blocks and get_array() unpacks them, so the tests here lean on round
 * trips. Refused calls show up as reports, which a test has to consume before it makes the next
 * call it wants to check. The bounding box and has_alpha() are read back too, because they follow
 * from what was stored.
 */
#include "render_test_support.h"

#include "drivers/opengl/surface_gl14.h"

namespace {

// Surfaces here keep their blocks in memory (the recording renderer's);
// the buffer-object path is checked under GL.
class SurfaceTest : public RenderTest {
protected:
	// A format with FORMAT_ARRAY_INDEX needs p_index_len as well; the default stands for a surface
	// drawn without indices.
	IRef<Surface> make(int p_format, int p_len, int p_index_len = Surface::NO_INDEX_ARRAY) {
		IRef<Surface> surface = r()->create_surface();
		surface->create(Surface::PRIMITIVE_TRIANGLES, p_format, 0, p_len, p_index_len);
		return surface;
	}
	// The cast is unchecked, so it holds only while the renderer of the fixture creates
	// Surface_GL14 objects.
	static Surface_GL14 *gl(const IRef<Surface> &p_surface) { return static_cast<Surface_GL14 *>(p_surface.operator->()); }
};

TEST_F(SurfaceTest, LayoutInterleavesInArrayOrder) {
	IRef<Surface> surface = make(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_NORMAL | Surface::FORMAT_ARRAY_TEX_UV_0 | Surface::FORMAT_ARRAY_INDEX, 4, 6);
	// Three floats of position, three of normal and two of UV make 12 + 12 + 8 = 32 bytes. Indices
	// take no room in the vertex record.
	EXPECT_EQ(gl(surface)->get_stride(), 32);
	EXPECT_EQ(gl(surface)->get_array_record(Surface::ARRAY_VERTEX)->offset, 0);
	EXPECT_EQ(gl(surface)->get_array_record(Surface::ARRAY_NORMAL)->offset, 12);
	EXPECT_EQ(gl(surface)->get_array_record(Surface::ARRAY_TEX_UV_0)->offset, 24);
	EXPECT_EQ(gl(surface)->get_index_size(), 2);
	EXPECT_FALSE(gl(surface)->uses_buffer_objects());

	// The normals go in before the positions on purpose: offsets are settled by create(), so the
	// order of filling must not matter. Values such as 0.125 are exact in binary, which lets the
	// read-back be compared with plain equality.
	surface->set_array(Surface::ARRAY_NORMAL, reals({ 0, 1, 0, 0, 0, 1, 1, 0, 0, 0.5, 0.25, 0.125 }));
	surface->set_array(Surface::ARRAY_VERTEX, reals({ 1, 2, 3, -1, 0, 5, 0, 0, 4, 0, 1, 4 }));
	surface->set_array(Surface::ARRAY_TEX_UV_0, reals({ 0, 0, 1, 0, 1, 1, 0.5, 0.5 }));
	surface->set_array(Surface::ARRAY_INDEX, ints({ 0, 1, 2, 2, 1, 3 }));
	EXPECT_EQ(reals_of(surface->get_array(Surface::ARRAY_NORMAL)), (std::vector<double>{ 0, 1, 0, 0, 0, 1, 1, 0, 0, 0.5, 0.25, 0.125 }));
	EXPECT_EQ(reals_of(surface->get_array(Surface::ARRAY_TEX_UV_0)), (std::vector<double>{ 0, 0, 1, 0, 1, 1, 0.5, 0.5 }));
	EXPECT_EQ(ints_of(surface->get_array(Surface::ARRAY_INDEX)), (std::vector<int>{ 0, 1, 2, 2, 1, 3 }));
	Rect3 box = surface->get_AABB();
	// The four vertices span x -1 to 1, y 0 to 2 and z 3 to 5, hence a size of 2 on each axis.
	EXPECT_TRUE(box.pos == Vector3(-1, 0, 3) && box.size == Vector3(2, 2, 2));
	expect_no_reports();
}

// Index 69999 needs four bytes although only six indices are stored.
TEST_F(SurfaceTest, VertexNumbersPast65535KeepAllTheirBits) {
	IRef<Surface> surface = make(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_INDEX, 70000, 6);
	EXPECT_EQ(gl(surface)->get_index_size(), 4);
	// Cut to two bytes, 65536 would read back as 0 and 69999 as 4463, while 65535 would survive.
	surface->set_array(Surface::ARRAY_INDEX, ints({ 0, 69999, 65536, 65535, 1, 2 }));
	EXPECT_EQ(ints_of(surface->get_array(Surface::ARRAY_INDEX)), (std::vector<int>{ 0, 69999, 65536, 65535, 1, 2 }));
	// Either count can widen the indices: ten vertices with 70000 indices still use four bytes.
	// With 65536 of both, the highest vertex number is 65535, which fits in two.
	EXPECT_EQ(gl(make(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_INDEX, 10, 70000))->get_index_size(), 4);
	EXPECT_EQ(gl(make(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_INDEX, 65536, 65536))->get_index_size(), 2);
	expect_no_reports();
}

TEST_F(SurfaceTest, BadArraysAreRefusedAndChangeNothing) {
	IRef<Surface> surface = make(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_COLOR | Surface::FORMAT_ARRAY_INDEX, 2, 3);
	surface->set_array(Surface::ARRAY_VERTEX, reals({ 1, 2, 3, -1, 0, 5 }));
	surface->set_array(Surface::ARRAY_INDEX, ints({ 0, 1, 1 }));
	// Starts the table with no pending reports, so that each case is matched against its own.
	take_reports();
	const struct {
		int type;
		Variant value;
		const char *report;
	} cases[] = {
		{ Surface::ARRAY_VERTEX, reals({ 1, 2, 3 }), "Condition ' p_array.size() != array_len*3 ' failed." },
		{ Surface::ARRAY_VERTEX, ints({ 1, 2, 3, 4, 5, 6 }), "Condition ' p_array.get_type() != Variant::REAL_ARRAY ' failed." },
		{ Surface::ARRAY_COLOR, reals({ 1, 2 }), "Condition ' p_array.get_type() != Variant::INT_ARRAY ' failed." },
		{ Surface::ARRAY_COLOR, ints({ 1 }), "Condition ' p_array.size() != array_len ' failed." },
		{ Surface::ARRAY_INDEX, ints({ 0, 1 }), "Condition ' p_array.size() != index_array_len ' failed." },
		{ Surface::ARRAY_INDEX, ints({ 0, 1, 2 }), "Condition ' !indices_in_range(p_array) ' failed." },
		{ Surface::ARRAY_INDEX, ints({ 0, -1, 1 }), "Condition ' !indices_in_range(p_array) ' failed." },
		{ Surface::ARRAY_NORMAL, reals({ 0, 0, 1, 0, 0, 1 }), "Condition ' idx==-1 ' failed." },
		{ 32, Variant(), "Index p_type out of size (32)." },
	};
	// With two vertices the valid indices are 0 and 1, so both 2 and -1 are refused. Normals are a
	// known array type but absent from this format, while 32 is no array type at all; the two give
	// different reports.
	for (const auto &c : cases) {
		surface->set_array(c.type, c.value);
		expect_single_report("drivers/opengl/surface_gl14.cpp", c.report);
	}
	EXPECT_EQ(reals_of(surface->get_array(Surface::ARRAY_VERTEX)), (std::vector<double>{ 1, 2, 3, -1, 0, 5 }));
	EXPECT_EQ(ints_of(surface->get_array(Surface::ARRAY_INDEX)), (std::vector<int>{ 0, 1, 1 }));
	Rect3 box = surface->get_AABB();
	EXPECT_TRUE(box.pos == Vector3(-1, 0, 3));
	// Both colour arrays were refused, so the colour array still counts as never set and reading
	// it gives nil.
	EXPECT_TRUE(surface->get_array(Surface::ARRAY_COLOR).is_nil());
	expect_single_report("drivers/opengl/surface_gl14.cpp", "Condition ' !a.configured ' failed. returned: Variant()");
}

TEST_F(SurfaceTest, CreateOnceAndOnlyWithVertices) {
	IRef<Surface> surface = r()->create_surface();
	surface->create(Surface::PRIMITIVE_TRIANGLES, Surface::FORMAT_ARRAY_NORMAL, 0, 3);
	expect_single_report("drivers/opengl/surface_gl14.cpp", "Condition ' (p_format&FORMAT_ARRAY_VERTEX)==0 ' failed.");
	// A refused create() leaves the surface unconfigured: it has no length to show, takes no
	// arrays, and can still be created properly further down.
	EXPECT_EQ(surface->get("format/array_len").get_type(), Variant::NIL);
	surface->set_array(Surface::ARRAY_VERTEX, reals({ 1, 2, 3 }));
	expect_single_report("drivers/opengl/surface_gl14.cpp", "Condition ' !configured ' failed.");
	surface->create(Surface::PRIMITIVE_LINES, Surface::FORMAT_ARRAY_VERTEX, 0, 3);
	surface->create(Surface::PRIMITIVE_LINES, Surface::FORMAT_ARRAY_VERTEX, 0, 5);
	expect_single_report("drivers/opengl/surface_gl14.cpp", "Condition ' configured ' failed.");
	// The refused second create() asked for 5; the length of the first one stands.
	EXPECT_EQ(surface->get_array_len(), 3);
}

// Colours keep the packed ARGB integer in the arrays and r, g, b, a bytes
// in the vertex record (the order GL reads GL_UNSIGNED_BYTE colours in).
TEST_F(SurfaceTest, ColoursAreStoredAsBytesAndDecideAlpha) {
	IRef<Surface> surface = make(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_COLOR, 2);
	// Alpha sits in the top byte, so an opaque colour turns negative as an int: opaque red is
	// 0xFFFF0000, or -65536. The bits are what must survive the round trip.
	const int opaque_red = int(Color(255, 0, 0, 255).to_32());
	const int half_blue = int(Color(0, 0, 255, 128).to_32());
	surface->set_array(Surface::ARRAY_COLOR, ints({ opaque_red, opaque_red }));
	EXPECT_FALSE(surface->has_alpha());
	// A single vertex that is not fully opaque is enough to make the whole surface count as
	// transparent.
	surface->set_array(Surface::ARRAY_COLOR, ints({ opaque_red, half_blue }));
	EXPECT_TRUE(surface->has_alpha());
	EXPECT_EQ(ints_of(surface->get_array(Surface::ARRAY_COLOR)), (std::vector<int>{ opaque_red, half_blue }));

	Surface_GL14 *s = gl(surface);
	const Uint8 *base = s->open_vertex_storage();
	ASSERT_TRUE(base);
	// One stride past the start is the record of vertex 1, the half transparent blue one.
	const Uint8 *second = base + s->get_stride() + s->get_array_record(Surface::ARRAY_COLOR)->offset;
	EXPECT_EQ(std::vector<int>(second, second + 4), (std::vector<int>{ 0, 0, 255, 128 }));
	// Pairs with open_vertex_storage(); base and second are not used past this point.
	s->close_vertex_storage();
	expect_no_reports();
}

TEST_F(SurfaceTest, MaterialDecidesAlphaToo) {
	IRef<Surface> surface = make(Surface::FORMAT_ARRAY_VERTEX, 1);
	IRef<Material> material = r()->create_material();
	material->set("vars/transparency", 0.5);
	surface->set_material(material);
	EXPECT_TRUE(surface->has_alpha());
	// Taking the material away must bring the answer back to opaque, so alpha may not stick once
	// it has been seen.
	surface->set_material(IRef<Material>());
	EXPECT_FALSE(surface->has_alpha());
	// The property takes a generic object reference, so a light gets as far as the cast to a
	// material, and the cast reports it.
	surface->set("material", IObjRef(r()->create_light()));
	expect_single_report("types/iapi/iref.h", "Invalid Type Assignment (safe cast failed)");
}

TEST_F(SurfaceTest, CustomArraysHaveNoStorage) {
	IRef<Surface> surface = make(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_CUSTOM_0, 2);
	// Only the position counts, three floats or 12 bytes; the custom array adds nothing to the
	// record.
	EXPECT_EQ(gl(surface)->get_stride(), 12);
	// Setting a custom array is accepted without a report, yet nothing can be read back. Only the
	// read reports.
	surface->set_array(Surface::ARRAY_CUSTOM_0, reals({ 1, 2 }));
	expect_no_reports();
	EXPECT_TRUE(surface->get_array(Surface::ARRAY_CUSTOM_0).is_nil());
	expect_single_report("drivers/opengl/surface_gl14.cpp", "Method/Function Failed, returning: Variant()");
}

TEST_F(SurfaceTest, StoredPropertiesRebuildTheSurface) {
	IRef<Surface> surface = make(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_WEIGHTS | Surface::FORMAT_ARRAY_INDEX, 2, 3);
	surface->set_array(Surface::ARRAY_VERTEX, reals({ 1, 2, 3, 4, 5, 6 }));
	DVector<Uint8> weights;
	// Sixteen bytes serve two vertices, eight each. Byte i holds i * 3, so the last one, byte 15,
	// must come back as 45.
	for (int i = 0; i < 16; i++)
		weights.push_back(Uint8(i * 3));
	Variant w;
	w.set_byte_array(weights);
	surface->set_array(Surface::ARRAY_WEIGHTS, w);
	surface->set_array(Surface::ARRAY_INDEX, ints({ 1, 0, 1 }));

	List<IAPI::PropertyInfo> list;
	surface->get_property_list(&list);
	Table<String, Variant> params;
	// Creation parameters are gathered first because a surface refuses arrays until it is
	// configured; the copy has to be built from them before the remaining properties can be set.
	for (int i = 0; i < list.size(); i++)
		if (list[i].usage_flags & IAPI::PropertyInfo::USAGE_CREATION_PARAM)
			params.set(list[i].path, surface->get(list[i].path));
	IRef<Surface> copy = Surface_GL14::create_from_params("Surface", params);
	// The remaining properties are copied in the order the surface lists them.
	for (int i = 0; i < list.size(); i++)
		if (!(list[i].usage_flags & IAPI::PropertyInfo::USAGE_CREATION_PARAM))
			copy->set(list[i].path, surface->get(list[i].path));
	EXPECT_EQ(copy->get_format(), surface->get_format());
	EXPECT_EQ(reals_of(copy->get_array(Surface::ARRAY_VERTEX)), (std::vector<double>{ 1, 2, 3, 4, 5, 6 }));
	EXPECT_EQ(ints_of(copy->get_array(Surface::ARRAY_INDEX)), (std::vector<int>{ 1, 0, 1 }));
	EXPECT_EQ(copy->get_array(Surface::ARRAY_WEIGHTS).size(), 16);
	EXPECT_EQ(copy->get_array(Surface::ARRAY_WEIGHTS).array_get_byte(15), 45);
	expect_no_reports();
}

} // namespace
