// Frames and culling of the renderer.
// - 1,000 placements of the test cube per frame recorded through the
//   OpenGL renderer and replayed at frame_end, against a direct GL loop
//   drawing the same cube from one vertex buffer (glLoadMatrixf and
//   glDrawArrays per cube). Target: the renderer's frame rate at least 0.8
//   of the direct loop's. Needs a GL window (run under Xvfb).
// - 10,000 boxes of which about 1 % are in view, culled against the view
//   frustum by the spatial indexer's octree, against a plain loop testing
//   every box against the six planes. Target: at most twice the plain
//   loop's time. The whole indexer render (culling, then a scene block with
//   lights and draw callbacks for what is seen) is timed too when a GL
//   window gives it a renderer.

#include "gl_mesh_frame.h"

#include <random>

#include "render/default_indexer.h"
#include "types/math/convex_group.h"

namespace {

using mesh_frame::HEIGHT;
using mesh_frame::WIDTH;

const int CUBES = 1000;
const int BOXES = 10000;
const float WORLD_HALF_SIZE = 100; // boxes fill a cube of twice this side about the camera
const float VIEW_DISTANCE = 50; // the far plane, chosen for about 1 % of the boxes in view

// The projection of every view here, out to p_far.
Matrix4 projection_to(float p_far) {
	Matrix4 projection;
	projection.set_projection(60, float(WIDTH) / HEIGHT, 0.1, p_far);
	return projection;
}

// ---- cube frames ----

// The window's renderer, the test cube's vertices for the direct loop and
// a grid of small cubes in front of the identity camera.
struct CubeFrame {
	Renderer *gl = nullptr; // null without a GL window
	IRef<Mesh> cube;
	std::vector<float> interleaved; // position, normal and UV of each vertex
	std::vector<Matrix4> worlds;
	Matrix4 projection = projection_to(100);

	void open() {
		gl = mesh_frame::open_renderer();
		if (!gl)
			return;
		cube = gl->get_test_cube();
		for (int i = 0; i < CUBES; i++) {
			Matrix4 world;
			world.load_translate((i % 40) / 20.0f - 1, (i / 40) / 12.5f - 1, -3);
			world.scale(0.025, 0.025, 0.025);
			worlds.push_back(world);
		}
		read_cube_vertices();
	}

private:
	void read_cube_vertices() {
		const IRef<Surface> &surface = cube->get_surface(0);
		DVector<double> positions = surface->get_array(Surface::ARRAY_VERTEX).get_real_array();
		DVector<double> normals = surface->get_array(Surface::ARRAY_NORMAL).get_real_array();
		DVector<double> uvs = surface->get_array(Surface::ARRAY_TEX_UV_0).get_real_array();
		for (int v = 0; v < surface->get_array_len(); v++) {
			for (int c = 0; c < 3; c++)
				interleaved.push_back(float(positions.get(v * 3 + c)));
			for (int c = 0; c < 3; c++)
				interleaved.push_back(float(normals.get(v * 3 + c)));
			for (int c = 0; c < 2; c++)
				interleaved.push_back(float(uvs.get(v * 2 + c)));
		}
	}
};

CubeFrame &cube_frame() {
	static CubeFrame frame;
	return frame;
}

void draw_renderer_frame(CubeFrame &p_frame) {
	Renderer *gl = p_frame.gl;
	gl->frame_begin();
	gl->render_clear(Renderer::CLEAR_COLOR_DEPTH, Color(0, 0, 0), 1.0);
	gl->render_set_matrix(Renderer::MATRIX_PROJECTION, p_frame.projection);
	gl->render_set_matrix(Renderer::MATRIX_CAMERA, Matrix4());
	gl->render_scene_begin();
	for (const Matrix4 &world : p_frame.worlds) {
		gl->render_set_matrix(Renderer::MATRIX_WORLD, world);
		gl->render_mesh(p_frame.cube);
	}
	gl->render_scene_end();
	gl->frame_end();
	glFinish();
}

void BM_CubeFrame_Renderer(benchmark::State &p_state) {
	CubeFrame &frame = cube_frame();
	if (!frame.gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	for (auto _ : p_state)
		draw_renderer_frame(frame);
	p_state.counters["cubes"] = CUBES;
}
BENCHMARK(BM_CubeFrame_Renderer)->Unit(benchmark::kMillisecond);

// The same cubes, textured and lit like the renderer's, from one buffer.
void BM_CubeFrame_DirectGL(benchmark::State &p_state) {
	CubeFrame &frame = cube_frame();
	if (!frame.gl) {
		p_state.SkipWithError("no GL window");
		return;
	}
	GLuint buffer = 0;
	glGenBuffers(1, &buffer);
	glBindBuffer(GL_ARRAY_BUFFER, buffer);
	glBufferData(GL_ARRAY_BUFFER, frame.interleaved.size() * sizeof(float), frame.interleaved.data(), GL_STATIC_DRAW);
	const GLsizei stride = 8 * sizeof(float);
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_NORMAL_ARRAY);
	glEnableClientState(GL_TEXTURE_COORD_ARRAY);
	glVertexPointer(3, GL_FLOAT, stride, nullptr);
	glNormalPointer(GL_FLOAT, stride, (const void *)(3 * sizeof(float)));
	glTexCoordPointer(2, GL_FLOAT, stride, (const void *)(6 * sizeof(float)));
	IRef<Texture_GL> texture = frame.gl->get_error_texture();
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, texture.is_null() ? 0 : texture->get_gl_name());
	glEnable(GL_LIGHTING);
	glEnable(GL_DEPTH_TEST);
	glDepthMask(GL_TRUE);
	glDisable(GL_BLEND);
	GLsizei count = GLsizei(frame.interleaved.size() / 8);
	for (auto _ : p_state) {
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(frame.projection.m);
		glMatrixMode(GL_MODELVIEW);
		for (const Matrix4 &world : frame.worlds) {
			glLoadMatrixf(world.m); // the camera is the identity
			glDrawArrays(GL_TRIANGLES, 0, count);
		}
		glFinish();
	}
	glDisable(GL_TEXTURE_2D);
	glDisableClientState(GL_TEXTURE_COORD_ARRAY);
	glDisableClientState(GL_NORMAL_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glDeleteBuffers(1, &buffer);
	p_state.counters["cubes"] = CUBES;
}
BENCHMARK(BM_CubeFrame_DirectGL)->Unit(benchmark::kMillisecond);

// ---- culling ----

// The same boxes filed in the indexer's octree type, in a DefaultIndexer,
// and kept as a plain array; the frustum of the identity camera.
struct Boxes {
	std::vector<Rect3> boxes;
	DefaultIndexer::ObjectTree octree;
	std::vector<DefaultIndexer::Element *> elements;
	std::vector<DefaultIndexer::Element *> results;
	DefaultIndexer indexer;
	std::vector<SpatialObject *> objects;
	ConvexGroup frustum;

