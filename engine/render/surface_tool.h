#ifndef SURFACE_TOOL_H
#define SURFACE_TOOL_H

#include "render/surface.h"
#include "types/dvector.h"
#include "types/math/color.h"
#include "types/math/vector3.h"
#include "types/vector.h"

// Builds a triangle-list Surface vertex by vertex: set the current colour,
// normals, texture coordinates, weights and custom values, then add a
// vertex, which copies them all. index() welds equal vertices into unique
// ones plus an index list; commit() asks the renderer for a surface and
// fills every array of the format. Committing does not clear the tool.
//
// The layer vectors are sized once, from the format, at construction:
// last_normal holds normal, binormal and tangent as far as the format has
// them, last_uv one entry per texture-coordinate layer up to the highest
// one, last_custom one per custom layer 0 to 3.
class SurfaceTool {
public:
	struct Vertex {
		Vector3 vertex; // snapped to 0.0001
		Color color;
		Vector<Vector3> normals;
		Vector<Vector3> uvs;
		Vector<Variant> custom;
		Uint8 weights[Surface::MAX_WEIGHT_BYTES] = {};

		Vertex() {}
		Vertex(const Vertex &p_from) { *this = p_from; }
		Vertex &operator=(const Vertex &p_from);
	};

private:
	int primitive = Surface::PRIMITIVE_TRIANGLES;
	int format;
	DVector<Vertex> vertices;
	Vector<int> index_array; // empty until index()
	Color last_color = Color(0, 0, 0, 255);
	Vector<Vector3> last_normal;
	Vector<Vector3> last_uv;
	Uint8 last_weights[Surface::MAX_WEIGHT_BYTES] = {};
	Vector<Variant> last_custom;

	void size_layers();
	Variant build_array(int p_array) const;

public:
	void set_color(const Color &p_color) { last_color = p_color; }
	void set_normal(const Vector3 &p_normal);
	void set_binormal(const Vector3 &p_binormal);
	void set_tangent(const Vector3 &p_tangent);
	// Only x and y reach the surface.
	void set_uv(const Vector3 &p_uv, int p_layer = 0);
	// Four pairs of bone index byte and weight byte.
	void set_weights(const Uint8 *p_weights);
	void set_custom(int p_layer, const Variant &p_value);
	void add_vertex(const Vector3 &p_vertex);

	// Welds vertices whose position, normals and texture coordinates lie
	// within 0.00001 of each other; the first one's colour, weights and
	// custom values stay.
	void index();
	// A new surface of the renderer, laid out and filled; null, with a
	// report, when it cannot be made or an index array is due but empty.
	IRef<Surface> commit();

	int get_format() const { return format; }
	const DVector<Vertex> &get_vertices() const { return vertices; }
	const Vector<int> &get_index_array() const { return index_array; }

	explicit SurfaceTool(int p_format, const DVector<Vertex> &p_vertices = DVector<Vertex>());
};

#endif
