// The GL seam's table of forwarders to the real entry points.
#include "drivers/opengl/gl_calls.h"

namespace real_gl {
#define GL_CALL_FORWARDER(m_ret, m_name, m_params, m_args) \
	m_ret m_name m_params { return gl##m_name m_args; }
GL_CALL_LIST(GL_CALL_FORWARDER)
#undef GL_CALL_FORWARDER
} // namespace real_gl

const GLCalls &GLCalls::real() {
	static const GLCalls table = {
#define GL_CALL_ENTRY(m_ret, m_name, m_params, m_args) real_gl::m_name,
		GL_CALL_LIST(GL_CALL_ENTRY)
#undef GL_CALL_ENTRY
	};
	return table;
}

GLCalls gl = GLCalls::real();
