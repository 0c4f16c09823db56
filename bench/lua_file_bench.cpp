// File reads and copies from Lua: a 64 MiB file read with one get_32 per
// call through the FileAccess binding, against a plain Lua C function
// wrapping a 4-byte fread; and DirAccess:copy of the file, against a plain
// fread/fwrite loop.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "drivers/posix/dir_access_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "lua/bindings/bindings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// 64 << 20 is 67,108,864 bytes, which still fits an int and is a multiple of both the 4-byte read
// and the 1 MiB block that make_source writes.
const int FILE_SIZE = 64 << 20;
// At this size the plain loop copies the file in 4096 full blocks.
const int COPY_BLOCK = 16384;

// Both paths are set by make_source, then read by the benchmarks and by the cleanup in main.
std::string source_path;
std::string target_path;

void make_source() {
	char pattern[] = "/tmp/lua_file_bench_XXXXXX";
	// mkstemp replaces the XXXXXX in place, so the pattern is a writable array and the path is
	// copied from it after the call.
	int fd = mkstemp(pattern);
	source_path = pattern;
	target_path = source_path + ".copy";
	std::string block(1 << 20, '\0');
	for (size_t i = 0; i < block.size(); i++)
		block[i] = char(i * 31);
	for (int i = 0; i < FILE_SIZE / int(block.size()); i++) {
		// The loop writes 64 blocks. A partial write aborts the program, because a shorter file
		// would make the counted reads run past its end.
		if (write(fd, block.data(), block.size()) != ssize_t(block.size()))
			abort();
	}
	close(fd);
}

// PlainFile(path): a userdata holding a FILE*; plain_get_32(file) reads 4
// bytes little-endian, as get_32 does.
int plain_open(lua_State *L) {
	// The new userdata lands above the path, which stays at index 1 for fopen. It is also on top
	// at the end, as the returned value.
	FILE **box = static_cast<FILE **>(lua_newuserdata(L, sizeof(FILE *)));
	*box = fopen(luaL_checkstring(L, 1), "rb");
	luaL_getmetatable(L, "PlainFile");
	lua_setmetatable(L, -2);
	return 1;
}

int plain_get_32(lua_State *L) {
	FILE *f = *static_cast<FILE **>(luaL_checkudata(L, 1, "PlainFile"));
	unsigned char b[4] = { 0, 0, 0, 0 };
	// The error reaches the lua_pcall in BM_Read32, which reports the benchmark as skipped.
	if (fread(b, 1, 4, f) != 4)
		return luaL_error(L, "short read");
	// The Uint32 cast keeps a top byte of 128 or more out of an int's sign bit and makes the whole
	// result unsigned. The file starts with bytes 0, 31, 62, 93, which give 7936 + 4063232 +
	// 1560281088 = 1564352256.
	lua_pushnumber(L, b[0] | (b[1] << 8) | (b[2] << 16) | (Uint32(b[3]) << 24));
	return 1;
}

int plain_close(lua_State *L) {
	FILE **box = static_cast<FILE **>(luaL_checkudata(L, 1, "PlainFile"));
	// Clearing the box after fclose lets a second close of the same userdata do nothing.
	if (*box)
		fclose(*box);
	*box = nullptr;
	return 0;
}

// plain_read keeps plain_get_32 in a local, so its loop pays for no global lookup per call.
const char *const LOOPS =
		"function bound_read(path, n) local f = FileAccess:create() f:open(path, FileAccess.READ) "
		"  local s = 0 for i = 1, n do s = s + f:get_32() end f:delete() return s end "
		"function plain_read(path, n) local f = PlainFile(path) local get_32 = plain_get_32 "
		"  local s = 0 for i = 1, n do s = s + get_32(f) end plain_close(f) return s end "
		"function bound_copy(from, to) local d = DirAccess:create() local r = d:copy(from, to) d:delete() return r end ";

lua_State *make_state() {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	bindings_open(L);
	// The metatable is empty and serves as a type tag for luaL_checkudata. It has no __gc, so the
	// stream is closed by plain_close and not by the collector.
	luaL_newmetatable(L, "PlainFile");
	lua_pop(L, 1);
	lua_register(L, "PlainFile", plain_open);
	lua_register(L, "plain_get_32", plain_get_32);
	lua_register(L, "plain_close", plain_close);
	if (luaL_dostring(L, LOOPS))
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
	return L;
}

void BM_Read32(benchmark::State &p_state, const char *p_loop) {
	lua_State *L = make_state();
	for (auto _ : p_state) {
		lua_getglobal(L, p_loop);
		lua_pushstring(L, source_path.c_str());
		lua_pushnumber(L, FILE_SIZE / 4);
		if (lua_pcall(L, 2, 1, 0))
			p_state.SkipWithError(lua_tostring(L, -1));
		// Success leaves the sum and failure leaves the message, so one pop fits both.
		lua_pop(L, 1);
	}
	p_state.SetBytesProcessed(p_state.iterations() * Sint64(FILE_SIZE));
	lua_close(L);
}

void BM_Copy_Bound(benchmark::State &p_state) {
	lua_State *L = make_state();
	for (auto _ : p_state) {
		lua_getglobal(L, "bound_copy");
		lua_pushstring(L, source_path.c_str());
		lua_pushstring(L, target_path.c_str());
		// On a Lua error the first test already decides, and the message is not read as a number.
		// Otherwise a nonzero result from copy counts as failure.
		if (lua_pcall(L, 2, 1, 0) || lua_tonumber(L, -1) != 0)
			p_state.SkipWithError("copy failed");
		lua_pop(L, 1);
	}
	p_state.SetBytesProcessed(p_state.iterations() * Sint64(FILE_SIZE));
	lua_close(L);
}

void BM_Copy_Plain(benchmark::State &p_state) {
	std::string block(COPY_BLOCK, '\0');
	for (auto _ : p_state) {
		FILE *in = fopen(source_path.c_str(), "rb");
		// Mode "wb" truncates the copy left by the previous iteration, so each one writes the full
		// file.
		FILE *out = fopen(target_path.c_str(), "wb");
		size_t got;
		while ((got = fread(&block[0], 1, block.size(), in)) > 0)
			fwrite(block.data(), 1, got, out);
		fclose(in);
		// Closing inside the timed loop counts the flush of what stdio still buffers.
		fclose(out);
	}
	p_state.SetBytesProcessed(p_state.iterations() * Sint64(FILE_SIZE));
}

BENCHMARK_CAPTURE(BM_Read32, bound, "bound_read")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read32, plain, "plain_read")->Iterations(3)->Unit(benchmark::kMillisecond);
// UseRealTime adds "/real_time" to the name, which main's strings repeat. Time spent waiting for
// the disk would not show in CPU time.
BENCHMARK(BM_Copy_Bound)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Copy_Plain)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	// The Lua loops call FileAccess:create() and DirAccess:create(), so the defaults are set
	// before any benchmark runs.
	FileAccessPosix::set_as_default();
	DirAccessPosix::set_as_default();
	make_source();
	RatioReporter reporter(RatioReporter::EACH_RUN, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter);
	reporter.print_ratio("64 MiB get_32 bound/plain (target 1.5 or less)", "BM_Read32/bound/iterations:3",
			"BM_Read32/plain/iterations:3");
	reporter.print_ratio("64 MiB copy bound/plain (target 1.25 or less)", "BM_Copy_Bound/iterations:5/real_time",
			"BM_Copy_Plain/iterations:5/real_time");
	unlink(source_path.c_str());
	unlink(target_path.c_str());
	return 0;
}
