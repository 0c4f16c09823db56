#ifndef SURFACE_TOOL_H
#define SURFACE_TOOL_H

#include "render/surface_tool_buffer.h"
#include "types/dvector.h"

// Builds a triangle-list Surface vertex by vertex: set the current colour,
// normals, texture coordinates, weights and custom values, then add a
// vertex, which copies them all. index() welds equal vertices into unique
// ones plus an index list; commit() asks the renderer for a surface and
// fills every array of the format. Committing does not clear the tool.
//
// Added vertices wait in a buffer and join the stored array, which always
// holds exactly one element per vertex, in one step when it is next read;
// index() welds them where they wait, so only unique ones are copied.
//
// The layer vectors are sized once, from the format, at construction:
// last_normal holds normal, binormal and tangent as far as the format has
// them, last_uv one entry per texture-coordinate layer up to the highest
// one, last_custom one per custom layer 0 to 3.
class SurfaceTool {
public:
	typedef SurfaceToolVertex Vertex;

private:
	int primitive = Surface::PRIMITIVE_TRIANGLES;
	int format;
	// Both mutable: reading the vertices first stores the added ones.
	mutable DVector<Vertex> vertices;
	mutable SurfaceToolBuffer added;
	Vector<int> index_array; // empty until index()
	Color last_color = Color(0, 0, 0, 255);
	Vector<Vector3> last_normal;
	Vector<Vector3> last_uv;
	Uint8 last_weights[Surface::MAX_WEIGHT_BYTES] = {};
	Vector<Variant> last_custom;

	void size_layers();
	void store_added() const;
	template <class Source>
	bool weld(const Source &p_source, DVector<Vertex> &r_unique);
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
	// Room for p_count more vertices: a caller that knows how many it adds
	// saves the growth on the way.
	void reserve(int p_count);

	// Welds vertices whose position, normals and texture coordinates lie
	// within 0.00001 of each other; the first one's colour, weights and
	// custom values stay.
	void index();
	// A new surface of the renderer, laid out and filled; null, with a
	// report, when it cannot be made or an index array is due but empty.
	IRef<Surface> commit();

	int get_format() const { return format; }
	const DVector<Vertex> &get_vertices() const;
	const Vector<int> &get_index_array() const { return index_array; }

	explicit SurfaceTool(int p_format, const DVector<Vertex> &p_vertices = DVector<Vertex>());
};

#endif
