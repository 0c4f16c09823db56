#include "drivers/opengl/gl_seam_recorder.h"
#include "render/render_list_test_support.h"

#include <functional>
#include <set>

namespace {

// Replays through a recording GL seam: no GL context is needed.
class RasterizerReplay : public RenderListTest {
protected:
	// Made once the pools are in place, gone before they are.
	RL *list = nullptr;
	Rasterizer_GL14 *rasterizer = nullptr;
	GLSeamRecorder *seam = nullptr;

	void SetUp() override {
		RenderListTest::SetUp();
		list = new RL;
		rasterizer = new Rasterizer_GL14;
		seam = new GLSeamRecorder;
	}
	void TearDown() override {
		delete seam;
		delete rasterizer;
		delete list;
		RenderListTest::TearDown();
	}

	void replay() {
		seam->calls.clear();
		rasterizer->replay(*list);
	}

	void place(const IRef<Surface_GL14> &p_surface, real_t p_x, const IRef<Skeleton_GL> &p_skeleton = IRef<Skeleton_GL>(), const IRef<Material_GL> &p_extra = IRef<Material_GL>()) {
		list->render_set_matrix(Renderer::MATRIX_WORLD, translation(p_x, 0, 0));
		list->render_mesh(p_surface, p_skeleton, p_extra);
	}

	// The GL light units switched on, in call order.
	std::vector<int> units(const char *p_call) const {
		std::vector<int> out;
		for (const GLSeamRecorder::Call &c : seam->named(p_call))
			if (c.args[0] >= GL_LIGHT0 && c.args[0] < GL_LIGHT0 + 8)
				out.push_back(int(c.args[0]) - GL_LIGHT0);
		return out;
	}

	// Units given a diffuse colour (programmed), in call order.
	std::vector<int> programmed() const {
		std::vector<int> out;
		for (const GLSeamRecorder::Call &c : seam->named("Lightfv"))
			if (c.args[1] == GL_DIFFUSE)
				out.push_back(int(c.args[0]) - GL_LIGHT0);
		return out;
	}
};

TEST_F(RasterizerReplay, ClearReenablesDepthWritesAndClearsWithTheColourOver255) {
	list->render_clear(Renderer::CLEAR_COLOR_DEPTH, 1.0, Color(80, 80, 100, 255));
	replay();
	EXPECT_EQ(seam->names(), (std::vector<std::string>{ "DepthMask", "ClearColor", "ClearDepth", "Clear" }));
	const std::vector<double> &color = seam->calls[1].args;
	EXPECT_NEAR(color[0], 0.3137, 1e-4);
	EXPECT_NEAR(color[2], 0.3922, 1e-4);
	EXPECT_EQ(color[3], 1.0);
	EXPECT_EQ(seam->calls[0].args[0], GL_TRUE);
	EXPECT_EQ(seam->calls[3].args[0], GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST_F(RasterizerReplay, CameraMatrixLoadsItsInverseAndFogModesMap) {
	list->render_set_matrix(Renderer::MATRIX_CAMERA, translation(0, 0, 10));
	for (int mode : { 5, 2, 3, 0 })
		list->render_set_fog(mode, 0.5, 1, 2, 0, Color(255, 0, 0), Renderer::SRC_FOG_COORD);
	replay();
	std::vector<GLSeamRecorder::Call> loads = seam->named("LoadMatrixf");
	ASSERT_EQ(loads.size(), 1u);
	EXPECT_FLOAT_EQ(loads[0].data[14], -10);
	std::vector<float> fog_modes, sources;
	for (const GLSeamRecorder::Call &c : seam->named("Fogfv")) {
		if (c.args[0] == GL_FOG_MODE)
			fog_modes.push_back(c.data[0]);
		if (c.args[0] == GL_FOG_COORDINATE_SOURCE)
			sources.push_back(c.data[0]);
	}
	EXPECT_EQ(fog_modes, (std::vector<float>{ GL_LINEAR, GL_EXP, GL_EXP2 }));
	EXPECT_EQ(sources, (std::vector<float>(3, GL_FRAGMENT_DEPTH)));
	EXPECT_EQ(seam->named("Disable").back().args[0], GL_FOG);
}

TEST_F(RasterizerReplay, PlacementsOfOneSurfaceDrawInBatchesOf64AndLightsSplitThem) {
	IRef<Surface_GL14> s = triangle_at(Vector3());
	list->render_scene_begin();
	for (int i = 0; i < 70; i++)
		place(s, i);
	list->render_scene_end();
	replay();
	EXPECT_EQ(seam->count("VertexPointer"), 2); // one array set-up per batch
	EXPECT_EQ(seam->count("DrawArrays"), 70);
	std::vector<GLSeamRecorder::Call> loads = seam->named("LoadMatrixf");
	ASSERT_EQ(loads.size(), 70u); // one model-view per placement, each its own
	for (int i = 0; i < 70; i++)
		EXPECT_EQ(loads[i].data[12], i) << "placement " << i;
	EXPECT_EQ(seam->count("MultMatrixf"), 0);

	list->clear();
	IRef<Light_GL> a = light(), b = light();
	list->render_scene_begin();
	for (int i = 0; i < 3; i++) {
		list->render_set_lights(i == 1 ? &b : &a, 1);
		place(s, i);
	}
	list->render_scene_end();
	replay();
	EXPECT_EQ(seam->count("VertexPointer"), 3);
	EXPECT_EQ(seam->count("DrawArrays"), 3);
	expect_no_reports();
}

TEST_F(RasterizerReplay, LightsKeepTheirUnitsAcrossListsAndExtraOnesAreLeftOut) {
	IRef<Light_GL> lights[10];
	for (IRef<Light_GL> &l : lights)
		l = light();
	list->render_set_lights(lights, 10);
	const IRef<Light_GL> second[2] = { lights[3], lights[9] };
	list->render_set_lights(second, 2);
	replay();
	EXPECT_EQ(units("Enable"), (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 7, 0 }));
	EXPECT_EQ(units("Disable"), (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 4, 5, 6, 7 }));
	EXPECT_EQ(programmed(), (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 7, 0 }));
	expect_no_reports();
}

