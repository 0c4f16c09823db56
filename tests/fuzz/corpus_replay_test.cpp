// The seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/): every
// file is replayed through its target in every test run, so an input a fuzz
// run found, once added there, stays fixed. The seeds are written by the
// disabled test at the end, run by hand (see the README).

#include "fuzz/fuzz_seeds.h"
#include "fuzz/fuzz_target.h"

#include "fileio/iapi_db_file.h"
#include "fileio/object_db_test_support.h"
#include "fileio/serializer_array.h"
#include "fileio/serializer_test_support.h"
#include "os/file_test_support.h"
#include "types/variant.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include "test_paths.h"

namespace {

const std::string CORPUS_DIR = test_data_path() + "/../fuzz/corpus";

Bytes text_bytes(const std::string &p_text) {
	return Bytes(p_text.begin(), p_text.end());
}

} // namespace

FuzzSeeds config_seeds() {
	return {
		text_bytes("[graphics]\nwidth=640\nheight=480 ; a comment\n\n[audio]\nvolume=0.5\n"),
		text_bytes("; only a comment\r\nkey=value\r\n[empty]\r\n"),
		text_bytes("[a]\nx=\n=y\n[b\nno equals sign\n\xff\xfe=\xc3\xa9"),
	};
}

// Object files as the store writes them, descrambled, after the read-mode
// byte.
FuzzSeeds object_file_seeds() {
	TempDir dir;
	String folder = String::from_utf8(dir.get().c_str());
	IAPI_DB_File store(folder);
	FuzzSeeds seeds;
	const Variant values[] = { Variant(7), Variant(String::from_utf8("caf\xc3\xa9")), every_type_array() };
	for (const Variant &value : values) {
		IAPIRef obj = make_object({ { "value", value }, { "name", String("seed") } });
		if (store.save(obj, "/seeds/object") != OK)
			continue;
		Bytes file = read_bytes(dir / str(String::num(obj->get_ID())));
		for (size_t i = 0; i < file.size(); i++)
			file[i] = FileAccess::unencrypt(file[i], int(i));
		file.insert(file.begin(), Uint8(seeds.size() % 2)); // both read modes
		seeds.push_back(file);
	}
	return seeds;
}

FuzzSeeds http_reply_seeds() {
	return {
		text_bytes("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello"),
		text_bytes("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-3/10\r\nContent-Length: 4\r\n\r\nabcd"),
		text_bytes("HTTP/1.1 200 OK\r\nContent-Range: bytes 0-3/*\r\n\r\nno length"),
		text_bytes("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"),
	};
}

FuzzSeeds ipc_message_seeds() {
	FuzzSeeds seeds;
	const Variant values[] = { Variant(), Variant(42), Variant(String("open level")), every_type_array() };
	for (const Variant &value : values) {
		SerializerArray writer;
		writer.add_string("message");
		writer.add_variant(value);
		DVector<Uint8> data = writer.get_data();
		Bytes bytes;
		for (int i = 0; i < data.size(); i++)
			bytes.push_back(data[i]);
		seeds.push_back(bytes);
	}
	return seeds;
}

FuzzSeeds lua_to_variant_seeds() {
	// Steps: low 3 bits the operation, the rest its operand (see the target).
	auto step = [](int p_op, int p_operand) { return Uint8(p_op | p_operand << 3); };
	const Uint8 slot1 = step(5, 0), set = step(4, 0), table = step(3, 0);
	return {
		// t[1] = 5, t[2] = "ab", t[3] = true
		{ slot1, step(1, 9), step(1, 13), set, slot1, step(1, 10), step(2, 2), 'a', 'b', set, slot1, step(1, 11), step(6, 1), set },
		// t.k = { [1] = 0.5 }: a map holding an array
		{ slot1, step(2, 1), 'k', table, step(1, 9), step(1, 28), set, set },
		// t[1] = NaN, t[2] = {}, t[-1] = 1e10
		{ slot1, step(1, 9), step(1, 31), set, slot1, step(1, 10), table, set, slot1, step(1, 7), step(1, 29), set },
	};
}

namespace {

struct FuzzTargetEntry {
	const char *name;
	int (*target)(const uint8_t *, size_t);
	FuzzSeeds (*seeds)();
};

const FuzzTargetEntry TARGETS[] = {
	{ "serialized", fuzz_serialized, serialized_seeds },
	{ "png", fuzz_png, png_seeds },
	{ "wav", fuzz_wav, wav_seeds },
	{ "config", fuzz_config, config_seeds },
	{ "object_file", fuzz_object_file, object_file_seeds },
	{ "http_reply", fuzz_http_reply, http_reply_seeds },
	{ "ipc_message", fuzz_ipc_message, ipc_message_seeds },
	{ "lua_to_variant", fuzz_lua_to_variant, lua_to_variant_seeds },
};

std::vector<std::string> corpus_files(const std::string &p_target) {
	std::vector<std::string> files;
	std::string dir = CORPUS_DIR + "/" + p_target;
	DIR *d = opendir(dir.c_str());
	if (!d)
		return files;
	while (struct dirent *e = readdir(d)) {
		if (e->d_name[0] != '.')
			files.push_back(dir + "/" + e->d_name);
	}
	closedir(d);
	std::sort(files.begin(), files.end());
	return files;
}

// Objects exist only with the persistence manager; the platform files are
// registered.
class FuzzCorpus : public ObjectDBTest {};

TEST_F(FuzzCorpus, EveryCorpusFileRunsThroughItsTarget) {
	for (const FuzzTargetEntry &t : TARGETS) {
		std::vector<std::string> files = corpus_files(t.name);
		EXPECT_FALSE(files.empty()) << "no seed corpus for " << t.name;
		for (const std::string &file : files) {
			SCOPED_TRACE(file);
			Bytes bytes = read_bytes(file);
			t.target(bytes.data(), bytes.size());
			take_reports(); // reports are expected; only faults and failed checks count
		}
	}
}

// The seeds themselves go through their targets without a failed check.
TEST_F(FuzzCorpus, SeedsPassTheirTargets) {
	for (const FuzzTargetEntry &t : TARGETS) {
		SCOPED_TRACE(t.name);
		FuzzSeeds seeds = t.seeds();
		EXPECT_FALSE(seeds.empty());
		for (const std::vector<uint8_t> &seed : seeds)
			t.target(seed.data(), seed.size());
		take_reports();
	}
}

// Writes each target's seeds into its corpus folder as seed-<n>, beside
// whatever inputs were added there. Run by hand:
//   engine_tests --gtest_also_run_disabled_tests --gtest_filter=FuzzCorpus.DISABLED_WriteSeedCorpora
TEST_F(FuzzCorpus, DISABLED_WriteSeedCorpora) {
	for (const FuzzTargetEntry &t : TARGETS) {
		std::string dir = CORPUS_DIR + "/" + t.name;
		mkdir(CORPUS_DIR.c_str(), 0755);
		mkdir(dir.c_str(), 0755);
		FuzzSeeds seeds = t.seeds();
		for (size_t i = 0; i < seeds.size(); i++)
			write_bytes(dir + "/seed-" + std::to_string(i), seeds[i]);
	}
	take_reports();
}

} // namespace
