#ifndef GL_SEAM_RECORDER_H
#define GL_SEAM_RECORDER_H

#include <string>
#include <vector>

#include "drivers/opengl/gl_calls.h"

// Replaces every entry of the GL seam with one that appends the call to
// `calls` (and, when forwarding, then makes the real call) for the
// recorder's life; the real table comes back with it. One at a time.
//
// Each call keeps its scalar arguments in args (pointers as 0 or 1 for
// null or not) and, for the calls that pass values by address, those values
// in data: the 16 floats of LoadMatrixf and MultMatrixf, the floats of
// Materialfv, Lightfv and Fogfv, and at DrawArrays and DrawElements the
// positions the vertex array points at (three floats per vertex drawn).
class GLSeamRecorder {
public:
	struct Call {
		std::string name;
		std::vector<double> args;
		std::vector<float> data;
	};

	std::vector<Call> calls;

	// The calls named p_name, in order.
	std::vector<Call> named(const std::string &p_name) const;
	int count(const std::string &p_name) const;
	// The names of all calls, in order.
	std::vector<std::string> names() const;

	static GLSeamRecorder *current();

	explicit GLSeamRecorder(bool p_forward = false);
	~GLSeamRecorder();
	GLSeamRecorder(const GLSeamRecorder &) = delete;
	GLSeamRecorder &operator=(const GLSeamRecorder &) = delete;

	// Used by the recording entries.
	bool forward;
	const void *vertex_pointer = nullptr;
	int vertex_stride = 0;
};

#endif