TEST_F(RasterizerReplay, NullLightEntriesAreSkipped) {
	const IRef<Light_GL> with_gap[3] = { light(), IRef<Light_GL>(), light() };
	list->render_set_lights(with_gap, 3);
	replay();
	EXPECT_EQ(programmed(), (std::vector<int>{ 0, 1 }));
	expect_no_reports();
}

TEST_F(RasterizerReplay, MaterialChainAndExtraMaterialEachAddAPass) {
	IRef<Surface_GL14> s = triangle_at(Vector3());
	IRef<Material_GL> first = material(), second = material();
	first->next_pass = second;
	s->set_material(first);
	list->render_scene_begin();
	place(s, 0, IRef<Skeleton_GL>(), material());
	list->render_scene_end();
	replay();
	EXPECT_EQ(seam->count("DrawArrays"), 3);
	EXPECT_EQ(seam->count("ColorMaterial"), 3);
	first->next_pass = IRef<Material_GL>();
	expect_no_reports();
}

TEST_F(RasterizerReplay, LoopingPassChainEndsWithAReport) {
	IRef<Surface_GL14> s = triangle_at(Vector3());
	IRef<Material_GL> looping = material();
	s->set_material(looping);
	looping->next_pass = looping; // past the material's own refusal
	list->render_mesh(s, IRef<Skeleton_GL>(), IRef<Material_GL>());
	replay();
	looping->next_pass = IRef<Material_GL>();
	EXPECT_EQ(seam->count("DrawArrays"), int(Rasterizer_GL14::MAX_MATERIAL_PASSES));
	EXPECT_EQ(report_messages(), std::vector<std::string>{ "Material pass chain longer than MAX_MATERIAL_PASSES: the rest is not drawn." });
	take_reports();
}

TEST_F(RasterizerReplay, SurfaceWithoutMaterialUsesTheDefaultOneAndShininessIsClamped) {
	IRef<Surface_GL14> s = triangle_at(Vector3());
	IRef<Material_GL> shiny = material();
	shiny->vars[Material_GL::VAR_SHININESS] = 1.0; // 255 before the clamp
	list->render_mesh(s, IRef<Skeleton_GL>(), IRef<Material_GL>());
	list->render_primitive_set_material(shiny);
	replay();
	std::vector<double> shininess;
	for (const GLSeamRecorder::Call &c : seam->named("Materialf"))
		shininess.push_back(c.args[2]);
	EXPECT_EQ(shininess, (std::vector<double>{ 51, 128 }));
	EXPECT_EQ(seam->count("DrawArrays"), 1);
	expect_no_reports();
}

// The references on the renderer's default material at each draw.
std::vector<int> default_holders_at_draws;
const IObjShared *default_record = nullptr;

void count_default_holders(GLenum p_mode, GLint p_first, GLsizei p_count) {
	default_holders_at_draws.push_back(default_record->refcount);
}

