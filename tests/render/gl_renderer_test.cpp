/*
 * Drives the OpenGL renderer and the textures, shaders and surfaces it creates against a live
 * context, then compares what their methods answer with what GL itself holds: queried parameters,
 * recorded calls, and texels or buffer bytes read back. The renderer is new for each test but the
 * window and its GL context are shared by the process. Error reports pile up until take_reports()
 * empties them, so a test that provokes a failure checks its reports and drops them before it goes
 * on to expect none.
 */
#include "gl_render_test_support.h"

#include "drivers/opengl/gl_seam_recorder.h"
#include "drivers/opengl/surface_gl14.h"
#include "drivers/opengl/texture_gl.h"
#include "fileio/png_test_support.h"

namespace {

using GLRenderer = GLRenderTest;

TEST_F(GLRenderer, AnswersAsTheOpenGLDriver) {
	EXPECT_EQ(str(gl->get_name()), "OpenGL");
	EXPECT_TRUE(gl->can_render());
	EXPECT_FALSE(gl->is_idle());
	EXPECT_EQ(Renderer_GL14::get_singleton(), gl);
	// The size is larger than the 64 by 64 test window on purpose: the renderer must hand back the
	// viewport as it was set, not cut to the window.
	gl->set_viewport(0, 0, 640, 480);
	// None of the expected values is -1, so an output argument left unwritten shows up in the
	// comparison.
	int x = -1, y = -1, w = -1, h = -1;
	gl->get_viewport(x, y, w, h);
	EXPECT_EQ(std::vector<int>({ x, y, w, h }), std::vector<int>({ 0, 0, 640, 480 }));
	// A GL context starts with both alignments at 4, so 1 can only come from a call that set it.
	GLint alignment[2] = { 0, 0 };
	glGetIntegerv(GL_PACK_ALIGNMENT, &alignment[0]);
	glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment[1]);
	EXPECT_EQ(alignment[0], 1);
	EXPECT_EQ(alignment[1], 1);
	expect_no_reports();
}

TEST_F(GLRenderer, RegistersTheStoredResourceTypesButNotShader) {
	for (const char *type : { "Texture", "Material", "Surface", "Mesh", "Light" }) {
		// The type name has to survive the round trip: an object made from a stored name must give
		// that same name when it is saved again.
		IAPIRef object = persist->instance_type(type);
		ASSERT_FALSE(object.is_null()) << type;
		EXPECT_EQ(str(object->persist_as()), type);
	}
	// A skeleton is made with its bone count, which travels in the table of creation parameters.
	Table<String, Variant> bones;
	bones.set("bone_count", 12);
	EXPECT_FALSE(persist->instance_type("Skeleton", bones).is_null());
	EXPECT_TRUE(persist->instance_type("Shader").is_null());
	IAPI::MethodInfo texture_params = persist->get_creation_param_hints("Texture");
	ASSERT_EQ(texture_params.parameters.size(), 2);
	EXPECT_EQ(texture_params.parameters[1].hint.default_value.get_int(), 22);
	// Drops whatever the refused Shader request reported; only its null result matters here.
	take_reports();
}

// A second OpenGL renderer does not start and is not handed out.
TEST_F(GLRenderer, SecondRendererIsRefused) {
	// Construction alone raises both reports, one for each singleton condition, and still leaves
	// an object that the test owns and must free.
	Renderer_GL14 *second = memnew(Renderer_GL14);
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' singleton && singleton!=this ' failed.", "Condition ' Renderer_GL14::singleton && Renderer_GL14::singleton!=this ' failed." }));
	take_reports();
	// Destroying the refused renderer must leave both singleton pointers on the first one, or
	// every later lookup in the process would miss the live renderer.
	memdelete(second);
	EXPECT_EQ(Renderer_GL14::get_singleton(), gl);
	EXPECT_EQ(Renderer::get_singleton(), gl);
}

