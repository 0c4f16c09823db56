#include "drivers/opengl/gl_seam_recorder.h"
#include "gl_render_test_support.h"
#include "drivers/opengl/mesh_gl14.h"

namespace {

// Whole frames under the shared X display: recorded, replayed at
// frame_end and read back from the back buffer before any swap.
class GLFrame : public GLRenderTest {
protected:
	static constexpr int SIZE = 64; // the test window

	void SetUp() override {
		GLRenderTest::SetUp();
		if (IsSkipped())
			return;
		gl->set_viewport(0, 0, SIZE, SIZE);
	}

	IRef<Material_GL> unshaded(const Color &p_color) {
		IRef<Material_GL> m = gl->create_material();
		m->colors[Material_GL::COLOR_DIFFUSE] = p_color;
		m->flags[Material_GL::FLAG_SHADED] = false;
		return m;
	}

	// Projection and a camera at (0, 0, 5) looking down -Z.
	void look_from_front() {
		Matrix4 projection, camera;
		projection.set_projection(60, 1, 0.1, 100);
		camera.load_translate(0, 0, 5);
		gl->render_set_matrix(Renderer::MATRIX_PROJECTION, projection);
		gl->render_set_matrix(Renderer::MATRIX_CAMERA, camera);
	}

	void clear_frame() {
		gl->frame_begin();
		gl->render_clear(Renderer::CLEAR_COLOR_DEPTH, Color(80, 80, 100, 255), 1.0);
	}

	static void expect_color(const Color &p_seen, const Color &p_expected, int p_tolerance = 0) {
		EXPECT_NEAR(p_seen.r, p_expected.r, p_tolerance);
		EXPECT_NEAR(p_seen.g, p_expected.g, p_tolerance);
		EXPECT_NEAR(p_seen.b, p_expected.b, p_tolerance);
	}

	// A quad across the view at depth p_z with one colour per vertex.
	void quad(real_t p_z, const Color &p_color) {
		const Vector3 corners[4] = { Vector3(-1, -1, p_z), Vector3(1, -1, p_z), Vector3(1, 1, p_z), Vector3(-1, 1, p_z) };
		const Color colors[4] = { p_color, p_color, p_color, p_color };
		gl->render_primitive(4, corners, nullptr, nullptr, colors, nullptr);
	}
};

TEST_F(GLFrame, ClearAppearsAtFrameEnd) {
	clear_frame();
	gl->frame_end();
	expect_color(gl->read_pixel(10, 10), Color(80, 80, 100));
	expect_no_reports();
}

TEST_F(GLFrame, EmptyFrameMakesNoGLCall) {
	gl->frame_begin();
	GLSeamRecorder seam(true);
	gl->frame_end();
	EXPECT_EQ(seam.calls.size(), 0u);
}

TEST_F(GLFrame, UnshadedRedCubeFillsTheCentreOnly) {
	IRef<Mesh_GL14> cube = gl->get_test_cube();
	ASSERT_FALSE(cube.is_null());
	cube->get_surface_gl(0)->set_material(unshaded(Color(255, 0, 0)));
	clear_frame();
	look_from_front();
	gl->render_scene_begin();
	gl->render_set_matrix(Renderer::MATRIX_WORLD, Matrix4());
	gl->render_mesh(cube);
	gl->render_scene_end();
	gl->frame_end();
	expect_color(gl->read_pixel(SIZE / 2, SIZE / 2), Color(255, 0, 0));
	expect_color(gl->read_pixel(0, 0), Color(80, 80, 100));
	expect_no_reports();
}

// A mesh class of the renderer's own family, and one of another (as a
// script's mesh is).
class DerivedGLMesh : public Mesh_GL14 {};

class ForeignMesh : public Mesh {
	IRef<Surface> surface;

public:
	explicit ForeignMesh(const IRef<Surface> &p_surface) :
			surface(p_surface) {}
	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}
	void set_surface_count(int p_count) override {}
	int get_surface_count() const override { return 1; }
	void add_surface(const IRef<Surface> &p_surface) override {}
	void set_surface(int p_index, const IRef<Surface> &p_surface) override {}
	IRef<Surface> get_surface(int p_index) const override { return surface; }
};

