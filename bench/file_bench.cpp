// Reading a 16 MiB file through FileAccess (whole-buffer and byte by byte,
// plain and scrambled) against the C library's fread of the same file.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "drivers/posix/file_access_posix.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times reading one temporary file in full through FileAccess and through the C library, in a
// single call and byte by byte. Main has make_file write the file, runs the benchmarks, deletes
// the file and prints the ratios. Every iteration opens and closes the file itself, so that cost
// is in all the timings. The path and the read buffer are shared globals.
const int FILE_SIZE = 16 * 1024 * 1024;

std::string file_path;
// Allocated and zeroed once at startup, so no benchmark pays for it.
std::vector<Uint8> buffer(FILE_SIZE);

bool make_file() {
	const char *base = getenv("TMPDIR");
	std::string pattern = std::string(base && *base ? base : "/tmp") + "/file_bench_XXXXXX";
	// mkstemp replaces the X characters in place, so it needs a writable, zero-terminated copy of
	// the pattern.
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back(0);
	int fd = mkstemp(name.data());
	if (fd < 0)
		return false;
	file_path = name.data();
	std::vector<Uint8> data(FILE_SIZE);
	// The shift keeps the 256-byte cycle of i * 31 from repeating unchanged: byte 0 is 0, but byte
	// 512 is 1.
	for (int i = 0; i < FILE_SIZE; i++)
		data[i] = Uint8(i * 31 + (i >> 9));
	// A short write counts as failure too.
	bool ok = write(fd, data.data(), data.size()) == ssize_t(data.size());
	close(fd);
	return ok;
}

void BM_Fread(benchmark::State &p_state) {
	for (auto _ : p_state) {
		FILE *f = fopen(file_path.c_str(), "rb");
		size_t got = fread(buffer.data(), 1, FILE_SIZE, f);
		fclose(f);
		benchmark::DoNotOptimize(got);
		// Makes the compiler assume the buffer is read, so the bytes must really be stored.
		benchmark::ClobberMemory();
	}
	// Widened before multiplying, since 128 iterations of 16 MiB already reach 2^31.
	p_state.SetBytesProcessed(Sint64(p_state.iterations()) * FILE_SIZE);
}

void BM_Getc(benchmark::State &p_state) {
	for (auto _ : p_state) {
		FILE *f = fopen(file_path.c_str(), "rb");
		Uint32 sum = 0;
		for (int i = 0; i < FILE_SIZE; i++)
			sum += Uint32(getc_unlocked(f));
		fclose(f);
		benchmark::DoNotOptimize(sum);
	}
	p_state.SetBytesProcessed(Sint64(p_state.iterations()) * FILE_SIZE);
}

// The mode is set before opening. The caller owns the result and ends it with memdelete. No
// benchmark checks the bytes, so one plain file serves both modes.
FileAccess *open_file(bool p_scrambled) {
	FileAccess *f = FileAccess::create();
	f->set_encrypt(p_scrambled);
	f->open(String(file_path.c_str()), FileAccess::READ);
	return f;
}

void BM_GetBuffer(benchmark::State &p_state) {
	bool scrambled = p_state.range(0);
	for (auto _ : p_state) {
		FileAccess *f = open_file(scrambled);
		f->get_buffer(buffer.data(), FILE_SIZE);
		memdelete(f);
		benchmark::ClobberMemory();
	}
	p_state.SetBytesProcessed(Sint64(p_state.iterations()) * FILE_SIZE);
}

void BM_Get8(benchmark::State &p_state) {
	bool scrambled = p_state.range(0);
	for (auto _ : p_state) {
		FileAccess *f = open_file(scrambled);
		// The sum can't wrap: 16,777,216 bytes of at most 255 make 4,278,190,080, just under 2^32.
		Uint32 sum = 0;
		for (int i = 0; i < FILE_SIZE; i++)
			sum += f->get_8();
		memdelete(f);
		benchmark::DoNotOptimize(sum);
	}
	p_state.SetBytesProcessed(Sint64(p_state.iterations()) * FILE_SIZE);
}

// Repeated and interleaved (see main), so that load from other processes
// falls on every side; the ratios use the medians.
BENCHMARK(BM_Fread)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Getc)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
// The arguments are the scrambled flag and become the "/0" and "/1" in the names main looks up.
BENCHMARK(BM_GetBuffer)->Arg(0)->Arg(1)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get8)->Arg(0)->Arg(1)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	// The platform file is registered before the first file is made.
	bench_install_pools();
	FileAccessPosix::set_as_default();

	if (!make_file()) {
		printf("could not write the %d-byte test file\n", FILE_SIZE);
		return 0;
	}

	RatioReporter reporter(RatioReporter::MEDIAN);
	bench_run(argc, argv, reporter, true);
	// Deleted only after the run, because each iteration opens the file by its path.
	unlink(file_path.c_str());

	reporter.print_ratio("get_buffer/fread", "BM_GetBuffer/0", "BM_Fread");
	reporter.print_ratio("get_buffer scrambled/fread", "BM_GetBuffer/1", "BM_Fread");
	reporter.print_ratio("get_8/fread", "BM_Get8/0", "BM_Fread");
	reporter.print_ratio("get_8 scrambled/fread", "BM_Get8/1", "BM_Fread");
	// getc is the closer peer for get_8, as both make one call per byte.
	reporter.print_ratio("get_8/getc", "BM_Get8/0", "BM_Getc");
	return 0;
}
