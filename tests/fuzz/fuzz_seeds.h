#ifndef FUZZ_SEEDS_H
#define FUZZ_SEEDS_H

#include <cstdint>
#include <vector>

// Valid inputs of each fuzz target, made by the engine's own writers or by
// the test helpers; the seed corpus in tests/fuzz/corpus/ is written from
// them (see corpus_replay_test.cpp) and the in-test drivers mutate them.
typedef std::vector<std::vector<uint8_t> > FuzzSeeds;

FuzzSeeds serialized_seeds();
FuzzSeeds png_seeds();
FuzzSeeds wav_seeds();
FuzzSeeds config_seeds();
FuzzSeeds object_file_seeds();
FuzzSeeds http_reply_seeds();
FuzzSeeds ipc_message_seeds();
FuzzSeeds lua_to_variant_seeds();

#endif
