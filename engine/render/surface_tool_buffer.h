#ifndef SURFACE_TOOL_BUFFER_H
#define SURFACE_TOOL_BUFFER_H

#include "render/surface_tool_vertex.h"

// The vertices a SurfaceTool added and has not stored yet, attribute by
// attribute in flat arrays that grow by doubling: adding a vertex
// allocates nothing most of the time, and welding reads them where they
// lie. Every vertex has the same layer counts, the sizes of its tool's
// current layers; row i of a layer array holds vertex i's entries. The
// arrays are as long as the capacity; count says how many rows hold
// vertices.
class SurfaceToolBuffer {
	struct Fixed {
		Vector3 position;
		Color color;
		Uint8 weights[Surface::MAX_WEIGHT_BYTES];
	};

	int count = 0;
	int capacity = 0;
	int normal_count = 0;
	int uv_count = 0;
	int custom_count = 0;
	Vector<Fixed> fixed;
	Vector<Vector3> normals;
	Vector<Vector3> uvs;
	Vector<Variant> custom;

	bool grow(int p_capacity);

public:
	// Set once, before the first vertex.
	void set_layers(int p_normal_count, int p_uv_count, int p_custom_count);
	// Room for p_count vertices in all, so adding up to there never moves them.
	void reserve(int p_count);
	int size() const { return count; }
	// False, with a report, when the pool cannot hold one more.
	bool add(const Vector3 &p_position, const Color &p_color, const Uint8 *p_weights, const Vector<Vector3> &p_normals, const Vector<Vector3> &p_uvs, const Vector<Variant> &p_custom);
	void clear();

	const Vector3 &get_position(int p_index) const { return fixed[p_index].position; }
	int get_normal_count() const { return normal_count; }
	int get_uv_count() const { return uv_count; }
	// Null for a layer the vertices do not have.
	const Vector3 *get_normals(int p_index) const { return normal_count ? &normals[p_index * normal_count] : nullptr; }
	const Vector3 *get_uvs(int p_index) const { return uv_count ? &uvs[p_index * uv_count] : nullptr; }
	void copy_to(int p_index, SurfaceToolVertex &r_vertex) const;
};

#endif
