#include "fileio/png_test_support.h"
#include "fileio/wav_test_support.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/fuzz_target.h"
#include "os/file_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

// Drivers that run the PNG and WAV fuzz targets (tests/fuzz/) on mutated
// valid files for a fixed time with a fixed seed, so CI exercises them on
// every run.

namespace {

const std::chrono::milliseconds FUZZ_BUDGET(2500);
const unsigned FUZZ_SEED = 20240611;

// Typical mutations: bit flips, special values, cuts, repeated slices, and
// (for PNG) changes inside a chunk whose CRC is then made valid again, so
// the mutation reaches the decoder behind the checksum.
class Mutator {
	std::mt19937 rng;

	size_t pick(size_t p_limit) { return p_limit ? size_t(rng() % p_limit) : 0; }

public:
	explicit Mutator(unsigned p_seed) :
			rng(p_seed) {}

	std::vector<uint8_t> mutate(std::vector<uint8_t> p_bytes, bool p_fix_png_crc) {
		static const uint8_t SPECIAL[] = { 0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10, 0x20, 0x40 };
		int rounds = 1 + int(pick(4));
		for (int r = 0; r < rounds && !p_bytes.empty(); r++) {
			switch (pick(5)) {
				case 0:
					p_bytes[pick(p_bytes.size())] ^= uint8_t(1u << pick(8));
					break;
				case 1:
					p_bytes[pick(p_bytes.size())] = SPECIAL[pick(sizeof(SPECIAL))];
					break;
				case 2:
					p_bytes.resize(pick(p_bytes.size()));
					break;
				case 3: {
					size_t from = pick(p_bytes.size());
					size_t len = std::min(pick(64) + 1, p_bytes.size() - from);
					std::vector<uint8_t> slice(p_bytes.begin() + from, p_bytes.begin() + from + len);
					p_bytes.insert(p_bytes.begin() + pick(p_bytes.size()), slice.begin(), slice.end());
				} break;
				default: {
					size_t at = pick(p_bytes.size());
					p_bytes[at] = uint8_t(rng());
					if (p_fix_png_crc) {
						for (size_t chunk : png_chunks(p_bytes)) {
							if (at >= chunk + 8 && at < chunk + 8 + png_read_be32(p_bytes, chunk))
								png_fix_crc(p_bytes, chunk);
						}
					}
				}
			}
		}
		return p_bytes;
	}
};

// Runs p_target on mutations of the seeds until the budget is spent.
template <class Target>
int run_fuzz(const std::vector<std::vector<uint8_t> > &p_seeds, bool p_fix_png_crc, Target p_target) {
	Mutator mutator(FUZZ_SEED);
	auto end = std::chrono::steady_clock::now() + FUZZ_BUDGET;
	int runs = 0;
	for (const std::vector<uint8_t> &seed : p_seeds)
		p_target(seed.data(), seed.size());
	while (std::chrono::steady_clock::now() < end) {
		std::vector<uint8_t> input = mutator.mutate(p_seeds[runs % p_seeds.size()], p_fix_png_crc);
		p_target(input.data(), input.size());
		runs++;
	}
	return runs;
}

} // namespace

FuzzSeeds png_seeds() {
	FuzzSeeds seeds;
	for (int type : { PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_PALETTE })
		seeds.push_back(encode_png({ 9, 7, type, 8, type == PNG_COLOR_TYPE_RGB }));
	seeds.push_back(encode_png({ 5, 4, PNG_COLOR_TYPE_GRAY, 16, false }));
	return seeds;
}

FuzzSeeds wav_seeds() {
	FuzzSeeds seeds;
	for (int bits : { 8, 16, 24, 32 }) {
		WavBytes samples(48);
		for (size_t i = 0; i < samples.size(); i++)
			samples[i] = uint8_t(i * 29);
		seeds.push_back(wav_file({ wav_fmt(1 + bits / 16 % 2, bits), { "LIST", WavBytes(6, 'i') }, wav_data(samples) }));
	}
	return seeds;
}

namespace {

class FuzzPngLoader : public EngineTest {};

TEST_F(FuzzPngLoader, MutatedValidFilesNeverCrash) {
	int runs = run_fuzz(png_seeds(), true, [this](const uint8_t *p_data, size_t p_size) {
		fuzz_png(p_data, p_size);
		take_reports();
	});
	EXPECT_GT(runs, 0);
	RecordProperty("runs", runs);
}

class FuzzWavLoader : public FileTest {};

TEST_F(FuzzWavLoader, MutatedValidFilesNeverCrash) {
	int runs = run_fuzz(wav_seeds(), false, [this](const uint8_t *p_data, size_t p_size) {
		fuzz_wav(p_data, p_size);
		take_reports();
	});
	EXPECT_GT(runs, 0);
	RecordProperty("runs", runs);
}

} // namespace