TEST_F(GLRenderer, ErrorTextureReadsBackThroughGL) {
	IRef<Texture> texture = gl->get_error_texture();
	Image image;
	// One pixel is asked for, yet the image comes back with the full 256 pixel width, which is why
	// the points below can lie far outside that area.
	ASSERT_EQ(texture->copy_area(0, 0, 1, 1, image, false), OK);
	EXPECT_EQ(image.get_width(), 256);
	// Two of the points have different x and y, so they can catch swapped axes, which the two on
	// the diagonal cannot.
	struct Case {
		int x, y;
		Color color;
	} cases[] = { { 0, 0, Color(0, 255, 0) }, { 5, 7, Color(249, 5, 7) }, { 32, 5, Color(5, 237, 32) }, { 255, 255, Color(0, 255, 255) } };
	for (const Case &c : cases)
		EXPECT_TRUE(same_color(image.get_pixel(c.x, c.y), c.color)) << c.x << "," << c.y;
	expect_no_reports();
}

class GLTexture : public GLRenderTest {
protected:
	// Encodes the pattern for p_shape into the test's temporary directory and returns the path in
	// the form Texture::load() takes.
	String write_png(const std::string &p_name, const PngShape &p_shape) {
		write_bytes(tmp / p_name, encode_png(p_shape));
		return path(p_name);
	}
	// Copies the raw bytes into a standard vector, so that a comparison covers the row layout too
	// and gtest can print both sides.
	static std::vector<Uint8> bytes_of(const Image &p_image) {
		DVector<Uint8> data = p_image.get_data();
		std::vector<Uint8> out;
		for (int i = 0; i < data.size(); i++)
			out.push_back(data[i]);
		return out;
	}
};

// Rows of an odd byte width come back exactly (pack and unpack alignment 1).
TEST_F(GLTexture, OddWidthPNGReadsBackByteExact) {
	// Five RGB pixels make a row of 15 bytes. With an alignment of 4, GL would step 16 bytes per
	// row, and the second and third rows would be shifted.
	PngShape shape = { 5, 3, PNG_COLOR_TYPE_RGB, 8, false };
	IRef<Texture> texture = gl->create_texture();
	ASSERT_EQ(texture->load(write_png("five.png", shape), 0), OK);
	EXPECT_EQ(texture->get_width(), 5);
	EXPECT_EQ(texture->get_format(), int(Image::FORMAT_RGB));
	EXPECT_FALSE(texture->has_alpha());
	Image image;
	ASSERT_EQ(texture->copy_area(0, 0, 5, 3, image, false), OK);
	PngBytes expected = png_pattern(shape);
	EXPECT_EQ(bytes_of(image), std::vector<Uint8>(expected.begin(), expected.end()));
	EXPECT_EQ(str(texture->get_file()), str(path("five.png")));
	expect_no_reports();
}

