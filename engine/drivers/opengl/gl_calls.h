#ifndef GL_CALLS_H
#define GL_CALLS_H

#include <GL/glew.h>

// The GL seam: every OpenGL call of the rasterizer, the renderer, surfaces
// and textures goes through the table `gl`, so a test can swap entries for
// recording or counting ones and put the real ones back. The table starts
// with forwarders to the real entry points; forwarding (rather than
// storing the GLEW pointers) keeps the table valid before glewInit.
//
// Each row: return type, name without the "gl" prefix, parameter list,
// argument list.
#define GL_CALL_LIST(X) \
	X(void, Enable, (GLenum a), (a)) \
	X(void, Disable, (GLenum a), (a)) \
	X(void, DepthFunc, (GLenum a), (a)) \
	X(void, DepthMask, (GLboolean a), (a)) \
	X(void, FrontFace, (GLenum a), (a)) \
	X(void, Hint, (GLenum a, GLenum b), (a, b)) \
	X(void, BlendFunc, (GLenum a, GLenum b), (a, b)) \
	X(void, CullFace, (GLenum a), (a)) \
	X(void, AlphaFunc, (GLenum a, GLclampf b), (a, b)) \
	X(void, PolygonMode, (GLenum a, GLenum b), (a, b)) \
	X(void, LineWidth, (GLfloat a), (a)) \
	X(void, Viewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d)) \
	X(void, GetFloatv, (GLenum a, GLfloat *b), (a, b)) \
	X(void, PixelStorei, (GLenum a, GLint b), (a, b)) \
	X(void, ClearColor, (GLclampf a, GLclampf b, GLclampf c, GLclampf d), (a, b, c, d)) \
	X(void, ClearDepth, (GLclampd a), (a)) \
	X(void, Clear, (GLbitfield a), (a)) \
	X(void, MatrixMode, (GLenum a), (a)) \
	X(void, LoadMatrixf, (const GLfloat *a), (a)) \
	X(void, MultMatrixf, (const GLfloat *a), (a)) \
	X(void, LoadIdentity, (), ()) \
	X(void, PushMatrix, (), ()) \
	X(void, PopMatrix, (), ()) \
	X(void, Color3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c)) \
	X(void, Color4f, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d)) \
	X(void, Color4ub, (GLubyte a, GLubyte b, GLubyte c, GLubyte d), (a, b, c, d)) \
	X(void, ColorMaterial, (GLenum a, GLenum b), (a, b)) \
	X(void, Materialf, (GLenum a, GLenum b, GLfloat c), (a, b, c)) \
	X(void, Materialfv, (GLenum a, GLenum b, const GLfloat *c), (a, b, c)) \
	X(void, Lightfv, (GLenum a, GLenum b, const GLfloat *c), (a, b, c)) \
	X(void, Fogfv, (GLenum a, const GLfloat *b), (a, b)) \
	X(void, TexEnvi, (GLenum a, GLenum b, GLint c), (a, b, c)) \
	X(void, TexGeniv, (GLenum a, GLenum b, const GLint *c), (a, b, c)) \
	X(void, ActiveTextureARB, (GLenum a), (a)) \
	X(void, GenTextures, (GLsizei a, GLuint *b), (a, b)) \
	X(void, BindTexture, (GLenum a, GLuint b), (a, b)) \
	X(void, DeleteTextures, (GLsizei a, const GLuint *b), (a, b)) \
	X(void, TexParameteri, (GLenum a, GLenum b, GLint c), (a, b, c)) \
	X(void, TexParameterf, (GLenum a, GLenum b, GLfloat c), (a, b, c)) \
	X(void, TexImage2D, (GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g, GLenum h, const void *i), (a, b, c, d, e, f, g, h, i)) \
	X(void, TexSubImage2D, (GLenum a, GLint b, GLint c, GLint d, GLsizei e, GLsizei f, GLenum g, GLenum h, const void *i), (a, b, c, d, e, f, g, h, i)) \
	X(void, GetTexImage, (GLenum a, GLint b, GLenum c, GLenum d, void *e), (a, b, c, d, e)) \
	X(void, ReadBuffer, (GLenum a), (a)) \
	X(void, ReadPixels, (GLint a, GLint b, GLsizei c, GLsizei d, GLenum e, GLenum f, void *g), (a, b, c, d, e, f, g)) \
	X(void, Begin, (GLenum a), (a)) \
	X(void, End, (), ()) \
	X(void, Flush, (), ()) \
	X(void, Vertex3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c)) \
	X(void, Normal3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c)) \
	X(void, TexCoord2f, (GLfloat a, GLfloat b), (a, b)) \
	X(void, EnableClientState, (GLenum a), (a)) \
	X(void, DisableClientState, (GLenum a), (a)) \
	X(void, VertexPointer, (GLint a, GLenum b, GLsizei c, const void *d), (a, b, c, d)) \
	X(void, NormalPointer, (GLenum a, GLsizei b, const void *c), (a, b, c)) \
	X(void, ColorPointer, (GLint a, GLenum b, GLsizei c, const void *d), (a, b, c, d)) \
	X(void, TexCoordPointer, (GLint a, GLenum b, GLsizei c, const void *d), (a, b, c, d)) \
	X(void, DrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c)) \
	X(void, DrawElements, (GLenum a, GLsizei b, GLenum c, const void *d), (a, b, c, d)) \
	X(void, GenBuffersARB, (GLsizei a, GLuint *b), (a, b)) \
	X(void, BindBufferARB, (GLenum a, GLuint b), (a, b)) \
	X(void, BufferDataARB, (GLenum a, GLsizeiptrARB b, const void *c, GLenum d), (a, b, c, d)) \
	X(void, BufferSubDataARB, (GLenum a, GLintptrARB b, GLsizeiptrARB c, const void *d), (a, b, c, d)) \
	X(void, DeleteBuffersARB, (GLsizei a, const GLuint *b), (a, b))

struct GLCalls {
#define GL_CALL_MEMBER(m_ret, m_name, m_params, m_args) m_ret(*m_name) m_params;
	GL_CALL_LIST(GL_CALL_MEMBER)
#undef GL_CALL_MEMBER

	// The table of forwarders to the real entry points.
	static const GLCalls &real();
};

// The table in use; tests may replace entries and restore real().
extern GLCalls gl;

#endif
