#ifndef GL_STATE_CACHE_H
#define GL_STATE_CACHE_H

#include <GL/glew.h>

// The GL state a replay changes between most draws, as last sent through
// the GL seam, so a request for the value already in place makes no call:
// Mesa flushes and revalidates its vertex and fragment state after such a
// call even when it sets the current value.
//
// Capabilities, the depth mask and the matrix mode start unknown, and
// become unknown again with begin_replay(): an unknown entry always makes
// the call, since code outside the replay may have changed them. Client
// arrays and buffer bindings start as the engine keeps them outside a
// replay (every array off, no buffer bound), and end_replay() puts back
// what the replay changed of them. Whoever changes tracked state past the
// cache within a replay must tell it (note_buffer_bound).
//
// Tracked: the capabilities of CAPABILITIES, the depth mask, the matrix
// mode, the client arrays of CLIENT_ARRAYS (as a set of bits, bit i for
// CLIENT_ARRAYS[i], so a draw with the arrays of the one before costs one
// comparison) and the array and element buffer bindings.
class GLStateCache {
public:
	enum {
		CAPABILITY_COUNT = 17,
		CLIENT_ARRAY_COUNT = 7
	};
	static const GLenum CAPABILITIES[CAPABILITY_COUNT];
	static constexpr GLenum CLIENT_ARRAYS[CLIENT_ARRAY_COUNT] = { GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY, GL_VERTEX_ARRAY,
		GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY };

	// The bit of p_array, one of CLIENT_ARRAYS; a constant for a constant.
	static constexpr unsigned client_array_bit(GLenum p_array) {
		for (int i = 0; i < CLIENT_ARRAY_COUNT; i++)
			if (CLIENT_ARRAYS[i] == p_array)
				return 1u << i;
		return 0;
	}

private:
	enum Known : signed char {
		UNKNOWN = -1,
		OFF = 0,
		ON = 1
	};

	Known capabilities[CAPABILITY_COUNT];
	unsigned client_arrays; // the bits of the arrays on
	Known depth_mask;
	GLenum matrix_mode; // 0 when unknown
	GLuint array_buffer;
	GLuint element_buffer;

	static int capability_index(GLenum p_capability);
	static bool needs_change(Known &r_known, bool p_wanted);
	GLuint &binding(GLenum p_target);

public:
	void begin_replay();
	void end_replay();

	// A capability outside CAPABILITIES is always sent.
	void set_enabled(GLenum p_capability, bool p_enabled);
	void set_depth_mask(bool p_write);
	void set_matrix_mode(GLenum p_mode);
	// Turns on exactly the arrays of p_arrays (bits of client_array_bit),
	// changing them in the order of CLIENT_ARRAYS.
	void set_client_arrays(unsigned p_arrays);
	// p_target is GL_ARRAY_BUFFER_ARB or GL_ELEMENT_ARRAY_BUFFER_ARB.
	void bind_buffer(GLenum p_target, GLuint p_buffer);
	// Records a binding made past the cache (a surface uploading its
	// staged block binds its buffer itself).
	void note_buffer_bound(GLenum p_target, GLuint p_buffer);

	GLStateCache() { begin_replay(); }
};

#endif
