#ifndef GL_CALL_TALLY_H
#define GL_CALL_TALLY_H

// Counts the calls that pass through the engine's GL seam while one
// function runs, by name, so a benchmark can print what the engine sent for
// a frame next to what its hand-written peer sends.

#include <cstdio>
#include <functional>

#include "drivers/opengl/gl_calls.h"

class GLCallTally {
	enum Call {
#define GL_TALLY_INDEX(m_ret, m_name, m_params, m_args) CALL_##m_name,
		GL_CALL_LIST(GL_TALLY_INDEX)
#undef GL_TALLY_INDEX
		CALL_COUNT
	};

	static inline int counts[CALL_COUNT];
	static inline GLCalls counted_table; // the table the counting entries forward to

#define GL_TALLY_ENTRY(m_ret, m_name, m_params, m_args) \
	static m_ret m_name m_params {                       \
		counts[CALL_##m_name]++;                         \
		return counted_table.m_name m_args;              \
	}
	GL_CALL_LIST(GL_TALLY_ENTRY)
#undef GL_TALLY_ENTRY

	static const char *name(int p_call) {
		static const char *const names[CALL_COUNT] = {
#define GL_TALLY_NAME(m_ret, m_name, m_params, m_args) #m_name,
			GL_CALL_LIST(GL_TALLY_NAME)
#undef GL_TALLY_NAME
		};
		return names[p_call];
	}

public:
	// Runs p_work with every seam entry counting, then puts the table back
	// and prints "<p_label>: <total> GL calls (<name> <count>, ...)".
	static void print(const char *p_label, const std::function<void()> &p_work) {
		counted_table = gl;
		for (int &count : counts)
			count = 0;
#define GL_TALLY_SWAP(m_ret, m_name, m_params, m_args) gl.m_name = m_name;
		GL_CALL_LIST(GL_TALLY_SWAP)
#undef GL_TALLY_SWAP
		p_work();
		gl = counted_table;
		int total = 0;
		for (int count : counts)
			total += count;
		printf("%s: %d GL calls (", p_label, total);
		const char *separator = "";
		for (int i = 0; i < CALL_COUNT; i++)
			if (counts[i]) {
				printf("%s%s %d", separator, name(i), counts[i]);
				separator = ", ";
			}
		printf(")\n");
	}
};

#endif
