#ifndef GL_HAND_WRITTEN_FRAME_H
#define GL_HAND_WRITTEN_FRAME_H

// The peer of the mesh frame benchmarks: the frame of the renderer's
// meshes written directly in OpenGL, each mesh from a buffer of its own as
// the renderer's surfaces each have one.

#include <GL/glew.h>

#include <vector>

#include "types/math/matrix4.h"

// Draws MESHES copies of one mesh, each under its own world matrix, lit and
// culled as the renderer's default material draws (see set_state). The
// buffers and client arrays live as long as the object.
class HandWrittenFrame {
	const std::vector<Matrix4> &worlds;
	const Matrix4 &projection;
	std::vector<GLuint> buffers;
	GLsizei stride;
	GLsizei count;

	// The state the default material draws with: lit (by no light: the
	// frames set none), back faces culled, depth tested with LESS and
	// written, the current colour tracking the diffuse colour, nothing else
	// on. Set once a frame, as the renderer sets a material once for a run
	// of surfaces, so the peer never inherits what an engine frame left
	// (culling alone halves the triangles drawn).
	static void set_state() {
		const GLfloat ambient[4] = { 50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1 };
		const GLfloat specular[4] = { 1, 1, 1, 1 };
		const GLfloat emission[4] = { 0, 0, 0, 1 };
		for (GLenum capability : { GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST, GL_FOG })
			glDisable(capability);
		glEnable(GL_LIGHTING);
		glEnable(GL_CULL_FACE);
		glCullFace(GL_BACK);
		glFrontFace(GL_CW);
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LESS);
		glDepthMask(GL_TRUE);
		glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
		glEnable(GL_COLOR_MATERIAL);
		glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
		glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
		glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
		glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
		glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.2f * 255);
		glColor4f(190 / 255.0f, 190 / 255.0f, 190 / 255.0f, 1);
	}

public:
	enum { CALLS_PER_MESH = 5 };

	// p_vertices: the mesh's triangles, p_vertex_floats floats a vertex, a
	// position then a normal.
	HandWrittenFrame(const std::vector<float> &p_vertices, int p_vertex_floats, const std::vector<Matrix4> &p_worlds, const Matrix4 &p_projection) :
			worlds(p_worlds), projection(p_projection), buffers(p_worlds.size()), stride(GLsizei(p_vertex_floats * sizeof(float))), count(GLsizei(p_vertices.size() / p_vertex_floats)) {
		glGenBuffers(GLsizei(buffers.size()), buffers.data());
		for (GLuint buffer : buffers) {
			glBindBuffer(GL_ARRAY_BUFFER, buffer);
			glBufferData(GL_ARRAY_BUFFER, p_vertices.size() * sizeof(float), p_vertices.data(), GL_STATIC_DRAW);
		}
		glEnableClientState(GL_VERTEX_ARRAY);
		glEnableClientState(GL_NORMAL_ARRAY);
	}

	~HandWrittenFrame() {
		glDisableClientState(GL_NORMAL_ARRAY);
		glDisableClientState(GL_VERTEX_ARRAY);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
	}

	HandWrittenFrame(const HandWrittenFrame &) = delete;
	HandWrittenFrame &operator=(const HandWrittenFrame &) = delete;

	// One frame, finished.
	void draw() const {
		const float *normals = nullptr; // offsets into the bound buffer
		set_state();
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(projection.m);
		glMatrixMode(GL_MODELVIEW);
		for (size_t i = 0; i < buffers.size(); i++) {
			glLoadMatrixf(worlds[i].m);
			glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
			glVertexPointer(3, GL_FLOAT, stride, nullptr);
			glNormalPointer(GL_FLOAT, stride, normals + 3);
			glDrawArrays(GL_TRIANGLES, 0, count);
		}
		glFinish();
	}
};

#endif
