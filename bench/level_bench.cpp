// Loading and editing a level against a direct loop. The engine side loads
// a 100 x 100 x 10 level with 30 % boxes from its level file (packs and
// scenes in a temporary SQLite object database) and builds every bundle;
// the edit side changes one cell and refreshes. The peer reads a raw cell
// grid with fread, emits the same face arrays with the same hiding rule and
// hands each bundle's arrays to one buffer upload (a copy into memory, as
// the tests' recording renderer keeps surfaces without a GL context).
// Prints the time ratios level/direct loop (target 0.5).

#include "bench_support.h"
#include "drivers/posix/file_access_posix.h"
#include "fileio/iapi_db_sql.h"
#include "fileio/sql_client_sqlite.h"
#include "game3/map.h"
#include "render/recording_renderer.h"
#include "types/iapi/iapi_persist.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

using namespace Zennavold;

namespace {

const int FLOORS = 10, SIDE = 100, BUNDLE = 10;

// One pack of one box theme, named by the stored scene "scenes/box".
class BenchPack : public IAPI {
public:
	IOBJ_TYPE(BenchPack, IAPI)
	static IAPIRef create(const String &, const Table<String, Variant> &) { return IAPIRef(memnew(BenchPack)); }
	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override {
		return p_path == "floors/0/scene" ? Variant(IObjRef(IAPI_Persist::get_singleton()->load(String("scenes/box")))) : Variant();
	}
	void get_property_list(List<PropertyInfo> *p_list) const override {}
	Variant call(String p_method, const List<Variant> &p_params) override {
		if (p_method == "get_floor_index")
			return 0;
		if (p_method == "load_map_data") {
			MapData::get_singleton()->add_content_pack(WeakRef<IAPI>(this).get_ref());
			MapData::get_singleton()->add_floor(FloorThemeModel());
		}
		return Variant();
	}
};

bool is_box(int p_floor, int p_column, int p_row) {
	return (p_floor * 7919 + p_column * 104729 + p_row * 1299709) % 10 < 3;
}

struct Setup {
	std::string dir, level_path, grid_path;
	SQL_Client_SQLite *client = nullptr;
	IAPI_DB_SQL *store = nullptr;
	RecordingRenderer::Install *renderer = nullptr;
	MapData *data = nullptr;

	Setup() {
		char pattern[] = "/tmp/level_bench_XXXXXX";
		dir = mkdtemp(pattern);
		level_path = dir + "/level";
		grid_path = dir + "/grid";
		FileAccessPosix::set_as_default();
		memnew(IAPI_Persist);
		client = memnew(SQL_Client_SQLite(String::from_utf8((dir + "/objects.db").c_str())));
		store = memnew(IAPI_DB_SQL(client));
		IAPI_Persist::get_singleton()->set_db(store);
		IAPI_Persist::get_singleton()->register_type("SceneNode", SceneNode::create, false);
		IAPI_Persist::get_singleton()->register_type("BenchPack", BenchPack::create, false);
		renderer = new RecordingRenderer::Install;
		data = memnew(MapData);
		IAPI_Persist::get_singleton()->save("scenes/box", IRef<SceneNode>(memnew(SceneNode)));
		IRef<BenchPack> pack = memnew(BenchPack);
		IAPI_Persist::get_singleton()->save("packs/box", pack);
		pack->call("load_map_data", List<Variant>());
		write_level();
		write_grid();
	}
	void write_level() {
		IRef<Map> map = memnew(Map(2, 2, FLOORS, SIDE, SIDE));
		Cell box;
		box.floor_theme = 0;
		for (int f = 0; f < FLOORS; f++)
			for (int c = 0; c < SIDE; c++)
				for (int r = 0; r < SIDE; r++)
					if (is_box(f, c, r))
						map->set_cell(f, c, r, box);
		map->serialize_to_file(String::from_utf8(level_path.c_str()));
	}
	void write_grid() {
		std::vector<unsigned char> grid(FLOORS * SIDE * SIDE);
		for (int f = 0; f < FLOORS; f++)
			for (int c = 0; c < SIDE; c++)
				for (int r = 0; r < SIDE; r++)
					grid[(f * SIDE + c) * SIDE + r] = is_box(f, c, r);
		FILE *file = fopen(grid_path.c_str(), "wb");
		fwrite(grid.data(), 1, grid.size(), file);
		fclose(file);
	}
};

Setup *setup = nullptr;

void level_load(benchmark::State &p_state) {
	for (auto _ : p_state) {
		IRef<Map> map = memnew(Map(2, 2, 1, 1, 1));
		map->load_from_file(String::from_utf8(setup->level_path.c_str()));
		benchmark::DoNotOptimize(map->get_bundles().size());
	}
}

void level_edit(benchmark::State &p_state) {
	IRef<Map> map = memnew(Map(2, 2, 1, 1, 1));
	map->load_from_file(String::from_utf8(setup->level_path.c_str()));
	Cell box;
	box.floor_theme = 0;
	int step = 0;
	for (auto _ : p_state) {
		map->set_cell(5, 55, 55, step++ % 2 ? box : Cell());
		map->refresh_bundles();
	}
}

// The direct loop: a raw grid, the same faces, one upload per bundle.
struct DirectLevel {
	std::vector<unsigned char> grid;
	std::vector<std::vector<float> > uploads; // one buffer per bundle

