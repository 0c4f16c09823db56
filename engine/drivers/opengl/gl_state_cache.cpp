// The replay's record of GL state already in place.
#include "drivers/opengl/gl_state_cache.h"

#include "drivers/opengl/gl_calls.h"

// The position here is the index into capabilities[], so entry 2, GL_CULL_FACE, is tracked in
// capabilities[2].
const GLenum GLStateCache::CAPABILITIES[CAPABILITY_COUNT] = { GL_BLEND, GL_TEXTURE_2D, GL_CULL_FACE, GL_LIGHTING, GL_ALPHA_TEST,
	GL_DEPTH_TEST, GL_COLOR_MATERIAL, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4,
	GL_LIGHT5, GL_LIGHT6, GL_LIGHT7 };

int GLStateCache::capability_index(GLenum p_capability) {
	for (int i = 0; i < CAPABILITY_COUNT; i++)
		if (CAPABILITIES[i] == p_capability)
			return i;
	return -1;
}

// Records p_wanted; true when GL must be told.
bool GLStateCache::needs_change(Known &r_known, bool p_wanted) {
	Known wanted = p_wanted ? ON : OFF;
	// UNKNOWN equals neither ON nor OFF, so the first request after begin_replay() always gets
	// past this test.
	if (r_known == wanted)
		return false;
	r_known = wanted;
	return true;
}

void GLStateCache::begin_replay() {
	for (Known &known : capabilities)
		known = UNKNOWN;
	client_arrays = 0;
	depth_mask = UNKNOWN;
	matrix_mode = 0;
	array_buffer = element_buffer = 0;
}

void GLStateCache::end_replay() {
	// Going through the cached setters means that only arrays still on and buffers still bound
	// cost a GL call.
	set_client_arrays(0);
	bind_buffer(GL_ARRAY_BUFFER_ARB, 0);
	bind_buffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

void GLStateCache::set_enabled(GLenum p_capability, bool p_enabled) {
	int index = capability_index(p_capability);
	// An index of -1 must be tested first: it skips the lookup, which would read outside the
	// array, and falls through to the call.
	if (index >= 0 && !needs_change(capabilities[index], p_enabled))
		return;
	if (p_enabled)
		gl.Enable(p_capability);
	else
		gl.Disable(p_capability);
}

void GLStateCache::set_depth_mask(bool p_write) {
	if (needs_change(depth_mask, p_write))
		gl.DepthMask(p_write ? GL_TRUE : GL_FALSE);
}

void GLStateCache::set_matrix_mode(GLenum p_mode) {
	if (matrix_mode == p_mode)
		return;
	matrix_mode = p_mode;
	gl.MatrixMode(p_mode);
}

void GLStateCache::set_client_arrays(unsigned p_arrays) {
	// The XOR leaves just the bits that differ. Going from vertex and normal (4 + 16 = 20) to
	// vertex and color (4 + 32 = 36) gives 48, so normal is turned off, color on, and vertex is
	// not touched. Equal sets give 0 and the loop does not run.
	unsigned changed = p_arrays ^ client_arrays;
	client_arrays = p_arrays;
	for (int i = 0; changed; i++, changed >>= 1) {
		if (!(changed & 1))
			continue;
		if (p_arrays & (1u << i))
			gl.EnableClientState(CLIENT_ARRAYS[i]);
		else
			gl.DisableClientState(CLIENT_ARRAYS[i]);
	}
}

GLuint &GLStateCache::binding(GLenum p_target) {
	// Every target other than the element buffer lands in array_buffer, so another kind of target
	// would overwrite that record.
	return p_target == GL_ELEMENT_ARRAY_BUFFER_ARB ? element_buffer : array_buffer;
}

void GLStateCache::bind_buffer(GLenum p_target, GLuint p_buffer) {
	if (binding(p_target) == p_buffer)
		return;
	gl.BindBufferARB(p_target, p_buffer);
	note_buffer_bound(p_target, p_buffer);
}

void GLStateCache::note_buffer_bound(GLenum p_target, GLuint p_buffer) {
	binding(p_target) = p_buffer;
}
