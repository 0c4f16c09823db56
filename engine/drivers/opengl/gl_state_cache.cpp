// The replay's record of GL state already in place.
#include "drivers/opengl/gl_state_cache.h"

#include "drivers/opengl/gl_calls.h"

const GLenum GLStateCache::CAPABILITIES[CAPABILITY_COUNT] = { GL_BLEND, GL_TEXTURE_2D, GL_CULL_FACE, GL_LIGHTING, GL_ALPHA_TEST,
	GL_DEPTH_TEST, GL_COLOR_MATERIAL, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4,
	GL_LIGHT5, GL_LIGHT6, GL_LIGHT7 };

const GLenum GLStateCache::CLIENT_ARRAYS[CLIENT_ARRAY_COUNT] = { GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY, GL_VERTEX_ARRAY,
	GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY };

int GLStateCache::capability_index(GLenum p_capability) {
	for (int i = 0; i < CAPABILITY_COUNT; i++)
		if (CAPABILITIES[i] == p_capability)
			return i;
	return -1;
}

int GLStateCache::client_array_index(GLenum p_array) {
	for (int i = 0; i < CLIENT_ARRAY_COUNT; i++)
		if (CLIENT_ARRAYS[i] == p_array)
			return i;
	return -1;
}

// Records p_wanted; true when GL must be told.
bool GLStateCache::needs_change(Known &r_known, bool p_wanted) {
	Known wanted = p_wanted ? ON : OFF;
	if (r_known == wanted)
		return false;
	r_known = wanted;
	return true;
}

void GLStateCache::begin_replay() {
	for (Known &known : capabilities)
		known = UNKNOWN;
	for (Known &known : client_arrays)
		known = OFF;
	depth_mask = UNKNOWN;
	matrix_mode = 0;
	array_buffer = element_buffer = 0;
}

void GLStateCache::end_replay() {
	for (GLenum array : CLIENT_ARRAYS)
		set_client_array(array, false);
	bind_buffer(GL_ARRAY_BUFFER_ARB, 0);
	bind_buffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

void GLStateCache::set_enabled(GLenum p_capability, bool p_enabled) {
	int index = capability_index(p_capability);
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

void GLStateCache::set_client_array(GLenum p_array, bool p_enabled) {
	int index = client_array_index(p_array);
	if (index >= 0 && !needs_change(client_arrays[index], p_enabled))
		return;
	if (p_enabled)
		gl.EnableClientState(p_array);
	else
		gl.DisableClientState(p_array);
}

GLuint &GLStateCache::binding(GLenum p_target) {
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