// The renderer draws the surfaces of meshes of its own class or derived
// from it, and refuses any other mesh.
TEST_F(GLFrame, MeshesOfTheRenderersOwnClassOrDerivedOnesAreDrawnOthersRefused) {
	IRef<Surface> surface = gl->get_test_cube()->get_surface(0);
	IRef<Mesh_GL14> derived(memnew(DerivedGLMesh));
	derived->add_surface(surface);
	const struct {
		const char *name;
		IRef<Mesh> mesh;
		int draws;
	} cases[] = {
		{ "own", gl->get_test_cube(), 1 },
		{ "derived", derived, 1 },
		{ "foreign", IRef<Mesh>(memnew(ForeignMesh(surface))), 0 },
	};
	for (const auto &c : cases) {
		clear_frame();
		gl->render_mesh(c.mesh);
		GLSeamRecorder seam(true);
		gl->frame_end();
		EXPECT_EQ(seam.count("DrawArrays") + seam.count("DrawElements"), c.draws) << c.name;
		EXPECT_EQ(report_messages(), c.draws ? std::vector<std::string>{} : std::vector<std::string>{ "Condition ' !mesh ' failed." }) << c.name;
		take_reports();
	}
}

TEST_F(GLFrame, TransparencyBlendsTheSameInEitherRecordingOrder) {
	Color seen[2];
	for (int order = 0; order < 2; order++) {
		clear_frame();
		look_from_front();
		// GL state stays from earlier frames: the quads set their own.
		IRef<Material_GL> plain = unshaded(Color(255, 255, 255));
		plain->flags[Material_GL::FLAG_DOUBLE_SIDED] = true;
		gl->render_primitive_set_material(plain);
		gl->render_scene_begin();
		for (int i = 0; i < 2; i++) {
			if ((i == 0) == (order == 0))
				quad(0, Color(255, 0, 0, 128)); // in front
			else
				quad(-1, Color(0, 0, 255, 255));
		}
		gl->render_scene_end();
		gl->frame_end();
		seen[order] = gl->read_pixel(SIZE / 2, SIZE / 2);
	}
	expect_color(seen[0], seen[1], 2);
	expect_color(seen[0], Color(128, 0, 127), 2);
	expect_no_reports();
}

// Four quads of two units, one per quadrant around the view's centre:
// per-corner colours, green, no colours (white) and half-transparent blue.
// Drawn once with one material (one glBegin/glEnd for the three opaque
// ones) and once alternating two equal materials (one each).
class GLPrimitiveRuns : public GLFrame {
protected:
	void quadrant_quad(int p_quadrant) {
		real_t x = p_quadrant % 2 ? 0.2 : -2.2, y = p_quadrant / 2 ? 0.2 : -2.2;
		const Vector3 corners[4] = { Vector3(x, y, 0), Vector3(x, y + 2, 0), Vector3(x + 2, y + 2, 0), Vector3(x + 2, y, 0) };
		const Color corner_colors[4] = { Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255), Color(255, 255, 255) };
		const Color green[4] = { Color(0, 255, 0), Color(0, 255, 0), Color(0, 255, 0), Color(0, 255, 0) };
		const Color blue[4] = { Color(0, 0, 255, 128), Color(0, 0, 255, 128), Color(0, 0, 255, 128), Color(0, 0, 255, 128) };
		const Color *colors[4] = { corner_colors, green, nullptr, blue };
		gl->render_primitive(4, corners, nullptr, nullptr, colors[p_quadrant], nullptr);
	}

	IRef<Material_GL> plain_white() {
		IRef<Material_GL> m = unshaded(Color(255, 255, 255));
		m->flags[Material_GL::FLAG_DOUBLE_SIDED] = true;
		return m;
	}

	// Every other pixel of the frame, row by row.
	std::vector<Color> draw(bool p_run_per_quad) {
		IRef<Material_GL> materials[2] = { plain_white(), plain_white() };
		clear_frame();
		look_from_front();
		gl->render_scene_begin();
		for (int q = 0; q < 4; q++) {
			gl->render_primitive_set_material(materials[p_run_per_quad ? q % 2 : 0]);
			quadrant_quad(q);
		}
		gl->render_scene_end();
		gl->frame_end();
		std::vector<Color> pixels;
		for (int y = 0; y < SIZE; y += 2)
			for (int x = 0; x < SIZE; x += 2)
				pixels.push_back(gl->read_pixel(x, y));
		return pixels;
	}
};

TEST_F(GLPrimitiveRuns, OneRunDrawsTheSamePixelsAsARunPerQuad) {
	GLSeamRecorder seam(true);
	std::vector<Color> batched = draw(false);
	EXPECT_EQ(seam.count("Begin"), 2); // the three opaque quads, then the transparent one
	seam.calls.clear();
	std::vector<Color> separate = draw(true);
	EXPECT_EQ(seam.count("Begin"), 4);
	ASSERT_EQ(batched.size(), separate.size());
	int differing = 0;
	for (size_t i = 0; i < batched.size(); i++)
		differing += batched[i].to_32() != separate[i].to_32();
	EXPECT_EQ(differing, 0);
	const int near = SIZE / 2 - 13, far = SIZE / 2 + 13; // quadrant centres, y up
	expect_color(gl->read_pixel(far, near), Color(0, 255, 0));
	expect_color(gl->read_pixel(near, far), Color(255, 255, 255));
	expect_color(gl->read_pixel(far, far), Color(40, 40, 177), 2); // blue at alpha 128 over the clear colour
	expect_color(gl->read_pixel(SIZE / 2, 1), Color(80, 80, 100));
	Color mixed = gl->read_pixel(near, near);
	EXPECT_GT(mixed.r + mixed.g + mixed.b, 200); // lit by its corner colours
	EXPECT_FALSE(mixed.r == mixed.g && mixed.g == mixed.b);
	expect_no_reports();
}

