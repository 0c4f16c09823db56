// The byte format against memcpy: a mixed Variant array of about 10 MB
// (scalars, strings, math values and typed arrays, as level and object data
// hold them) is written with SerializerArray and read back with
// DeserializerBuffer, into a new value and into one that already holds the
// mix; memcpy copies the same number of bytes. The ratios are bandwidths,
// serializer over memcpy (1.0 would be as fast as memcpy).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "fileio/deserializer_buffer.h"
#include "types/dvector_lock.h"
#include "fileio/serializer_array.h"
#include "types/variant.h"

namespace {

const int TARGET_BYTES = 10 * 1024 * 1024;

// One record of the mix: about 26 KB once written.
void append_record(std::vector<Variant> &r_values, int p_index) {
	r_values.push_back(Variant(p_index));
	r_values.push_back(Variant(p_index * 0.25));
	r_values.push_back(Variant(String("record ") + String::num(p_index)));
	r_values.push_back(Variant(Vector3(p_index, 1, 2)));
	r_values.push_back(Variant(Color(1, 2, 3, 4)));
	r_values.push_back(Variant(Matrix4()));
	Variant ints(Variant::INT_ARRAY, 1024);
	Variant reals(Variant::REAL_ARRAY, 512);
	Variant bytes(Variant::BYTE_ARRAY, 16384);
	Variant strings(Variant::STRING_ARRAY, 16);
	for (int i = 0; i < 16; i++)
		strings.array_set_string(i, "a property path");
	r_values.push_back(ints);
	r_values.push_back(reals);
	r_values.push_back(bytes);
	r_values.push_back(strings);
}

Variant make_mix() {
	std::vector<Variant> values;
	for (int i = 0; i < TARGET_BYTES / 26000; i++)
		append_record(values, i);
	Variant mix(Variant::VARIANT_ARRAY, int(values.size()));
	for (size_t i = 0; i < values.size(); i++)
		mix[i] = values[i];
	return mix;
}

Variant &mix() {
	static Variant value = make_mix();
	return value;
}

DVector<Uint8> &mix_bytes() {
	static DVector<Uint8> bytes = [] {
		SerializerArray writer;
		writer.add_variant(mix());
		return writer.get_data();
	}();
	return bytes;
}

// A new writer each time: the cost includes growing a fresh block, whose
// pages the system hands out on first touch.
void BM_Serialize(benchmark::State &p_state) {
	for (auto _ : p_state) {
		SerializerArray writer;
		writer.add_variant(mix());
		DVector<Uint8> data = writer.get_data();
		benchmark::DoNotOptimize(data);
	}
	p_state.SetBytesProcessed(p_state.iterations() * Sint64(mix_bytes().size()));
}

// One writer cleared between runs keeps its block: the cost of encoding.
void BM_SerializeReused(benchmark::State &p_state) {
	SerializerArray writer;
	for (auto _ : p_state) {
		writer.clear();
		writer.add_variant(mix());
		benchmark::DoNotOptimize(writer.get_size());
	}
	p_state.SetBytesProcessed(p_state.iterations() * Sint64(mix_bytes().size()));
}

void BM_Deserialize(benchmark::State &p_state) {
	DVectorReadLock<Uint8> bytes(mix_bytes());
	for (auto _ : p_state) {
		DeserializerBuffer reader(bytes.ptr(), mix_bytes().size());
		Variant value;
		value.deserialize(&reader);
		benchmark::DoNotOptimize(value);
	}
	p_state.SetBytesProcessed(p_state.iterations() * Sint64(mix_bytes().size()));
}

// One value read into again and again: arrays of the same type and their
// elements are read in place, as a value refreshed from a stream is.
void BM_DeserializeReused(benchmark::State &p_state) {
	DVectorReadLock<Uint8> bytes(mix_bytes());
	Variant value;
	for (auto _ : p_state) {
		DeserializerBuffer reader(bytes.ptr(), mix_bytes().size());
		value.deserialize(&reader);
		benchmark::DoNotOptimize(value);
	}
	p_state.SetBytesProcessed(p_state.iterations() * Sint64(mix_bytes().size()));
}

void BM_Memcpy(benchmark::State &p_state) {
	DVectorReadLock<Uint8> bytes(mix_bytes());
	std::vector<Uint8> copy(mix_bytes().size());
	for (auto _ : p_state) {
		memcpy(copy.data(), bytes.ptr(), copy.size());
		benchmark::DoNotOptimize(copy.data());
		benchmark::ClobberMemory();
	}
	p_state.SetBytesProcessed(p_state.iterations() * Sint64(copy.size()));
}

// The machine is shared: the best of several repetitions, by CPU time, is
// what the code costs when nothing else takes its core or caches.
BENCHMARK(BM_Serialize)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SerializeReused)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Deserialize)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DeserializeReused)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	printf("stream: %d bytes\n", mix_bytes().size());
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);

	// Bandwidth ratio: memcpy's time over the engine's.
	for (const char *name : { "Serialize", "SerializeReused", "Deserialize", "DeserializeReused" })
		reporter.print_ratio(std::string(name) + "/memcpy bandwidth", "BM_Memcpy", std::string("BM_") + name);
	return 0;
}