	bool at(int p_floor, int p_column, int p_row) const {
		if (p_floor < 0 || p_floor >= FLOORS || p_column < 0 || p_column >= SIDE || p_row < 0 || p_row >= SIDE)
			return false;
		return grid[(p_floor * SIDE + p_column) * SIDE + p_row];
	}
	void read(const std::string &p_path) {
		grid.resize(FLOORS * SIDE * SIDE);
		FILE *file = fopen(p_path.c_str(), "rb");
		if (fread(grid.data(), 1, grid.size(), file) != grid.size())
			abort();
		fclose(file);
	}
	void emit_cell(int p_floor, int p_column, int p_row, std::vector<float> &r_out) const {
		static const int dirs[6][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } };
		for (int q = 0; q < 6; q++) {
			if (at(p_floor + dirs[q][1], p_column + dirs[q][0], p_row + dirs[q][2]))
				continue;
			for (int v = 0; v < 6; v++) { // position, uv, normal
				float vertex[8] = { float(p_column * 2 + 1 + dirs[q][0]), float(p_floor * 2 + v % 2), float(p_row * 2 + 1 + dirs[q][2]), 0.05f, 0.95f, float(dirs[q][0]), float(dirs[q][1]), float(dirs[q][2]) };
				r_out.insert(r_out.end(), vertex, vertex + 8);
			}
		}
	}
	void build_bundle(int p_band, int p_brow, int p_bcol, std::vector<float> &r_upload) const {
		std::vector<float> faces;
		for (int c = p_bcol * BUNDLE; c < (p_bcol + 1) * BUNDLE; c++)
			for (int f = p_band * BUNDLE; f < (p_band + 1) * BUNDLE; f++)
				for (int r = p_brow * BUNDLE; r < (p_brow + 1) * BUNDLE; r++)
					if (at(f, c, r))
						emit_cell(f, c, r, faces);
		r_upload.assign(faces.begin(), faces.end()); // the buffer upload
	}
	void build_all() {
		const int bands = FLOORS / BUNDLE + 1, side = SIDE / BUNDLE + 1;
		uploads.assign(bands * side * side, std::vector<float>());
		for (int b = 0; b < bands; b++)
			for (int r = 0; r < side; r++)
				for (int c = 0; c < side; c++)
					build_bundle(b, r, c, uploads[(b * side + r) * side + c]);
	}
};

void direct_load(benchmark::State &p_state) {
	for (auto _ : p_state) {
		DirectLevel level;
		level.read(setup->grid_path);
		level.build_all();
		benchmark::DoNotOptimize(level.uploads.size());
	}
}

void direct_edit(benchmark::State &p_state) {
	DirectLevel level;
	level.read(setup->grid_path);
	level.build_all();
	const int side = SIDE / BUNDLE + 1;
	int step = 0;
	for (auto _ : p_state) {
		level.grid[(5 * SIDE + 55) * SIDE + 55] = step++ % 2;
		// the cell's bundle and its four neighbours, as the level marks them
		const int around[5][2] = { { 55, 55 }, { 54, 55 }, { 56, 55 }, { 55, 54 }, { 55, 56 } };
		for (auto &cell : around)
			level.build_bundle(0, cell[0] / BUNDLE, cell[1] / BUNDLE, level.uploads[(cell[0] / BUNDLE) * side + cell[1] / BUNDLE]);
	}
}

const int REPETITIONS = 3;
BENCHMARK(level_load)->Repetitions(REPETITIONS)->Unit(benchmark::kMillisecond);
BENCHMARK(direct_load)->Repetitions(REPETITIONS)->Unit(benchmark::kMillisecond);
BENCHMARK(level_edit)->Repetitions(REPETITIONS);
BENCHMARK(direct_edit)->Repetitions(REPETITIONS);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	setup = new Setup;
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("level load/direct loop (100 x 100 x 10, 30 % boxes, target 0.5)", "level_load", "direct_load");
	reporter.print_ratio("level one-cell edit and refresh/direct loop (target 0.5)", "level_edit", "direct_edit");
	return 0;
}
