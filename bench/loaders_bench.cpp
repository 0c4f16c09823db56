// Loading a 1024x1024 RGBA PNG through the engine's loader against libpng
// reading the same file directly, and the MD5 of a 64 MiB file against
// coreutils' md5sum. Both sides read the same warm file; times are wall
// clock, since md5sum runs as a child process.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "drivers/posix/file_access_posix.h"
#include "fileio/image_loader_png.h"
#include "fileio/md5sum.h"
#include "fileio/png_mem_compress.h"

namespace {

// main generates both input files in a fresh temporary directory and leaves their paths in two
// globals, through which the four benchmarks read them. The paths and files must therefore exist
// before bench_run and may be deleted only after it. Each engine benchmark has a peer working on
// the same file, and print_ratio pairs the two by their registered names. A failed load or digest
// is reported through SkipWithError.
const int IMAGE_SIDE = 1024;
const int MD5_FILE_SIZE = 64 << 20;

std::string png_path;
std::string md5_path;

// Smooth gradients with some noise, so the file compresses like a texture
// rather than like a flat colour.
Image texture() {
	// The fixed seed gives the same pixels on every run.
	std::mt19937 rng(7);
	DVector<Uint8> data;
	data.resize(IMAGE_SIDE * IMAGE_SIDE * 4);
	data.write_lock();
	Uint8 *w = data.write();
	for (int y = 0; y < IMAGE_SIDE; y++) {
		for (int x = 0; x < IMAGE_SIDE; x++) {
			Uint8 *p = w + (y * IMAGE_SIDE + x) * 4;
			Uint8 noise = Uint8(rng() & 15);
			// The sum wraps past 255: at x = 1023 with noise 15 it is 255 + 15 = 270, stored as
			// 14. Blue needs no wrap, since (1023 + 1023) / 8 is 255.
			p[0] = Uint8(x / 4 + noise);
			p[1] = Uint8(y / 4 + noise);
			p[2] = Uint8((x + y) / 8);
			p[3] = Uint8(255 - noise);
		}
	}
	data.unlock();
	return Image(IMAGE_SIDE, IMAGE_SIDE, Image::FORMAT_RGBA, data);
}

bool write_file(const std::string &p_path, const Uint8 *p_data, size_t p_size) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f)
		return false;
	bool ok = fwrite(p_data, 1, p_size, f) == p_size;
	// fclose comes first so the file is closed even after a short write. It also flushes buffered
	// bytes, so a full disk may show only here.
	return fclose(f) == 0 && ok;
}

bool write_png_file() {
	DVector<Uint8> png = PNG_MemCompress::compress(texture());
	png.read_lock();
	// An empty compression result counts as failure, and nothing is written for it.
	bool ok = png.size() > 0 && write_file(png_path, png.read(), png.size());
	png.unlock();
	return ok;
}

bool write_md5_file() {
	std::vector<Uint8> bytes(MD5_FILE_SIZE);
	std::mt19937 rng(11);
	// Each draw fills four bytes, so MD5_FILE_SIZE must stay a multiple of 4 or the last round
	// writes past the end. The low byte goes first: 0x11223344 is stored as 44 33 22 11.
	for (size_t i = 0; i < bytes.size(); i += 4) {
		Uint32 v = rng();
		for (int b = 0; b < 4; b++)
			bytes[i + b] = Uint8(v >> (8 * b));
	}
	return write_file(md5_path, bytes.data(), bytes.size());
}

void BM_EnginePNG(benchmark::State &p_state) {
	ImageLoader_PNG loader;
	String path = String::from_utf8(png_path.c_str());
	for (auto _ : p_state) {
		// Created and deleted inside the loop, so its cost is timed as fopen and fclose are in the
		// peer.
		FileAccess *f = FileAccess::create();
		Image image;
		if (loader.load_image(path, &image, f) != OK)
			p_state.SkipWithError("engine load failed");
		memdelete(f);
		benchmark::DoNotOptimize(image);
	}
}