// Surfaces without a material share the renderer's default one, held while
// the replay draws them (a replacement cannot free it under the draw) and
// let go when it ends (a replacement takes effect in the next frame).
TEST_F(RasterizerReplay, TheDefaultMaterialIsHeldWhileTheReplayDrawsAndLetGoAfter) {
	IRef<Material> fallback = r()->get_default_material();
	default_record = fallback.get_shared();
	const int holders = default_record->refcount;
	IRef<Surface_GL14> own = triangle_at(Vector3(1, 0, 0));
	own->set_material(material());
	for (const IRef<Surface_GL14> &s : { triangle_at(Vector3()), own, triangle_at(Vector3(2, 0, 0)) })
		list->render_mesh(s, IRef<Skeleton_GL>(), IRef<Material_GL>());
	gl.DrawArrays = count_default_holders;
	default_holders_at_draws.clear();
	replay();
	EXPECT_EQ(default_holders_at_draws, (std::vector<int>(3, holders + 1)));
	EXPECT_EQ(default_record->refcount, holders);
	expect_no_reports();
}

TEST_F(RasterizerReplay, SurfaceOutsideABlockDrawsWithTheLastWorldMatrix) {
	IRef<Surface_GL14> s = triangle_at(Vector3());
	list->render_mesh(s, IRef<Skeleton_GL>(), IRef<Material_GL>());
	list->render_set_matrix(Renderer::MATRIX_WORLD, translation(4, 5, 6));
	list->render_mesh(s, IRef<Skeleton_GL>(), IRef<Material_GL>());
	replay();
	std::vector<GLSeamRecorder::Call> loads = seam->named("LoadMatrixf");
	ASSERT_EQ(loads.size(), 3u); // the first draw, the matrix element, the second draw
	EXPECT_EQ(loads[0].data[12], 0);
	EXPECT_EQ(loads[2].data[12], 4);
	EXPECT_EQ(loads[2].data[14], 6);
	expect_no_reports();
}

// Each draw loads the model-view as one matrix: the inverse camera applied
// after the world matrix. Rotations on both sides make a product taken in
// the wrong order, or a camera left uninverted, load another matrix.
TEST_F(RasterizerReplay, DrawsLoadTheInverseCameraTimesTheWorldMatrix) {
	Matrix4 camera = translation(1, 2, 10);
	camera.rotate(Vector3(0, 1, 0), 0.7);
	Matrix4 world = translation(3, -1, 0.5);
	world.rotate(Vector3(1, 0, 0), 1.1);
	list->render_set_matrix(Renderer::MATRIX_CAMERA, camera);
	list->render_scene_begin();
	list->render_set_matrix(Renderer::MATRIX_WORLD, world);
	list->render_mesh(triangle_at(Vector3()), IRef<Skeleton_GL>(), IRef<Material_GL>());
	list->render_scene_end();
	replay();
	std::vector<GLSeamRecorder::Call> loads = seam->named("LoadMatrixf");
	ASSERT_FALSE(loads.empty());
	const Matrix4 expected = camera.inverse() * world;
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(loads.back().data[i], expected.m[i], 1e-5) << "element " << i;
	EXPECT_EQ(seam->count("MultMatrixf"), 0);
	expect_no_reports();
}