// A loaded image is handed to GL with the storage, in one upload (mipmaps
// are built once, from the real texels); create() alone leaves the storage
// empty and paste_area writes into it. Both read back the same.
TEST_F(GLTexture, ImagesAreUploadedWithTheirStorage) {
	Image image(3, 2, Image::FORMAT_RGB);
	// Index 5 lands on pixel (2, 1) with colour (200, 250, 35). All six colours differ and stay
	// within 0 to 255, so a misplaced texel cannot pass unnoticed.
	for (int i = 0; i < 6; i++)
		image.put_pixel(i % 3, i / 3, Color(40 * i, 255 - i, 7 * i));
	struct Case {
		const char *name;
		bool paste_after_create;
		int storage_data; // TexImage2D's pixel pointer: 1 when not null
		int area_uploads;
	} cases[] = { { "load", false, 1, 0 }, { "create, paste", true, 0, 1 } };
	for (const Case &c : cases) {
		IRef<Texture> texture = gl->create_texture();
		// Made anew in each round, after the texture object, so that the counts belong to this
		// case alone.
		GLSeamRecorder seam(true);
		if (c.paste_after_create) {
			ASSERT_EQ(texture->create(3, 2, Image::FORMAT_RGB, Texture::FLAGS_DEFAULT), OK);
			ASSERT_EQ(texture->paste_area(0, 0, image), OK);
		} else
			ASSERT_EQ(texture->load(image, Texture::FLAGS_DEFAULT), OK);
		std::vector<GLSeamRecorder::Call> storage = seam.named("TexImage2D");
		ASSERT_EQ(storage.size(), 1u) << c.name;
		// The two threes are different things: the first is the internal format, given as a
		// component count for RGB, the second the width. The last number tells the cases apart, 1
		// for load() with pixels and 0 for create() without.
		EXPECT_EQ(storage[0].args, (std::vector<double>{ GL_TEXTURE_2D, 0, 3, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, double(c.storage_data) })) << c.name;
		EXPECT_EQ(seam.count("TexSubImage2D"), c.area_uploads) << c.name;
		Image back;
		// Recording does not replace the real calls: the texels must also have reached GL.
		ASSERT_EQ(texture->copy_area(0, 0, 3, 2, back, false), OK);
		EXPECT_EQ(bytes_of(back), bytes_of(image)) << c.name;
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	expect_no_reports();
}

TEST_F(GLTexture, FlagsChooseFiltersAndWraps) {
	struct Case {
		int flags;
		GLint min, mag, wrap, mipmaps;
	} cases[] = {
		{ Texture::FLAGS_DEFAULT, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, 1 },
		{ 0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, 0 }, // GL's own magnification default
	};
	for (const Case &c : cases) {
		IRef<Texture> texture = gl->create_texture();
		ASSERT_EQ(texture->create(16, 16, Image::FORMAT_RGBA, c.flags), OK);
		// glGetTexParameteriv answers for the bound texture, so the test binds this one itself
		// instead of relying on what create() left bound.
		glBindTexture(GL_TEXTURE_2D, static_cast<Texture_GL *>(texture.operator->())->get_gl_name());
		GLint min = 0, mag = 0, wrap_s = 0, wrap_t = 0, mipmaps = 0;
		glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
		glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
		glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
		glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
		glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &mipmaps);
		// Both wrap directions are held against the one wrap value of the case, as the flags set
		// them together.
		EXPECT_EQ(std::vector<GLint>({ min, mag, wrap_s, wrap_t, mipmaps }), std::vector<GLint>({ c.min, c.mag, c.wrap, c.wrap, c.mipmaps })) << "flags " << c.flags;
	}
	// Creating the same texture again replaces its format and flags: grayscale counts as having
	// alpha only while the intensity flag is given.
	IRef<Texture> intensity = gl->create_texture();
	intensity->create(64, 32, Image::FORMAT_GRAYSCALE, Texture::FLAG_USE_GRAYSCALE_AS_INTENSITY);
	EXPECT_TRUE(intensity->has_alpha());
	intensity->create(64, 32, Image::FORMAT_GRAYSCALE, 0);
	EXPECT_FALSE(intensity->has_alpha());
	Image image;
	// As with the error texture, the whole 64 pixel width comes back for a one pixel request, and
	// the grayscale storage is returned as RGB.
	ASSERT_EQ(intensity->copy_area(10, 10, 1, 1, image, false), OK);
	EXPECT_EQ(image.get_width(), 64);
	EXPECT_EQ(image.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	expect_no_reports();
}

TEST_F(GLTexture, IndexedImagesAreRefused) {
	IRef<Texture> texture = gl->create_texture();
	EXPECT_EQ(texture->create(8, 8, Image::FORMAT_INDEXED), ERR_INVALID_PARAMETER);
	expect_single_report("drivers/opengl/texture_gl.cpp", "Method/Function Failed, returning: ERR_INVALID_PARAMETER");
	// A refused format leaves the texture inactive, unlike an unreadable file, which leaves a
	// usable placeholder.
	EXPECT_FALSE(static_cast<Texture_GL *>(texture.operator->())->is_active());

	PngShape palette = { 4, 4, PNG_COLOR_TYPE_PALETTE, 8, false };
	EXPECT_EQ(texture->load(write_png("palette.png", palette)), ERR_INVALID_PARAMETER);
	// The reports run from the inside out: the format is refused first, then each caller that
	// passes the error on adds its own.
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Method/Function Failed, returning: ERR_INVALID_PARAMETER", "Condition ' err ' failed. returned: err", "Condition ' err != OK ' failed. returned: err" }));
	take_reports();
}

TEST_F(GLTexture, UnreadableFilesLeaveAnActivePlaceholder) {
	PngShape shape = { 16, 16, PNG_COLOR_TYPE_RGB, 8, false };
	PngBytes png = encode_png(shape);
	// Half of the file still starts with a valid PNG signature, so the loader accepts it as a PNG
	// and fails only while decoding.
	write_bytes(tmp / "cut.png", PngBytes(png.begin(), png.begin() + png.size() / 2));
	for (const char *name : { "cut.png", "missing.png" }) {
		IRef<Texture> texture = gl->create_texture();
		EXPECT_NE(texture->load(path(name)), OK) << name;
		ASSERT_FALSE(reports().empty());
		EXPECT_EQ(reports().back().file, "drivers/opengl/texture_gl.cpp"); // after the loader's own report, if any
		EXPECT_EQ(reports().back().message, "Condition ' err != OK ' failed. returned: err");
		take_reports();
		EXPECT_TRUE(static_cast<Texture_GL *>(texture.operator->())->is_active());
		// The source is 16 pixels wide, so a width of 8 shows the placeholder and not a partly
		// decoded picture. The requested path is kept as well, although nothing was read from it.
		EXPECT_EQ(texture->get_width(), 8);
		EXPECT_EQ(texture->get_format(), int(Image::FORMAT_RGB));
		EXPECT_EQ(str(texture->get_file()), str(path(name)));
	}
	IRef<Texture> corrupt = gl->create_texture();
	EXPECT_EQ(corrupt->load(path("cut.png")), ERR_FILE_CORRUPT);
	take_reports();
}

// The image keeps its own layout: RGB pasted into an RGBA texture reads
// back right, opaque.
TEST_F(GLTexture, PasteConvertsTheImagesLayoutAndStaysInside) {
	IRef<Texture> texture = gl->create_texture();
	ASSERT_EQ(texture->create(4, 4, Image::FORMAT_RGBA, 0), OK);
	// create() leaves the texels undefined, so a blank image is pasted first; otherwise the
	// untouched pixel (3, 2) below would have no known value.
	Image clear(4, 4, Image::FORMAT_RGBA);
	ASSERT_EQ(texture->paste_area(0, 0, clear), OK);
	Image rgb(2, 1, Image::FORMAT_RGB);
	rgb.put_pixel(0, 0, Color(10, 20, 30));
	rgb.put_pixel(1, 0, Color(40, 50, 60));
	// Two pixels pasted at (1, 2) cover (1, 2) and (2, 2), which leaves (3, 2) in the same row to
	// show any overrun.
	ASSERT_EQ(texture->paste_area(1, 2, rgb), OK);
	Image back;
	ASSERT_EQ(texture->copy_area(0, 0, 4, 4, back, true), OK);
	EXPECT_TRUE(same_color(back.get_pixel(1, 2), Color(10, 20, 30, 255)));
	EXPECT_TRUE(same_color(back.get_pixel(2, 2), Color(40, 50, 60, 255)));
	EXPECT_TRUE(same_color(back.get_pixel(3, 2), Color(0, 0, 0, 0)));
	expect_no_reports();

	// The image is 2 wide and the texture 4, so x may run from 0 to 2. At 3 it would end at column
	// 5, and at -1 it starts outside; neither is clipped, both are refused.
	for (int x : { -1, 3 }) {
		EXPECT_EQ(texture->paste_area(x, 0, rgb), ERR_INVALID_PARAMETER);
		ASSERT_EQ(reports().size(), 1u);
		take_reports();
	}
	// A texture object has no storage until create() or load(), and until then both directions of
	// copying answer ERR_UNCONFIGURED.
	IRef<Texture> unmade = gl->create_texture();
	EXPECT_EQ(unmade->paste_area(0, 0, rgb), ERR_UNCONFIGURED);
	expect_single_report("drivers/opengl/texture_gl.cpp", "Condition ' !active ' failed. returned: ERR_UNCONFIGURED");
	EXPECT_EQ(unmade->copy_area(0, 0, 1, 1, back, false), ERR_UNCONFIGURED);
	take_reports();
}

TEST_F(GLTexture, StorageModesAndTheirProperties) {
	PngShape shape = { 4, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, false };
	IRef<Texture> texture = gl->create_texture();
	EXPECT_EQ(texture->get("format").get_string(), "grayscale");
	// Before anything is loaded the texture lists no properties at all, though get("format")
	// already answers.
	List<IAPI::PropertyInfo> list;
	texture->get_property_list(&list);
	EXPECT_EQ(list.size(), 0);

	ASSERT_EQ(texture->load(write_png("pic.png", shape)), OK);
	texture->get_property_list(&list);
	EXPECT_EQ(list.size(), 6); // no "format" with file storage
	EXPECT_EQ(texture->get("data").size(), 1);
	texture->set_storage_mode(Texture::STORAGE_BUILT_IN);
	// Emptied so that the six entries from file storage cannot add to the count.
	list.clear();
	texture->get_property_list(&list);
	EXPECT_EQ(list.size(), 7);
	EXPECT_EQ(texture->get("format").get_string(), "rgba");
	// Switching to built-in storage takes in the encoded PNG file, not the decoded texels: the
	// size equals that of the encoded file.
	EXPECT_EQ(size_t(texture->get("data").size()), encode_png(shape).size());

	// Built in, the picture outlives its file; back to file storage needs it.
	remove((tmp / "pic.png").c_str());
	EXPECT_EQ(size_t(texture->get("data").size()), encode_png(shape).size());
	// The file is gone by now, so the switch fails and the mode stays built in, which keeps the
	// only copy of the picture.
	texture->set_storage_mode(Texture::STORAGE_FILE);
	EXPECT_EQ(texture->get_storage_mode(), int(Texture::STORAGE_BUILT_IN));
	take_reports();

	// import needs two parameters; with one it reports and returns nil before doing anything with
	// the path.
	List<Variant> one;
	one.push_back(path("pic.png"));
	EXPECT_TRUE(texture->call("import", one).is_nil());
	expect_single_report("drivers/opengl/texture_gl.cpp", "Condition ' p_params.size()<2 ' failed. returned: Variant()");
}

using GLShader = GLRenderTest;

// The smallest pair of stages that links: fixed-function transform in, plain red out.
const char *const VERTEX = "void main() { gl_Position = ftransform(); }";
const char *const FRAGMENT = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";

TEST_F(GLShader, BuildsOnceBothStagesAreThere) {
	IRef<Shader> shader = gl->create_shader();
	Shader_GL2 *s = static_cast<Shader_GL2 *>(shader.operator->());
	EXPECT_EQ(shader->set_code(VERTEX, Shader::STAGE_VERTEX), OK);
	// One stage alone is stored but builds nothing, so the program id stays 0 until the other
	// arrives.
	EXPECT_EQ(s->get_program_id(), 0u);
	EXPECT_EQ(shader->set_code(FRAGMENT, Shader::STAGE_FRAGMENT), OK);
	EXPECT_TRUE(s->is_linked());
	Uint32 first = s->get_program_id();
	EXPECT_NE(first, 0u);
	// Setting a stage again on a linked shader must end with a valid program. Its id is not
	// compared with the first, since GL may hand a freed name out again.
	EXPECT_EQ(shader->set_code(FRAGMENT, Shader::STAGE_FRAGMENT), OK);
	EXPECT_TRUE(glIsProgram(s->get_program_id()));
	// 2 is neither of the two stages set above; asking for it gives an empty string and no report.
	EXPECT_EQ(str(shader->get_code(2)), "");
	EXPECT_EQ(str(shader->get_code(Shader::STAGE_VERTEX)), VERTEX);
	expect_no_reports();
}

TEST_F(GLShader, BadFragmentReportsTheDriversLog) {
	IRef<Shader> shader = gl->create_shader();
	shader->set_code(VERTEX, Shader::STAGE_VERTEX);
	// The error comes back from the call that completes the pair, here the fragment stage.
	EXPECT_EQ(shader->set_code("void main() { this is not glsl }", Shader::STAGE_FRAGMENT), ERR_COMPILATION_FAILED);
	std::vector<std::string> messages = report_messages();
	ASSERT_EQ(messages.size(), 2u);
	// The log's wording belongs to the driver, so only the fixed heading and the presence of more
	// text are checked.
	EXPECT_EQ(messages[0].find("FragmentShader Compilation Failed:\n"), 0u);
	EXPECT_GT(messages[0].size(), strlen("FragmentShader Compilation Failed:\n")); // Mesa's log follows
	EXPECT_EQ(messages[1], "Method/Function Failed, returning: ERR_COMPILATION_FAILED");
	take_reports();
	EXPECT_FALSE(static_cast<Shader_GL2 *>(shader.operator->())->is_linked());
	EXPECT_EQ(static_cast<Shader_GL2 *>(shader.operator->())->get_program_id(), 0u);
	// A failed load must not touch the stored code: the stage still holds the earlier text, even
	// though that never compiled.
	EXPECT_NE(shader->load(path("missing.glsl"), Shader::STAGE_FRAGMENT), OK);
	take_reports();
	EXPECT_EQ(str(shader->get_code(Shader::STAGE_FRAGMENT)), "void main() { this is not glsl }");
}

using GLSurface = GLRenderTest;

// The staged bytes reach the buffer object when drawing opens it.
TEST_F(GLSurface, BufferObjectsHoldWhatWasSet) {
	IRef<Surface> surface = gl->create_surface();
	// 70000 vertices go past 65535, the highest 16-bit index, so the index buffer has to hold
	// 32-bit values; cut to 16 bits, 69999 would become 4463.
	surface->create(Surface::PRIMITIVE_TRIANGLES, Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_INDEX, 0, 70000, 6);
	Surface_GL14 *s = static_cast<Surface_GL14 *>(surface.operator->());
	ASSERT_TRUE(s->uses_buffer_objects());
	std::vector<double> positions(70000 * 3, 0.5);
	// Only the last vertex has an x of 7 among values of 0.5, so a read at a wrong offset or from
	// a short buffer is noticed.
	positions[69999 * 3] = 7;
	surface->set_array(Surface::ARRAY_VERTEX, reals(positions));
	surface->set_array(Surface::ARRAY_INDEX, ints({ 0, 1, 69999, 69999, 1, 2 }));
	// Read before any storage is opened, so this must be answered from the staged data.
	EXPECT_EQ(ints_of(surface->get_array(Surface::ARRAY_INDEX)), (std::vector<int>{ 0, 1, 69999, 69999, 1, 2 }));

	// With a buffer object the index pointer is an offset into the bound buffer, hence null for
	// its start. The buffer stays bound until the close call, and the GL query below depends on
	// that.
	EXPECT_EQ(s->open_index_storage(), nullptr);
	Uint32 indices[6] = {};
	glGetBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0, sizeof(indices), indices);
	s->close_index_storage();
	EXPECT_EQ(std::vector<Uint32>(indices, indices + 6), (std::vector<Uint32>{ 0, 1, 69999, 69999, 1, 2 }));
	s->open_vertex_storage();
	float last[3] = {};
	// A vertex is three floats of 4 bytes, so the last one starts at byte 69999 * 12 = 839988. The
	// doubles passed in have become floats by then.
	glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 69999 * 12, sizeof(last), last);
	s->close_vertex_storage();
	EXPECT_EQ(last[0], 7.0f);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	// A surface with weights does not use buffer objects, so code that draws one cannot count on a
	// bound buffer.
	IRef<Surface> weighted = gl->create_surface();
	weighted->create(Surface::PRIMITIVE_TRIANGLES, Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_WEIGHTS, 0, 3);
	EXPECT_FALSE(static_cast<Surface_GL14 *>(weighted.operator->())->uses_buffer_objects());
	expect_no_reports();
}

} // namespace
