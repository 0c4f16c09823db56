// Importing COLLADA documents against the assimp library on the same files:
// grids of 10k and 100k triangles written as OBJ and exported to COLLADA by
// `assimp export`, imported onto the tests' recording renderer (meshes kept
// in memory, with a list spatial index) and by aiImportFile with identical vertices joined.
// Prints the time ratio engine/assimp per size (target 1.0).

#include "bench_support.h"
#include "drivers/posix/dir_access_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "render/list_indexer.h"
#include "tools/collada.h"
#include "types/iapi/iapi_persist.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A square grid of about p_triangles triangles with UVs, as OBJ.
void write_grid_obj(const std::string &p_path, int p_triangles) {
	int side = 1;
	while (2 * side * side < p_triangles)
		side++;
	std::ofstream out(p_path);
	for (int y = 0; y <= side; y++)
		for (int x = 0; x <= side; x++)
			out << "v " << x << " " << y << " 0\nvt " << double(x) / side << " " << double(y) / side << "\n";
	out << "vn 0 0 1\n";
	for (int y = 0; y < side; y++) {
		for (int x = 0; x < side; x++) {
			int a = y * (side + 1) + x + 1;
			int b = a + 1;
			int c = a + side + 1;
			int d = c + 1;
			out << "f " << a << "/" << a << "/1 " << b << "/" << b << "/1 " << d << "/" << d << "/1\n";
			out << "f " << a << "/" << a << "/1 " << d << "/" << d << "/1 " << c << "/" << c << "/1\n";
		}
	}
}

// The COLLADA file of a grid, made once per size; empty when assimp's
// command line tool is missing.
std::string grid_document(int p_triangles) {
	std::string base = std::string("/tmp/collada_bench_grid_") + std::to_string(p_triangles);
	std::string dae = base + ".dae";
	if (FILE *f = fopen(dae.c_str(), "rb")) {
		fclose(f);
		return dae;
	}
	write_grid_obj(base + ".obj", p_triangles);
	std::string command = "assimp export " + base + ".obj " + dae + " > /dev/null 2>&1";
	return system(command.c_str()) == 0 ? dae : std::string();
}

void engine_import(benchmark::State &p_state) {
	std::string path = grid_document(int(p_state.range(0)));
	if (path.empty()) {
		p_state.SkipWithError("assimp export is not installed");
		return;
	}
	IndexedRecordingRenderer *renderer = memnew(IndexedRecordingRenderer); // mesh nodes need its spatial index
	String file = String::from_utf8(path.c_str());
	for (auto _ : p_state) {
		IRef<SceneNode> scene = Collada::import_scene(file);
		benchmark::DoNotOptimize(scene.ptr());
	}
	memdelete(renderer);
}

void assimp_import(benchmark::State &p_state) {
	std::string path = grid_document(int(p_state.range(0)));
	if (path.empty()) {
		p_state.SkipWithError("assimp export is not installed");
		return;
	}
	for (auto _ : p_state) {
		const aiScene *scene = aiImportFile(path.c_str(), aiProcess_JoinIdenticalVertices | aiProcess_Triangulate);
		benchmark::DoNotOptimize(scene);
		aiReleaseImport(scene);
	}
}

BENCHMARK(engine_import)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(assimp_import)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(IAPI_Persist); // the owner of the imported nodes' references, for the whole run
	FileAccessPosix::set_as_default();
	DirAccessPosix::set_as_default();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("COLLADA import/assimp (10k triangles, target 1.0)", "engine_import/10000", "assimp_import/10000");
	reporter.print_ratio("COLLADA import/assimp (100k triangles, target 1.0)", "engine_import/100000", "assimp_import/100000");
	return 0;
}