// libpng reading the file as directly as it can: stdio, one row buffer.
void BM_LibpngPNG(benchmark::State &p_state) {
	for (auto _ : p_state) {
		FILE *f = fopen(png_path.c_str(), "rb");
		png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
		png_infop info = png_create_info_struct(png);
		// Both vectors are declared ahead of setjmp, because a libpng error jumps back there
		// without running destructors of objects made in the else branch.
		std::vector<png_bytep> rows;
		std::vector<Uint8> pixels;
		if (setjmp(png_jmpbuf(png))) {
			p_state.SkipWithError("libpng load failed");
		} else {
			png_init_io(png, f);
			png_read_info(png, info);
			size_t row_bytes = png_get_rowbytes(png, info);
			png_uint_32 height = png_get_image_height(png, info);
			// Sized before the row pointers are taken, as a later resize could move the buffer.
			// For 8-bit RGBA a row is 1024 * 4 = 4096 bytes.
			pixels.resize(row_bytes * height);
			rows.resize(height);
			for (png_uint_32 y = 0; y < height; y++)
				rows[y] = pixels.data() + y * row_bytes;
			png_read_image(png, rows.data());
		}
		// Reached after success and after an error jump alike.
		png_destroy_read_struct(&png, &info, nullptr);
		fclose(f);
		benchmark::DoNotOptimize(pixels.data());
	}
}

void BM_EngineMD5(benchmark::State &p_state) {
	String path = String::from_utf8(md5_path.c_str());
	for (auto _ : p_state) {
		MD5Checksum::Digest digest = MD5Checksum::compute(path);
		if (digest.is_zero())
			p_state.SkipWithError("engine digest failed");
		benchmark::DoNotOptimize(digest);
	}
	p_state.SetBytesProcessed(p_state.iterations() * Sint64(MD5_FILE_SIZE));
}

void BM_Md5sum(benchmark::State &p_state) {
	std::string command = "md5sum '" + md5_path + "'";
	for (auto _ : p_state) {
		FILE *p = popen(command.c_str(), "r");
		char line[256] = {};
		// fgets blocks until md5sum prints its line, and pclose waits for the process to exit, so
		// start-up and exit are both timed.
		if (!p || !fgets(line, sizeof(line), p))
			p_state.SkipWithError("md5sum failed");
		if (p)
			pclose(p);
		benchmark::DoNotOptimize(line);
	}
	p_state.SetBytesProcessed(p_state.iterations() * Sint64(MD5_FILE_SIZE));
}

// An odd repetition count makes the median one of the measured times.
BENCHMARK(BM_EnginePNG)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibpngPNG)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_EngineMD5)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
	// Files are made by the platform class.
	bench_install_pools();
	FileAccessPosix::set_as_default();

	const char *base = getenv("TMPDIR");
	std::string dir_pattern = std::string(base && *base ? base : "/tmp") + "/loaders_bench_XXXXXX";
	// mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
	std::vector<char> dir(dir_pattern.begin(), dir_pattern.end());
	dir.push_back(0);
	if (!mkdtemp(dir.data())) {
		perror("mkdtemp");
		return 1;
	}
	png_path = std::string(dir.data()) + "/texture.png";
	md5_path = std::string(dir.data()) + "/data.bin";
	if (!write_png_file() || !write_md5_file()) {
		fprintf(stderr, "cannot write the benchmark files in %s\n", dir.data());
		return 1;
	}

	RatioReporter reporter(RatioReporter::MEDIAN);
	bench_run(argc, argv, reporter, true);

	// The files go first, since rmdir removes only an empty directory.
	unlink(png_path.c_str());
	unlink(md5_path.c_str());
	rmdir(dir.data());

	reporter.print_ratio("png engine/libpng (target 1.1)", "BM_EnginePNG", "BM_LibpngPNG");
	reporter.print_ratio("md5 engine/md5sum (target 1.5)", "BM_EngineMD5", "BM_Md5sum");
	return 0;
}
