#ifndef FUZZ_TARGET_H
#define FUZZ_TARGET_H

// The fuzz targets of the engine's readers of outside input. Each target is
// a function of the bytes it reads, in the shape libFuzzer expects, and is
// built two ways: into the test program, where the replay test runs every
// file of its seed corpus through it (tests/fuzz/corpus/<name>/) and the
// drivers run mutated seeds for a fixed time; and, with ENGINE_FUZZ=ON and
// clang, on its own as a libFuzzer program (FUZZ_TARGET_ONLY names the
// target's function). A target passes when nothing crashes, nothing trips
// the sanitizers and every FUZZ_CHECK holds.

#include <cstddef>
#include <cstdint>

#ifdef FUZZ_TARGET_ONLY
#include <cstdio>
#include <cstdlib>
#define FUZZ_CHECK(m_cond)                                                  \
	do {                                                                    \
		if (!(m_cond)) {                                                    \
			fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #m_cond); \
			abort();                                                        \
		}                                                                   \
	} while (0)
#else
#include <gtest/gtest.h>
#define FUZZ_CHECK(m_cond) EXPECT_TRUE(m_cond) << #m_cond
#endif

#include <string>

#include "types/dvector.h"

// Installs the memory pools and the platform files once, for a target run
// without the test program's set-up.
void fuzz_setup();
// The bytes as an engine array.
DVector<Uint8> fuzz_array(const uint8_t *p_data, size_t p_size);
// A path in a folder of this process, removed at exit; the file there is
// replaced by the bytes.
std::string fuzz_file(const std::string &p_name, const uint8_t *p_data, size_t p_size);

int fuzz_serialized(const uint8_t *p_data, size_t p_size);
int fuzz_png(const uint8_t *p_data, size_t p_size);
int fuzz_wav(const uint8_t *p_data, size_t p_size);
int fuzz_config(const uint8_t *p_data, size_t p_size);
int fuzz_object_file(const uint8_t *p_data, size_t p_size);
int fuzz_http_reply(const uint8_t *p_data, size_t p_size);
int fuzz_ipc_message(const uint8_t *p_data, size_t p_size);
int fuzz_lua_to_variant(const uint8_t *p_data, size_t p_size);

// A target file ends with FUZZ_MAIN(its function): the libFuzzer entry when
// built alone, nothing in the test program.
#ifdef FUZZ_TARGET_ONLY
#define FUZZ_MAIN(m_target)                                                        \
	extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) { \
		fuzz_setup();                                                              \
		return m_target(p_data, p_size);                                           \
	}
#else
#define FUZZ_MAIN(m_target)
#endif

#endif