TEST_F(RasterizerReplay, IndexWidthIsTheOneTheSurfaceStored) {
	std::vector<double> vertices(70000 * 3, 0.0);
	IRef<Surface_GL14> wide = surface(vertices, {}, { 0, 1, 69999, 0, 69999, 2 });
	IRef<Surface_GL14> narrow = surface({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, {}, { 0, 1, 2 });
	list->render_mesh(wide, IRef<Skeleton_GL>(), IRef<Material_GL>());
	list->render_mesh(narrow, IRef<Skeleton_GL>(), IRef<Material_GL>());
	replay();
	std::vector<GLSeamRecorder::Call> draws = seam->named("DrawElements");
	ASSERT_EQ(draws.size(), 2u);
	EXPECT_EQ(draws[0].args[1], 6);
	EXPECT_EQ(draws[0].args[2], GL_UNSIGNED_INT);
	EXPECT_EQ(draws[1].args[2], GL_UNSIGNED_SHORT);
	expect_no_reports();
}

// A material still in place is not set again for the next surface, unless
// something changed the current colour it relies on since; either way every
// surface draws with the material's colour and its depth mask (set_blending
// turns depth writes back on before each batch).
TEST_F(RasterizerReplay, ASurfaceMaterialStillInPlaceIsNotSetAgain) {
	IRef<Material_GL> m = material(Color(10, 20, 30, 255));
	m->flags[Material_GL::FLAG_DRAW_Z] = false;
	IRef<Surface_GL14> a = triangle_at(Vector3()), b = triangle_at(Vector3(2, 0, 0));
	IRef<Surface_GL14> colored = surface({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, { -1, -1, -1 });
	for (const IRef<Surface_GL14> &s : { a, b, colored })
		s->set_material(m);
	auto draw = [&](const IRef<Surface_GL14> &p_surface) { list->render_mesh(p_surface, IRef<Skeleton_GL>(), IRef<Material_GL>()); };
	auto primitive = [&] {
		list->render_primitive_set_material(m);
		const Vector3 corners[3] = { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0) };
		const Color colors[3] = { Color(255, 0, 0), Color(255, 0, 0), Color(255, 0, 0) };
		list->render_primitive(3, corners, nullptr, colors, nullptr);
	};
	const struct {
		const char *name;
		std::function<void()> record;
		int material_sets;
		std::vector<int> plain_draws; // the draws of surfaces without colours
	} cases[] = {
		{ "two surfaces of one material", [&] { draw(a); draw(b); }, 1, { 0, 1 } },
		{ "a colour array between them", [&] { draw(a); draw(colored); draw(b); }, 2, { 0, 2 } },
		{ "primitive colours between them", [&] { draw(a); primitive(); draw(b); }, 2, { 0, 1 } },
	};
	for (const auto &c : cases) {
		list->clear();
		c.record();
		replay();
		EXPECT_EQ(seam->count("ColorMaterial"), c.material_sets) << c.name;
		std::vector<double> color;
		std::vector<std::vector<double> > draw_colors;
		std::vector<double> depth_masks;
		double depth_mask = -1;
		for (const GLSeamRecorder::Call &call : seam->calls) {
			if (call.name == "Color4f" || call.name == "Color4ub")
				color = call.name == "Color4f" ? call.args : std::vector<double>{ -1 };
			else if (call.name == "DepthMask")
				depth_mask = call.args[0];
			else if (call.name == "DrawArrays") {
				draw_colors.push_back(color);
				depth_masks.push_back(depth_mask);
			}
		}
		for (int i : c.plain_draws) {
			ASSERT_LT(i, int(draw_colors.size())) << c.name;
			ASSERT_EQ(draw_colors[i].size(), 4u) << c.name << " draw " << i;
			EXPECT_NEAR(draw_colors[i][0], 10 / 255.0, 1e-6) << c.name << " draw " << i;
			EXPECT_NEAR(draw_colors[i][2], 30 / 255.0, 1e-6) << c.name << " draw " << i;
		}
		EXPECT_EQ(depth_masks, std::vector<double>(draw_colors.size(), GL_FALSE)) << c.name;
	}
	expect_no_reports();
}

// What GL holds at each draw, rebuilt from the calls the seam saw: the
// capabilities switched on, the client arrays on, the depth mask and the
// buffers bound. The replay starts from GL's defaults as the rest of the
// engine leaves them (nothing on, nothing bound).
struct GLAtDraw {
	std::set<double> capabilities;
	std::set<double> client_arrays;
	double depth_mask = GL_TRUE;
	double array_buffer = 0;
	double element_buffer = 0;

	void apply(const GLSeamRecorder::Call &p_call) {
		const std::string &n = p_call.name;
		if (n == "Enable")
			capabilities.insert(p_call.args[0]);
		else if (n == "Disable")
			capabilities.erase(p_call.args[0]);
		else if (n == "EnableClientState")
			client_arrays.insert(p_call.args[0]);
		else if (n == "DisableClientState")
			client_arrays.erase(p_call.args[0]);
		else if (n == "DepthMask")
			depth_mask = p_call.args[0];
		else if (n == "BindBufferARB")
			(p_call.args[0] == GL_ELEMENT_ARRAY_BUFFER_ARB ? element_buffer : array_buffer) = p_call.args[1];
	}

	bool on(GLenum p_capability) const { return capabilities.count(p_capability) > 0; }

	// The state at every draw, then the state the replay left.
	static std::vector<GLAtDraw> follow(const std::vector<GLSeamRecorder::Call> &p_calls) {
		std::vector<GLAtDraw> states;
		GLAtDraw current;
		for (const GLSeamRecorder::Call &c : p_calls) {
			current.apply(c);
			if (c.name == "DrawArrays" || c.name == "DrawElements")
				states.push_back(current);
		}
		states.push_back(current);
		return states;
	}
};

// The rasterizer leaves out calls that would set what GL already holds; a
// change between two surfaces must still reach GL before the second draw.
TEST_F(RasterizerReplay, StateChangesBetweenSurfacesReachGLBeforeTheDraw) {
	IRef<Material_GL> shaded = material(), flat = material(Color(10, 20, 30), false), see_through = material();
	see_through->vars[Material_GL::VAR_TRANSPARENCY] = 0.5;
	IRef<Material_GL> no_depth_writes = material();
	no_depth_writes->flags[Material_GL::FLAG_DRAW_Z] = false;
	IRef<Material_GL> textured = material();
	textured->textures[Material_GL::TEXTURE_DIFFUSE] = r()->create_texture();
	auto with = [&](const IRef<Material_GL> &p_material, const std::vector<int> &p_colors = {}) {
		IRef<Surface_GL14> s = surface({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, p_colors);
		s->set_material(p_material);
		return s;
	};
	const struct {
		const char *name;
		std::vector<IRef<Surface_GL14> > surfaces;
		std::function<bool(const GLAtDraw &)> wanted; // at each draw, in turn true and false
	} cases[] = {
		{ "shaded, flat, shaded", { with(shaded), with(flat), with(shaded) }, [](const GLAtDraw &s) { return s.on(GL_LIGHTING); } },
		{ "textured, plain, textured", { with(textured), with(shaded), with(textured) }, [](const GLAtDraw &s) { return s.on(GL_TEXTURE_2D); } },
		{ "opaque, see-through, opaque: blending", { with(shaded), with(see_through), with(flat) }, [](const GLAtDraw &s) { return !s.on(GL_BLEND); } },
		{ "depth writes, none, depth writes", { with(shaded), with(no_depth_writes), with(flat) }, [](const GLAtDraw &s) { return s.depth_mask == GL_TRUE; } },
		{ "colours, none, colours", { with(shaded, { -1, -1, -1 }), with(shaded), with(flat, { -1, -1, -1 }) },
				[](const GLAtDraw &s) { return s.client_arrays.count(GL_COLOR_ARRAY) > 0; } },
	};
	for (const auto &c : cases) {
		list->clear();
		for (const IRef<Surface_GL14> &s : c.surfaces) { // a block each: sorting keeps the order
			list->render_scene_begin();
			list->render_mesh(s, IRef<Skeleton_GL>(), IRef<Material_GL>());
			list->render_scene_end();
		}
		replay();
		std::vector<GLAtDraw> states = GLAtDraw::follow(seam->calls);
		ASSERT_EQ(states.size(), 4u) << c.name;
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(c.wanted(states[i]), i != 1) << c.name << ", draw " << i;
			EXPECT_TRUE(states[i].client_arrays.count(GL_VERTEX_ARRAY)) << c.name << ", draw " << i;
		}
		EXPECT_TRUE(states[3].client_arrays.empty()) << c.name; // as the rest of the engine expects
	}
	expect_no_reports();
}

// GL state may change between two replays (other code draws too), and a
// new rasterizer knows nothing: each replay sends its whole state again,
// while state repeated within a replay is sent once.
TEST_F(RasterizerReplay, EveryReplayAndEveryNewRasterizerSendsItsStateAgain) {
	for (int i = 0; i < 3; i++)
		list->render_mesh(triangle_at(Vector3(i, 0, 0)), IRef<Skeleton_GL>(), IRef<Material_GL>());
	replay();
	std::vector<std::string> first = seam->names();
	EXPECT_EQ(seam->count("DrawArrays"), 3);
	EXPECT_EQ(seam->count("EnableClientState"), 1);
	EXPECT_EQ(seam->count("DisableClientState"), 1); // when the replay ends
	EXPECT_EQ(seam->count("MatrixMode"), 1);
	EXPECT_EQ(seam->count("DepthMask"), 1);
	replay();
	EXPECT_EQ(seam->names(), first) << "the next frame";
	delete rasterizer;
	rasterizer = new Rasterizer_GL14;
	replay();
	EXPECT_EQ(seam->names(), first) << "a new rasterizer";
	expect_no_reports();
}

// A surface in buffer objects whose names come from the test.
class BufferSurface : public Surface_GL14 {
protected:
	bool buffer_objects_available() const override { return true; }
};

void name_buffers(GLsizei p_count, GLuint *r_names) {
	static GLuint next = 100;
	for (GLsizei i = 0; i < p_count; i++)
		r_names[i] = next++;
}

// A buffer stays bound from one batch to the next and is unbound when the
// replay ends; a surface in memory draws with no buffer bound.
TEST_F(RasterizerReplay, BuffersStayBoundBetweenBatchesAndMemorySurfacesDrawWithNone) {
	gl.GenBuffersARB = name_buffers;
	auto in_buffers = [&](real_t p_x) {
		IRef<Surface_GL14> s(memnew(BufferSurface));
		s->create(Surface::PRIMITIVE_TRIANGLES, Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_INDEX, 0, 3, 3);
		s->set_array(Surface::ARRAY_VERTEX, reals({ p_x, 0, 0, p_x + 1, 0, 0, p_x, 1, 0 }));
		s->set_array(Surface::ARRAY_INDEX, ints({ 0, 1, 2 }));
		return s;
	};
	IRef<Surface_GL14> a = in_buffers(0), b = in_buffers(2);
	IRef<Surface_GL14> in_memory = surface({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, {}, { 0, 1, 2 });
	for (const IRef<Surface_GL14> &s : { a, a, in_memory, b })
		list->render_mesh(s, IRef<Skeleton_GL>(), IRef<Material_GL>());
	replay();
	std::vector<GLAtDraw> states = GLAtDraw::follow(seam->calls);
	ASSERT_EQ(states.size(), 5u);
	std::vector<double> array_buffers, element_buffers;
	for (const GLAtDraw &s : states) {
		array_buffers.push_back(s.array_buffer);
		element_buffers.push_back(s.element_buffer);
	}
	ASSERT_TRUE(a->uses_buffer_objects());
	const double a_vertices = array_buffers[0];
	ASSERT_NE(a_vertices, 0);
	EXPECT_EQ(array_buffers, (std::vector<double>{ a_vertices, a_vertices, 0, array_buffers[3], 0 }));
	EXPECT_NE(array_buffers[3], a_vertices);
	EXPECT_EQ(element_buffers[2], 0); // the memory surface's indices are an address
	EXPECT_NE(element_buffers[3], 0);
	EXPECT_EQ(element_buffers[4], 0);
	EXPECT_EQ(seam->count("BindBufferARB"), 8); // a's two, 0 twice for the memory surface, b's two, 0 twice at the end
	list->clear(); // the buffers go while the seam still answers for GL
	a = b = IRef<Surface_GL14>();
	expect_no_reports();
}

// Immediate primitives: consecutive ones of one state share a glBegin/glEnd.
class PrimitiveRuns : public RasterizerReplay {
protected:
	static constexpr float UVS[8] = { 0, 0, 0, 1, 1, 1, 1, 0 };

	// A unit quad at x = p_x, one colour on every corner (none when
	// p_color is null), with UVs when p_textured.
	void quad(real_t p_x, const Color *p_color = nullptr, bool p_textured = false) {
		const Vector3 corners[4] = { Vector3(p_x, 0, 0), Vector3(p_x, 1, 0), Vector3(p_x + 1, 1, 0), Vector3(p_x + 1, 0, 0) };
		const Vector3 normals[4] = { Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) };
		const Color colors[4] = { p_color ? *p_color : Color(), p_color ? *p_color : Color(), p_color ? *p_color : Color(), p_color ? *p_color : Color() };
		list->render_primitive(4, corners, normals, p_color ? colors : nullptr, p_textured ? UVS : nullptr);
	}

	void triangle(real_t p_x) {
		const Vector3 corners[3] = { Vector3(p_x, 0, 0), Vector3(p_x, 1, 0), Vector3(p_x + 1, 0, 0) };
		list->render_primitive(3, corners, nullptr, nullptr, nullptr);
	}

	// The points sent between each Begin and its End.
	std::vector<int> run_sizes() const {
		std::vector<int> sizes;
		for (const GLSeamRecorder::Call &c : seam->calls) {
			if (c.name == "Begin")
				sizes.push_back(0);
			else if (c.name == "Vertex3f" && !sizes.empty())
				sizes.back()++;
		}
		return sizes;
	}

	// Each point as GL takes it: the current colour (bytes as byte / 255)
	// and normal when its Vertex3f came, then its position.
	std::vector<std::vector<double> > points() const {
		std::vector<double> color(4, -1), normal(3, -1);
		std::vector<std::vector<double> > out;
		for (const GLSeamRecorder::Call &c : seam->calls) {
			if (c.name == "Color4f")
				color = c.args;
			else if (c.name == "Color4ub")
				for (int i = 0; i < 4; i++)
					color[i] = c.args[i] / 255;
			else if (c.name == "Normal3f")
				normal = c.args;
			else if (c.name == "Vertex3f") {
				std::vector<double> point = color;
				point.insert(point.end(), normal.begin(), normal.end());
				point.insert(point.end(), c.args.begin(), c.args.end());
				out.push_back(point);
			}
		}
		return out;
	}
};

constexpr float PrimitiveRuns::UVS[8];

TEST_F(PrimitiveRuns, TwoQuadsOfOneMaterialShareOneBeginEndAndAMaterialChangeSplitsThem) {
	IRef<Material_GL> first = material(), second = material();
	list->render_primitive_set_material(first);
	quad(0);
	quad(1);
	list->render_primitive_set_material(second);
	quad(2);
	replay();
	EXPECT_EQ(run_sizes(), (std::vector<int>{ 8, 4 }));
	EXPECT_EQ(seam->count("End"), 2);
	EXPECT_EQ(seam->named("Begin")[0].args[0], GL_QUADS);
	std::vector<double> xs;
	for (const GLSeamRecorder::Call &c : seam->named("Vertex3f"))
		xs.push_back(c.args[0]);
	EXPECT_EQ(xs, (std::vector<double>{ 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3 }));
	// Each material is set once, though both were also set for the quads.
	EXPECT_EQ(seam->count("ColorMaterial"), 2);
	expect_no_reports();
}

TEST_F(PrimitiveRuns, AnyDifferenceInStateBetweenTwoPrimitivesSplitsTheRun) {
	IRef<Material_GL> m = material();
	IRef<Texture_GL> one = r()->create_texture(), other = r()->create_texture();
	IRef<Light_GL> lamp = light();
	const Color red(255, 0, 0), see_through(255, 0, 0, 100);
	const struct {
		const char *name;
		std::function<void()> record;
		std::vector<int> runs;
	} cases[] = {
		{ "same state", [&] { quad(0, &red); quad(1, &red); }, { 8 } },
		{ "colours and none", [&] { quad(0, &red); quad(1); }, { 8 } },
		{ "equal world matrices set twice", [&] { quad(0); list->render_set_matrix(Renderer::MATRIX_WORLD, Matrix4()); quad(1); }, { 8 } },
		{ "another material", [&] { quad(0); list->render_primitive_set_material(material()); quad(1); }, { 4, 4 } },
		{ "another texture", [&] { list->render_primitive_change_texture(one); quad(0, nullptr, true); list->render_primitive_change_texture(other); quad(1, nullptr, true); }, { 4, 4 } },
		{ "UVs and none", [&] { list->render_primitive_change_texture(one); quad(0, nullptr, true); quad(1); }, { 4, 4 } },
		{ "a triangle after a quad", [&] { quad(0); triangle(1); }, { 4, 3 } },
		{ "transparent colours", [&] { quad(0, &red); quad(1, &see_through); }, { 4, 4 } },
		{ "another world matrix", [&] { quad(0); list->render_set_matrix(Renderer::MATRIX_WORLD, translation(0, 0, -1)); quad(1); }, { 4, 4 } },
		{ "other lights", [&] { quad(0); list->render_set_lights(&lamp, 1); quad(1); }, { 4, 4 } },
	};
	for (const auto &c : cases) {
		list->clear();
		list->render_primitive_set_material(m);
		list->render_scene_begin();
		list->render_set_matrix(Renderer::MATRIX_WORLD, Matrix4());
		c.record();
		list->render_scene_end();
		replay();
		EXPECT_EQ(run_sizes(), c.runs) << c.name;
		EXPECT_EQ(seam->count("End"), int(c.runs.size())) << c.name;
	}
	expect_no_reports();
}

TEST_F(PrimitiveRuns, PointsKeepTheirColoursAndNormalsWhenRepeatsAreLeftOut) {
	const Color red(255, 0, 0), blue(0, 0, 255);
	quad(0, &red);
	quad(1, &red);
	quad(2);
	quad(3, &blue);
	replay();
	EXPECT_EQ(run_sizes(), (std::vector<int>{ 16 }));
	EXPECT_EQ(seam->count("Color4ub") + seam->count("Color4f"), 3); // red, the white of the quad without colours, blue
	EXPECT_EQ(seam->count("Normal3f"), 1);
	std::vector<std::vector<double> > p = points();
	ASSERT_EQ(p.size(), 16u);
	const std::vector<double> expected_colors[4] = { { 1, 0, 0, 1 }, { 1, 0, 0, 1 }, { 255, 255, 255, 255 }, { 0, 0, 1, 1 } };
	for (int i = 0; i < 16; i++) {
		EXPECT_EQ(std::vector<double>(p[i].begin(), p[i].begin() + 4), expected_colors[i / 4]) << i;
		EXPECT_EQ(std::vector<double>(p[i].begin() + 4, p[i].begin() + 7), (std::vector<double>{ 0, 0, 1 })) << i;
	}
	EXPECT_EQ(p[9][7], 2); // the third quad's second corner: x = 2, y = 1
	EXPECT_EQ(p[9][8], 1);
	expect_no_reports();
}

// A run longer than a piece reaches GL in pieces with a flush between
// them; the colour and normal sent once still reach every point.
TEST_F(PrimitiveRuns, ALongRunReachesGLInFlushedPiecesWithEveryPointUnchanged) {
	const int piece = Rasterizer_GL14::PRIMITIVES_PER_FLUSH;
	const Color red(255, 0, 0);
	for (int i = 0; i < 2 * piece + 1; i++)
		quad(i, &red);
	replay();
	EXPECT_EQ(run_sizes(), (std::vector<int>{ 4 * piece, 4 * piece, 4 }));
	EXPECT_EQ(seam->count("Flush"), 2);
	std::vector<std::string> names = seam->names();
	for (size_t i = 0; i < names.size(); i++)
		if (names[i] == "Flush") {
			ASSERT_TRUE(i > 0 && i + 1 < names.size());
			EXPECT_EQ(names[i - 1], "End");
			EXPECT_EQ(names[i + 1], "Begin");
		}
	EXPECT_EQ(seam->count("Color4ub"), 1);
	std::vector<std::vector<double> > p = points();
	ASSERT_EQ(p.size(), size_t(4 * (2 * piece + 1)));
	for (size_t i = 0; i < p.size(); i++) {
		EXPECT_EQ(std::vector<double>(p[i].begin(), p[i].begin() + 7), (std::vector<double>{ 1, 0, 0, 1, 0, 0, 1 })) << i;
		EXPECT_EQ(p[i][7], double(i / 4 + (i % 4 >= 2 ? 1 : 0))) << i; // x of each corner, quad after quad
	}
	expect_no_reports();
}

TEST_F(PrimitiveRuns, MaterialIsSetAgainInEveryReplayButNotForEachRun) {
	IRef<Texture_GL> one = r()->create_texture(), other = r()->create_texture();
	IRef<Material_GL> m = material();
	list->render_primitive_set_material(m);
	list->render_scene_begin();
	for (int i = 0; i < 4; i++) {
		list->render_primitive_change_texture(i % 2 ? one : other);
		quad(i, nullptr, true);
	}
	list->render_scene_end();
	for (int frame = 0; frame < 2; frame++) {
		replay();
		EXPECT_EQ(seam->count("Begin"), 4);
		EXPECT_EQ(seam->count("ColorMaterial"), 1) << frame; // GL state may change between frames
	}
	expect_no_reports();
}

class RasterizerSkinning : public RasterizerReplay {
protected:
	IRef<Skeleton_GL> skeleton;

	void SetUp() override {
		RasterizerReplay::SetUp();
		skeleton = r()->create_skeleton();
		skeleton->create(3);
	}
	void TearDown() override {
		skeleton = IRef<Skeleton_GL>();
		RasterizerReplay::TearDown();
	}

	std::vector<float> drawn_positions() const {
		std::vector<GLSeamRecorder::Call> draws = seam->named("DrawArrays");
		return draws.empty() ? std::vector<float>() : draws[0].data;
	}
};

TEST_F(RasterizerSkinning, BonesMoveWeightedVerticesOnTheProcessor) {
	skeleton->set_bone_matrix(0, translation(1, 0, 0));
	skeleton->set_bone_matrix(2, translation(0, 2, 0));
	// Vertex 0: bone 0 fully; vertex 1: bone 2 fully; vertex 2: half of
	// bone 0 and half (127/255) of bone 1, which is the identity.
	IRef<Surface_GL14> s = surface({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, {}, {}, { 0, 255, 0, 0, 0, 0, 0, 0, 2, 255, 0, 0, 0, 0, 0, 0, 0, 128, 1, 127, 0, 0, 0, 0 });
	list->render_mesh(s, skeleton, IRef<Material_GL>());
	replay();
	std::vector<float> p = drawn_positions();
	ASSERT_EQ(p.size(), 9u);
	EXPECT_EQ(std::vector<float>(p.begin(), p.begin() + 6), (std::vector<float>{ 1, 0, 0, 1, 2, 0 }));
	EXPECT_NEAR(p[6], 128.0 / 255, 1e-5);
	EXPECT_NEAR(p[7], 1, 1e-5);
	expect_no_reports();
}

TEST_F(RasterizerSkinning, BoneIndexEqualToTheBoneCountIsReportedAndAddsNothing) {
	IRef<Surface_GL14> s = surface({ 5, 0, 0, 1, 0, 0, 0, 1, 0 }, {}, {}, { 3, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 128, 3, 127, 0, 0, 0, 0 });
	list->render_mesh(s, skeleton, IRef<Material_GL>());
	replay();
	std::vector<float> p = drawn_positions();
	ASSERT_EQ(p.size(), 9u);
	EXPECT_EQ(p[0], 0); // nothing summed before the bad pair
	EXPECT_EQ(p[3], 1);
	EXPECT_NEAR(p[7], 128.0 / 255, 1e-5); // the first pair kept
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' bone_ptr[0<<1] >= skeleton_size ' failed. Continuing..:", "Condition ' bone_ptr[1<<1] >= skeleton_size ' failed. Continuing..:" }));
	take_reports();
}

TEST_F(RasterizerSkinning, SurfacesOf4096VerticesOrMoreDrawTheirStoredPositions) {
	skeleton->set_bone_matrix(0, translation(1, 0, 0));
	std::vector<double> vertices(5000 * 3, 0.0);
	vertices[0] = 7;
	std::vector<Uint8> weights(5000 * 8, 0);
	for (int i = 0; i < 5000; i++)
		weights[i * 8 + 1] = 255;
	list->render_mesh(surface(vertices, {}, {}, weights), skeleton, IRef<Material_GL>());
	replay();
	std::vector<float> p = drawn_positions();
	ASSERT_EQ(p.size(), 15000u);
	EXPECT_EQ(p[0], 7);
	EXPECT_EQ(p[3], 0);
	expect_no_reports();
}

} // namespace
