// Making render resources through the OpenGL renderer against handing the
// same data to GL directly: a 60,000-vertex surface (positions, normals
// and one UV set, given as real arrays of doubles) against interleaving
// them into floats and one glBufferDataARB, and a 1024 x 1024 RGBA texture
// from an Image against one glTexImage2D. The surface stages its arrays
// and uploads them when first drawn, so its side opens the vertex storage
// once, as drawing does. Both sides finish with glFinish, so the driver's
// copy is inside the time. Prints the rate ratios
// engine/hand-written (targets: surface 0.5 or more, texture 0.9 or more).
// Needs an X display.

#include "bench_support.h"
#include "gl_mesh_frame.h"

#include "drivers/opengl/surface_gl14.h"

#include <GL/glew.h>

#include <vector>

#include "render/renderer.h"
#include "render/surface.h"
#include "render/texture.h"
#include "types/dvector_lock.h"
#include "types/image/image.h"

namespace {

const int VERTICES = 60000;
const int TEXTURE_SIDE = 1024;
const int SURFACE_FORMAT = Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_NORMAL | Surface::FORMAT_ARRAY_TEX_UV_0;

Renderer *renderer = nullptr;

// p_components reals per vertex, varied so no two vertices are equal.
Variant real_array(int p_components, double p_scale) {
	DVector<double> values;
	values.resize(VERTICES * p_components);
	for (int i = 0; i < values.size(); i++)
		values.set(i, p_scale * ((i * 7919) % 1000) / 1000.0);
	Variant array;
	array.set_real_array(values);
	return array;
}

struct SurfaceData {
	Variant vertices = real_array(3, 10);
	Variant normals = real_array(3, 1);
	Variant uvs = real_array(2, 1);
};

const SurfaceData &surface_data() {
	static SurfaceData data;
	return data;
}

void surface_engine(benchmark::State &p_state) {
	const SurfaceData &data = surface_data();
	for (auto _ : p_state) {
		IRef<Surface> surface = renderer->create_surface();
		surface->create(Surface::PRIMITIVE_TRIANGLES, SURFACE_FORMAT, 0, VERTICES);
		surface->set_array(Surface::ARRAY_VERTEX, data.vertices);
		surface->set_array(Surface::ARRAY_NORMAL, data.normals);
		surface->set_array(Surface::ARRAY_TEX_UV_0, data.uvs);
		Surface_GL14 *gl_surface = static_cast<Surface_GL14 *>(surface.operator->());
		gl_surface->open_vertex_storage();
		gl_surface->close_vertex_storage();
		glFinish();
	}
}

// Copies p_components doubles per vertex into the interleaved floats at
// p_offset of each p_stride-float record.
void interleave(const Variant &p_array, int p_components, int p_offset, int p_stride, std::vector<float> &r_out) {
	DVector<double> values = p_array.get_real_array();
	DVectorReadLock<double> read(values);
	const double *in = read.ptr();
	for (int v = 0; v < VERTICES; v++)
		for (int c = 0; c < p_components; c++)
			r_out[size_t(v) * p_stride + p_offset + c] = float(in[v * p_components + c]);
}

void surface_hand_written(benchmark::State &p_state) {
	const SurfaceData &data = surface_data();
	const int stride = 8;
	std::vector<float> interleaved;
	for (auto _ : p_state) {
		interleaved.assign(size_t(VERTICES) * stride, 0.0f);
		interleave(data.vertices, 3, 0, stride, interleaved);
		interleave(data.normals, 3, 3, stride, interleaved);
		interleave(data.uvs, 2, 6, stride, interleaved);
		GLuint buffer = 0;
		glGenBuffersARB(1, &buffer);
		glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
		glBufferDataARB(GL_ARRAY_BUFFER_ARB, interleaved.size() * sizeof(float), interleaved.data(), GL_STATIC_DRAW_ARB);
		glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
		glDeleteBuffersARB(1, &buffer);
		glFinish();
	}
}

const Image &texture_image() {
	static Image image = [] {
		DVector<Uint8> bytes;
		bytes.resize(TEXTURE_SIDE * TEXTURE_SIDE * 4);
		for (int i = 0; i < bytes.size(); i++)
			bytes.set(i, Uint8(i * 31));
		return Image(TEXTURE_SIDE, TEXTURE_SIDE, Image::FORMAT_RGBA, bytes);
	}();
	return image;
}

// No mipmaps or filtering: one level, as the peer uploads.
void texture_engine(benchmark::State &p_state) {
	const Image &image = texture_image();
	for (auto _ : p_state) {
		IRef<Texture> texture = renderer->create_texture();
		texture->load(image, 0);
		glFinish();
	}
}

void texture_hand_written(benchmark::State &p_state) {
	DVector<Uint8> bytes = texture_image().get_data();
	std::vector<Uint8> pixels(bytes.size());
	for (int i = 0; i < bytes.size(); i++)
		pixels[i] = bytes.get(i);
	for (auto _ : p_state) {
		GLuint texture = 0;
		glGenTextures(1, &texture);
		glBindTexture(GL_TEXTURE_2D, texture);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TEXTURE_SIDE, TEXTURE_SIDE, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		glBindTexture(GL_TEXTURE_2D, 0);
		glDeleteTextures(1, &texture);
		glFinish();
	}
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	renderer = mesh_frame::open_renderer();
	if (!renderer) {
		fprintf(stderr, "render_resources_bench: no GL window (needs an X display)\n");
		return 1;
	}
	benchmark::RegisterBenchmark("surface/engine", surface_engine)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("surface/hand_written", surface_hand_written)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("texture/engine", texture_engine)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("texture/hand_written", texture_hand_written)->Unit(benchmark::kMillisecond);
	RatioReporter reporter;
	bench_run(argc, argv, reporter);
	reporter.print_ratio("60,000-vertex surface engine/hand-written rate (target 0.5 or more)", "surface/hand_written", "surface/engine");
	reporter.print_ratio("1024x1024 RGBA texture engine/hand-written rate (target 0.9 or more)", "texture/hand_written", "texture/engine");
	memdelete(renderer);
	return 0;
}
