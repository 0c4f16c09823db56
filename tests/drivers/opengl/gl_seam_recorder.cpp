/*
 * Swaps the global table `gl` for functions that log their calls, so tests can examine what the
 * renderer asked of GL. Table entries are plain functions with no object to carry, so they reach
 * the live recorder through one file-level pointer, set by the constructor and cleared by the
 * destructor. A macro generates a logging entry for the whole call list; seven handwritten ones
 * replace those that must also copy pointed-to values or remember the vertex array. Each entry
 * logs first, then calls the real function if forwarding is on.
 */
#include "gl_seam_recorder.h"

#include <cstring>
#include <type_traits>

namespace {

GLSeamRecorder *recorder = nullptr;

template <class T>
double arg_value(T p_value) {
	// The branch is chosen at compile time because a pointer cannot be converted to double.
	if constexpr (std::is_pointer<T>::value)
		return p_value ? 1 : 0;
	else
		return double(p_value);
}

template <class... A>
GLSeamRecorder::Call &note(const char *p_name, A... p_args) {
	recorder->calls.push_back(GLSeamRecorder::Call{ p_name, { arg_value(p_args)... }, {} });
	// This reference is good only until the next push_back, which may move the vector's storage.
	return recorder->calls.back();
}

void keep_floats(GLSeamRecorder::Call &r_call, const GLfloat *p_values, int p_count) {
	r_call.data.assign(p_values, p_values + p_count);
}

// Positions first..first+count-1 of the current vertex array; nothing
// when it points into a buffer object (null base).
void keep_positions(GLSeamRecorder::Call &r_call, int p_first, int p_count) {
	const Uint8 *base = (const Uint8 *)recorder->vertex_pointer;
	if (!base)
		return;
	// In GL a stride of 0 means tightly packed: three 4-byte floats, so vertex 2 starts at byte
	// 24.
	int stride = recorder->vertex_stride ? recorder->vertex_stride : 12;
	for (int i = p_first; i < p_first + p_count; i++) {
		float p[3];
		memcpy(p, base + i * stride, sizeof(p));
		r_call.data.insert(r_call.data.end(), p, p + 3);
	}
}

// A call of no name yet, with these arguments.
template <class... A>
GLSeamRecorder::Call &note_args(A... p_args) {
	return note("", p_args...);
}

namespace recording {
// m_args carries its own parentheses, so `note_args m_args.name` becomes, say, `note_args(a,
// b).name`, naming the call just logged.
#define GL_CALL_RECORDER(m_ret, m_name, m_params, m_args)                   \
	m_ret m_name m_params {                                                   \
		note_args m_args.name = #m_name;                                      \
		if (recorder->forward)                                                \
			return GLCalls::real().m_name m_args;                             \
	}
GL_CALL_LIST(GL_CALL_RECORDER)
#undef GL_CALL_RECORDER
} // namespace recording

// The entries that also keep values passed by address.
void LoadMatrixf(const GLfloat *a) {
	keep_floats(note("LoadMatrixf", a), a, 16);
	if (recorder->forward)
		GLCalls::real().LoadMatrixf(a);
}

void MultMatrixf(const GLfloat *a) {
	keep_floats(note("MultMatrixf", a), a, 16);
	if (recorder->forward)
		GLCalls::real().MultMatrixf(a);
}

void Materialfv(GLenum a, GLenum b, const GLfloat *c) {
	keep_floats(note("Materialfv", a, b, c), c, 4);
	if (recorder->forward)
		GLCalls::real().Materialfv(a, b, c);
}

void Lightfv(GLenum a, GLenum b, const GLfloat *c) {
	keep_floats(note("Lightfv", a, b, c), c, 4);
	if (recorder->forward)
		GLCalls::real().Lightfv(a, b, c);
}

void Fogfv(GLenum a, const GLfloat *b) {
	// Only the fog colour has four floats; reading four for other parameters would run past a
	// single value.
	keep_floats(note("Fogfv", a, b), b, a == GL_FOG_COLOR ? 4 : 1);
	if (recorder->forward)
		GLCalls::real().Fogfv(a, b);
}

void VertexPointer(GLint a, GLenum b, GLsizei c, const void *d) {
	note("VertexPointer", a, b, c, d);
	// Only the address is kept: positions are read at DrawArrays, so the array must still exist
	// then.
	recorder->vertex_pointer = d;
	recorder->vertex_stride = c;
	if (recorder->forward)
		GLCalls::real().VertexPointer(a, b, c, d);
}

void DrawArrays(GLenum a, GLint b, GLsizei c) {
	keep_positions(note("DrawArrays", a, b, c), b, c);
	if (recorder->forward)
		GLCalls::real().DrawArrays(a, b, c);
}

} // namespace

GLSeamRecorder *GLSeamRecorder::current() {
	return recorder;
}

std::vector<GLSeamRecorder::Call> GLSeamRecorder::named(const std::string &p_name) const {
	std::vector<Call> out;
	for (const Call &c : calls)
		if (c.name == p_name)
			out.push_back(c);
	return out;
}

int GLSeamRecorder::count(const std::string &p_name) const {
	return int(named(p_name).size());
}

std::vector<std::string> GLSeamRecorder::names() const {
	std::vector<std::string> out;
	for (const Call &c : calls)
		out.push_back(c.name);
	return out;
}

GLSeamRecorder::GLSeamRecorder(bool p_forward) :
		forward(p_forward) {
	recorder = this;
#define GL_CALL_INSTALL(m_ret, m_name, m_params, m_args) gl.m_name = recording::m_name;
	// Fills the whole table first; the assignments below must follow, or the generic entries would
	// overwrite them.
	GL_CALL_LIST(GL_CALL_INSTALL)
#undef GL_CALL_INSTALL
	gl.LoadMatrixf = LoadMatrixf;
	gl.MultMatrixf = MultMatrixf;
	gl.Materialfv = Materialfv;
	gl.Lightfv = Lightfv;
	gl.Fogfv = Fogfv;
	gl.VertexPointer = VertexPointer;
	gl.DrawArrays = DrawArrays;
}

GLSeamRecorder::~GLSeamRecorder() {
	// Restores the whole table, including entries a test replaced itself.
	gl = GLCalls::real();
	recorder = nullptr;
}
