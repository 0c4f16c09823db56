#include "fileio/png_test_support.h"
#include "fileio/wav_test_support.h"
#include "os/file_test_support.h"

#include "fileio/audio_format_loader_wav.h"
#include "fileio/image_loader_png.h"
#include "fileio/png_mem_compress.h"
#include "os/memory.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

// Fuzz targets for the PNG and WAV loaders in the shape libFuzzer expects
// (bytes in, 0 out), and drivers that run them on mutated valid files for a
// fixed time with a fixed seed, so CI exercises them on every run. A target
// passes when nothing crashes, nothing trips the sanitizers and every result
// is consistent with itself.

int loaders_fuzz_png(const uint8_t *p_data, size_t p_size);
int loaders_fuzz_wav(const uint8_t *p_data, size_t p_size);

namespace {

const std::chrono::milliseconds FUZZ_BUDGET(2500);
const unsigned FUZZ_SEED = 20240611;

DVector<Uint8> fuzz_array(const uint8_t *p_data, size_t p_size) {
	DVector<Uint8> array;
	array.resize(int(p_size));
	array.write_lock();
	if (p_size)
		memcpy(array.write(), p_data, p_size);
	array.unlock();
	return array;
}

// A decoded image always holds at least its pixels.
bool image_is_whole(const Image &p_image) {
	if (p_image.empty())
		return p_image.get_width() == 0 && p_image.get_height() == 0;
	Sint64 pixels = Sint64(p_image.get_width()) * p_image.get_height();
	return p_image.get_width() > 0 && p_image.get_height() > 0 &&
			p_image.get_data().size() >= pixels * Image::get_format_pixel_size(p_image.get_format());
}

std::string fuzz_wav_path() {
	static TempDir dir; // removed at exit
	return dir / "fuzz.wav";
}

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

int loaders_fuzz_png(const uint8_t *p_data, size_t p_size) {
	DVector<Uint8> bytes = fuzz_array(p_data, p_size);
	Image from_memory = PNG_MemCompress::uncompress(bytes);
	EXPECT_TRUE(image_is_whole(from_memory));

	FileAccessMemory file;
	file.open(bytes, FileAccess::READ);
	ImageLoader_PNG loader;
	Image from_file;
	Error err = loader.load_image(String(), &from_file, &file);
	EXPECT_TRUE(image_is_whole(from_file));
	EXPECT_EQ(err == OK, !from_file.empty());
	// Both readers decode the same bytes alike.
	EXPECT_EQ(from_file.get_width(), from_memory.get_width());
	return 0;
}

int loaders_fuzz_wav(const uint8_t *p_data, size_t p_size) {
	// A fresh file each time: rewriting a truncated one makes some file
	// systems flush it to disk on close.
	unlink(fuzz_wav_path().c_str());
	write_bytes(fuzz_wav_path(), Bytes(p_data, p_data + p_size));
	RecordingSampleManager manager;
	AudioFormatLoaderWAV loader;
	FileAccess *f = FileAccess::create();
	AudioSampleID id = loader.load_sample(String::from_utf8(fuzz_wav_path().c_str()), f);
	memdelete(f);
	if (id != AUDIO_SAMPLE_INVALID_ID) {
		// A sample is only made from bytes the file holds.
		const RecordingSampleManager::Sample *s = manager.find(id);
		if (!s) {
			ADD_FAILURE() << "the loader answered an id the store never made";
			return 0;
		}
		EXPECT_FALSE(s->freed);
		EXPECT_LE(Sint64(s->data.size()), Sint64(p_size));
	}
	return 0;
}

namespace {

class FuzzPngLoader : public EngineTest {};

TEST_F(FuzzPngLoader, MutatedValidFilesNeverCrash) {
	std::vector<std::vector<uint8_t> > seeds;
	for (int type : { PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_PALETTE })
		seeds.push_back(encode_png({ 9, 7, type, 8, type == PNG_COLOR_TYPE_RGB }));
	seeds.push_back(encode_png({ 5, 4, PNG_COLOR_TYPE_GRAY, 16, false }));
	int runs = run_fuzz(seeds, true, [this](const uint8_t *p_data, size_t p_size) {
		loaders_fuzz_png(p_data, p_size);
		take_reports();
	});
	EXPECT_GT(runs, 0);
	RecordProperty("runs", runs);
}

class FuzzWavLoader : public FileTest {};

TEST_F(FuzzWavLoader, MutatedValidFilesNeverCrash) {
	std::vector<std::vector<uint8_t> > seeds;
	for (int bits : { 8, 16, 24, 32 }) {
		WavBytes samples(48);
		for (size_t i = 0; i < samples.size(); i++)
			samples[i] = uint8_t(i * 29);
		seeds.push_back(wav_file({ wav_fmt(1 + bits / 16 % 2, bits), { "LIST", WavBytes(6, 'i') }, wav_data(samples) }));
	}
	int runs = run_fuzz(seeds, false, [this](const uint8_t *p_data, size_t p_size) {
		loaders_fuzz_wav(p_data, p_size);
		take_reports();
	});
	EXPECT_GT(runs, 0);
	RecordProperty("runs", runs);
}

} // namespace