TEST_F(GLFrame, IndicesPastTheShortRangeReachTheirVertex) {
	// Vertex 69999 is the top right corner, red; vertex 4463 (69999 cut
	// to 16 bits) sits there too but is blue.
	const int count = 70000;
	std::vector<double> vertices(count * 3, 0.0);
	std::vector<int> colors(count, int(Color(255, 0, 0).to_32()));
	const double corners[4][2] = { { -1, -1 }, { 1, -1 }, { -1, 1 }, { 1, 1 } };
	for (int i = 0; i < 3; i++) {
		vertices[i * 3] = corners[i][0];
		vertices[i * 3 + 1] = corners[i][1];
	}
	for (int i : { 69999, 4463 }) {
		vertices[i * 3] = 1;
		vertices[i * 3 + 1] = 1;
	}
	colors[4463] = int(Color(0, 0, 255).to_32());
	IRef<Surface_GL14> s = gl->create_surface();
	s->create(Surface::PRIMITIVE_TRIANGLES, Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_COLOR | Surface::FORMAT_ARRAY_INDEX, 0, count, 6);
	s->set_array(Surface::ARRAY_VERTEX, reals(vertices));
	s->set_array(Surface::ARRAY_COLOR, ints(colors));
	s->set_array(Surface::ARRAY_INDEX, ints({ 0, 1, 69999, 0, 69999, 2 }));
	IRef<Material_GL> white = unshaded(Color(255, 255, 255));
	white->flags[Material_GL::FLAG_DOUBLE_SIDED] = true;
	s->set_material(white);
	IRef<Mesh> mesh = gl->create_mesh();
	mesh->add_surface(s);
	clear_frame();
	gl->render_set_matrix(Renderer::MATRIX_PROJECTION, Matrix4()); // clip space is world space
	gl->render_set_matrix(Renderer::MATRIX_CAMERA, Matrix4());
	gl->render_mesh(mesh);
	gl->frame_end();
	expect_color(gl->read_pixel(SIZE - 8, SIZE - 4), Color(255, 0, 0));
	expect_no_reports();
}

TEST_F(GLFrame, ScreenCopyHoldsTheClearColourInRgbAndRgba) {
	for (Image::Format format : { Image::FORMAT_RGB, Image::FORMAT_RGBA }) {
		IRef<Texture> texture = gl->create_texture();
		ASSERT_EQ(texture->create(8, 8, format), OK);
		clear_frame();
		gl->render_to_texture(texture);
		gl->frame_end();
		Image copy;
		ASSERT_EQ(texture->copy_area(0, 0, 8, 8, copy, format == Image::FORMAT_RGBA), OK);
		expect_color(copy.get_pixel(3, 5), Color(80, 80, 100));
		if (format == Image::FORMAT_RGBA) {
			EXPECT_EQ(copy.get_pixel(3, 5).a, 255);
		}
	}
	expect_no_reports();
}

// A texture whose upload records into the renderer, as a script override
// reached from the replay could.
class RecordingFromReplay : public Texture_GL {
public:
	Error paste_area(int p_x, int p_y, const Image &p_image) override {
		Renderer::get_singleton()->render_clear(Renderer::CLEAR_COLOR, Color(255, 255, 255), 1.0);
		Renderer::get_singleton()->render_get_matrix(Renderer::MATRIX_WORLD);
		return Texture_GL::paste_area(p_x, p_y, p_image);
	}
};

TEST_F(GLFrame, RecordingDuringTheReplayIsRefused) {
	IRef<Texture_GL> texture(memnew(RecordingFromReplay));
	ASSERT_EQ(texture->create(4, 4, Image::FORMAT_RGB), OK);
	clear_frame();
	gl->render_to_texture(texture);
	gl->frame_end();
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' rasterizer_active ' failed.", "Condition ' rasterizer_active ' failed. returned: Matrix4()" }));
	take_reports();
	expect_color(gl->read_pixel(1, 1), Color(80, 80, 100)); // the white clear never ran
	// The list is unchanged: replaying it again draws the same frame.
	gl->frame_end();
	take_reports();
	expect_color(gl->read_pixel(1, 1), Color(80, 80, 100));
}

} // namespace