	void fill() {
		std::mt19937 random(7);
		std::uniform_real_distribution<float> place(-WORLD_HALF_SIZE, WORLD_HALF_SIZE), size(0.5f, 2.0f);
		for (int i = 0; i < BOXES; i++) {
			Rect3 box(Vector3(place(random), place(random), place(random)), Vector3(size(random), size(random), size(random)));
			boxes.push_back(box);
			elements.push_back(octree.create_element(box));
			SpatialObject *object = indexer.create_spatial_object();
			object->set_AABB(box);
			objects.push_back(object);
		}
		results.resize(DefaultIndexer::MAX_RESULTS);
		frustum.create_from_projection(projection_to(VIEW_DISTANCE));
	}

	~Boxes() {
		for (DefaultIndexer::Element *element : elements)
			octree.erase(element);
		for (SpatialObject *object : objects)
			indexer.remove_spatial_object(object);
	}
};

Boxes &boxes() {
	static Boxes b;
	return b;
}

// Whether p_box is over none of the planes: the box's corner least far
// along each plane's normal decides.
bool in_view(const Rect3 &p_box, const Plane *p_planes, int p_count) {
	for (int i = 0; i < p_count; i++) {
		const Vector3 &n = p_planes[i].normal;
		Vector3 nearest(n.x > 0 ? p_box.pos.x : p_box.pos.x + p_box.size.x, n.y > 0 ? p_box.pos.y : p_box.pos.y + p_box.size.y, n.z > 0 ? p_box.pos.z : p_box.pos.z + p_box.size.z);
		if (n.dot(nearest) > p_planes[i].d)
			return false;
	}
	return true;
}

void BM_Cull_PlainLoop(benchmark::State &p_state) {
	Boxes &b = boxes();
	DVectorReadLock<Plane> planes(b.frustum);
	int seen = 0;
	for (auto _ : p_state) {
		seen = 0;
		for (const Rect3 &box : b.boxes)
			seen += in_view(box, planes.ptr(), b.frustum.size());
		benchmark::DoNotOptimize(seen);
	}
	p_state.counters["seen"] = seen;
}
BENCHMARK(BM_Cull_PlainLoop)->Unit(benchmark::kMicrosecond);

void BM_Cull_Octree(benchmark::State &p_state) {
	Boxes &b = boxes();
	int seen = 0;
	for (auto _ : p_state) {
		seen = b.octree.cull_convex(b.frustum, b.results.data(), DefaultIndexer::MAX_RESULTS);
		benchmark::DoNotOptimize(seen);
	}
	p_state.counters["seen"] = seen;
}
BENCHMARK(BM_Cull_Octree)->Unit(benchmark::kMicrosecond);

// Culling, then the scene block the renderer records for what is seen
// (each object's lights and its draw callback); nothing is replayed.
void BM_Cull_IndexerRender(benchmark::State &p_state) {
	Boxes &b = boxes();
	Renderer *gl = Renderer::get_singleton();
	if (!gl) {
		p_state.SkipWithError("no renderer without a GL window");
		return;
	}
	for (auto _ : p_state) {
		gl->frame_begin();
		gl->render_set_matrix(Renderer::MATRIX_PROJECTION, projection_to(VIEW_DISTANCE));
		gl->render_set_matrix(Renderer::MATRIX_CAMERA, Matrix4());
		b.indexer.render();
	}
	gl->frame_begin();
}
BENCHMARK(BM_Cull_IndexerRender)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	cube_frame().open();
	if (cube_frame().gl)
		draw_renderer_frame(cube_frame()); // the first frame uploads the cube
	boxes().fill();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("test-cube frame rate renderer/direct GL (target at least 0.8)", "BM_CubeFrame_DirectGL", "BM_CubeFrame_Renderer");
	reporter.print_ratio("culling 10000 boxes octree/plain loop (target at most 2.0)", "BM_Cull_Octree", "BM_Cull_PlainLoop");
	reporter.print_ratio("culling 10000 boxes indexer render/plain loop", "BM_Cull_IndexerRender", "BM_Cull_PlainLoop");
	return 0;
}
