// The GL seam's table of forwarders to the real entry points.
#include "drivers/opengl/gl_calls.h"

namespace real_gl {
#define GL_CALL_FORWARDER(m_ret, m_name, m_params, m_args) \
	m_ret m_name m_params { return gl##m_name m_args; }
GL_CALL_LIST(GL_CALL_FORWARDER)
#undef GL_CALL_FORWARDER
} // namespace real_gl

namespace {

// The immediate-mode calls go by the hundred thousand a frame of particles,
// so they skip the forwarder: they are OpenGL 1.1 entry points that libGL
// exports itself, valid before glewInit like the forwarders.
GLCalls with_direct_immediate_calls(GLCalls p_table) {
	p_table.Begin = glBegin;
	p_table.End = glEnd;
	p_table.Vertex3f = glVertex3f;
	p_table.Normal3f = glNormal3f;
	p_table.TexCoord2f = glTexCoord2f;
	p_table.Color4ub = glColor4ub;
	return p_table;
}

} // namespace

const GLCalls &GLCalls::real() {
	static const GLCalls table = with_direct_immediate_calls({
#define GL_CALL_ENTRY(m_ret, m_name, m_params, m_args) real_gl::m_name,
			GL_CALL_LIST(GL_CALL_ENTRY)
#undef GL_CALL_ENTRY
	});
	return table;
}

GLCalls gl = GLCalls::real();
