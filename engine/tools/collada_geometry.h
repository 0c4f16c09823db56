#ifndef COLLADA_GEOMETRY_H
#define COLLADA_GEOMETRY_H

#include "tools/collada_document.h"

// A <source> of numbers with its accessor: count items of stride values.
// Once read, count * stride never exceeds values.size().
struct ColladaSource {
	Vector<double> values;
	int stride = 0;
	int count = 0;

	// Reads the float_array and accessor of p_element; false, with a
	// report, when they disagree or hold a non-finite value.
	bool read(const xmlNode *p_element);
	double get(int p_item, int p_offset) const { return values[p_item * stride + p_offset]; }
};

// One vertex layer of a primitive: its source and the source item of every
// corner. Every corner index is below source.count.
struct ColladaLayer {
	bool present = false;
	ColladaSource source;
	Vector<int> corners;
};

// A triangles, polylist or polygons element as a triangle list: polygons
// are fan-triangulated, corners kept in document order (three per
// triangle). The layers are those the engine imports.
class ColladaPrimitive {
public:
	enum Semantic {
		POSITION,
		NORMAL,
		TEXCOORD,
		COLOR,
		SEMANTIC_MAX
	};

	String material; // the material symbol, bound by the instance
	ColladaLayer layers[SEMANTIC_MAX];

private:
	struct Input {
		int semantic = -1;
		int offset = 0;
		const xmlNode *source = nullptr;
	};

	bool read_inputs(const ColladaDocument &p_doc, const xmlNode *p_element, Vector<Input> &r_inputs, int &r_stride) const;
	bool read_polygon_sizes(const xmlNode *p_element, int p_stride, Vector<int> &r_sizes, Vector<int> &r_indices) const;
	bool fill_layer(const Input &p_input, const Vector<int> &p_sizes, const Vector<int> &p_indices, int p_stride);

public:
	int get_corner_count() const { return layers[POSITION].corners.size(); }
	// Reads p_element; false, with a report, when an input, a count or an
	// index disagrees with the arrays it refers to.
	bool read(const ColladaDocument &p_doc, const xmlNode *p_element);

	ColladaPrimitive() {}
	ColladaPrimitive(const ColladaPrimitive &) = delete;
	ColladaPrimitive &operator=(const ColladaPrimitive &) = delete;
};

#endif
