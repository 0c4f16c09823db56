// Fuzz target of the buffer reader, the one that reads IPC messages, network
// packets and downloads. The test below drives it in every test run, with a
// fixed time budget and a fixed seed, so the sanitizer build catches any
// fault it reaches (see fuzz_target.h for the libFuzzer build).

#include "fuzz/fuzz_target.h"

#include "fileio/deserializer_buffer.h"
#include "types/variant.h"

// The first byte chooses whether objects are allowed; the rest is the
// stream: a Variant, then a string and another Variant, so reads after a
// failure run too.
int fuzz_serialized(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1)
		return 0;
	DeserializerBuffer reader(p_data + 1, int(p_size - 1));
	reader.set_allow_objects(p_data[0] & 1);
	Variant first, second;
	first.deserialize(&reader);
	reader.get_string();
	reader.get_variant(second);
	// Touch what was built, so a value left half made shows.
	first.get_string();
	second.get_string();
	return 0;
}

FUZZ_MAIN(fuzz_serialized)

#ifndef FUZZ_TARGET_ONLY

#include <chrono>
#include <random>

#include "fileio/serializer_test_support.h"
#include "fuzz/fuzz_seeds.h"

// Valid streams: every type, text, nesting, and an object record.
FuzzSeeds serialized_seeds() {
	std::vector<Bytes> out;
	auto add = [&](const Variant &v) { out.push_back(cat({ { 1 }, write_array_form([&](Serializer *s) { s->add_variant(v); s->add_string("tail"); s->add_variant(Variant(5)); }) })); };
	add(every_type_array());
	add(Variant(String("text")));
	Variant nested(Variant::VARIANT_ARRAY, 1);
	nested[0] = every_type_array();
	add(nested);
	out.push_back(cat({ { 1, 0x64, 0x02 }, array_string("Shape"), array_string("size"), { 0x02 }, u32(3), array_string(""), array_string("Shape"), array_string("") }));
	return out;
}

namespace {

class FuzzDeserializerBuffer : public EngineTest {
protected:
	std::mt19937 rng{ 20240601 };

	int pick(int p_count) { return int(rng() % Uint32(p_count)); }

	// Values a length or count field is most likely to get wrong.
	Uint32 interesting_word() {
		static const Uint32 WORDS[] = { 0, 1, 2, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x40000001, 0x20000000, 0x10000 };
		return WORDS[pick(sizeof(WORDS) / sizeof(WORDS[0]))];
	}

	void mutate(Bytes &r_bytes) {
		int edits = 1 + pick(4);
		for (int e = 0; e < edits; e++) {
			int pos = r_bytes.empty() ? 0 : pick(int(r_bytes.size()));
			switch (pick(6)) {
				case 0: // flip a bit
					if (!r_bytes.empty())
						r_bytes[pos] ^= Uint8(1 << pick(8));
					break;
				case 1: // a random byte, often a type tag
					if (!r_bytes.empty())
						r_bytes[pos] = pick(2) ? Uint8(rng()) : Uint8(pick(2) ? 0x18 : 0x64);
					break;
				case 2: // a suspicious 32-bit word
					if (r_bytes.size() >= 4) {
						pos = pick(int(r_bytes.size()) - 3);
						Bytes word = u32(interesting_word());
						std::copy(word.begin(), word.end(), r_bytes.begin() + pos);
					}
					break;
				case 3: // cut the end
					r_bytes.resize(pos);
					break;
				case 4: // insert random bytes
					for (int i = pick(8); i >= 0; i--)
						r_bytes.insert(r_bytes.begin() + pos, Uint8(rng()));
					break;
				case 5: // repeat a slice, which nests arrays
					if (!r_bytes.empty()) {
						int len = 1 + pick(int(r_bytes.size()) - pos);
						Bytes slice(r_bytes.begin() + pos, r_bytes.begin() + pos + len);
						r_bytes.insert(r_bytes.begin() + pos, slice.begin(), slice.end());
					}
					break;
			}
		}
		if (r_bytes.size() > 1 << 16)
			r_bytes.resize(1 << 16);
	}
};

TEST_F(FuzzDeserializerBuffer, RandomAndMutatedStreamsForAFixedTime) {
	const auto budget = std::chrono::seconds(10);
	const auto start = std::chrono::steady_clock::now();
	const std::vector<Bytes> valid = serialized_seeds();
	std::vector<Bytes> corpus = valid;
	int runs = 0;
	while (std::chrono::steady_clock::now() - start < budget) {
		Bytes input;
		if (pick(16) == 0) {
			input.resize(pick(64));
			for (Uint8 &b : input)
				b = Uint8(rng());
		} else {
			// Mostly a valid stream, so most inputs go deep before they
			// break; sometimes a kept mutant, so mutations add up.
			input = pick(4) ? valid[pick(int(valid.size()))] : corpus[pick(int(corpus.size()))];
			mutate(input);
		}
		fuzz_serialized(input.data(), input.size());
		take_reports(); // reports are expected; only faults matter
		// Keep some mutants as seeds, so mutations build on each other.
		if (pick(32) == 0 && corpus.size() < 256)
			corpus.push_back(input);
		runs++;
	}
	RecordProperty("runs", runs);
	EXPECT_GT(runs, 0);
}

} // namespace

#endif
