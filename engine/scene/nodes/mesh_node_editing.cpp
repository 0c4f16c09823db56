// The mesh node's editing tools: they change the level-0 Mesh resource in
// place (so every node sharing it sees the change) through the surfaces'
// array interface, reading and writing whole arrays.
#include "scene/nodes/mesh_node.h"

#include "render/renderer.h"
#include "render/surface_tool.h"

namespace {

Vector3 read_vector3(const Variant &p_array, int p_index) {
	return Vector3(p_array.array_get_real(3 * p_index), p_array.array_get_real(3 * p_index + 1), p_array.array_get_real(3 * p_index + 2));
}

void write_vector3(Variant &r_array, int p_index, const Vector3 &p_value) {
	r_array.array_set_real(3 * p_index, p_value.x);
	r_array.array_set_real(3 * p_index + 1, p_value.y);
	r_array.array_set_real(3 * p_index + 2, p_value.z);
}

// Turns normals as the surface they belong to turns: by the inverse
// transpose of the matrix's 3x3 part, taken as its cofactors times the sign
// of its determinant (the same direction, with no inversion to fail on
// small scales). For rotations and uniform scale this is the 3x3 part itself.
class NormalTransform {
	Vector3 columns[3];

public:
	explicit NormalTransform(const Matrix4 &p_matrix) {
		Vector3 x = p_matrix.get_x(), y = p_matrix.get_y(), z = p_matrix.get_z();
		real_t sign = x.dot(Vector3::cross(y, z)) < 0 ? -1 : 1;
		columns[0] = Vector3::cross(y, z) * sign;
		columns[1] = Vector3::cross(z, x) * sign;
		columns[2] = Vector3::cross(x, y) * sign;
	}
	Vector3 apply(const Vector3 &p_normal) const {
		Vector3 turned = columns[0] * p_normal.x + columns[1] * p_normal.y + columns[2] * p_normal.z;
		return turned.length() == 0 ? turned : turned.get_normalized();
	}
};

void transform_surface(const IRef<Surface> &p_surface, const Matrix4 &p_matrix) {
	Variant vertices = p_surface->get_array(Surface::ARRAY_VERTEX);
	int count = vertices.size() / 3;
	for (int i = 0; i < count; i++) {
		Vector3 v = read_vector3(vertices, i);
		write_vector3(vertices, i, p_matrix.transform(v));
	}
	p_surface->set_array(Surface::ARRAY_VERTEX, vertices);
	if (!(p_surface->get_format() & Surface::FORMAT_ARRAY_NORMAL))
		return;
	NormalTransform turn(p_matrix);
	Variant normals = p_surface->get_array(Surface::ARRAY_NORMAL);
	count = normals.size() / 3;
	for (int i = 0; i < count; i++)
		write_vector3(normals, i, turn.apply(read_vector3(normals, i)));
	p_surface->set_array(Surface::ARRAY_NORMAL, normals);
}

void swap_elements(Variant &r_array, int p_a, int p_b) {
	Variant a = r_array.array_get(p_a);
	r_array.array_set(p_a, r_array.array_get(p_b));
	r_array.array_set(p_b, a);
}

void flip_indexed(const IRef<Surface> &p_surface) {
	Variant indices = p_surface->get_array(Surface::ARRAY_INDEX);
	int triangles = indices.size() / 3;
	for (int t = 0; t < triangles; t++)
		swap_elements(indices, 3 * t, 3 * t + 1);
	p_surface->set_array(Surface::ARRAY_INDEX, indices);
}

// Swaps the first two corners of every triangle in every per-vertex array,
// so normals, colours and texture coordinates stay with their positions.
void flip_vertices(const IRef<Surface> &p_surface) {
	int corners = p_surface->get_array_len();
	for (int type = 0; type < Surface::ARRAY_INDEX; type++) {
		if (!(p_surface->get_format() & (1 << type)))
			continue;
		Variant array = p_surface->get_array(type);
		int width = corners > 0 ? array.size() / corners : 0;
		for (int t = 0; t < corners / 3; t++) {
			for (int k = 0; k < width; k++)
				swap_elements(array, 3 * t * width + k, (3 * t + 1) * width + k);
		}
		if (width > 0)
			p_surface->set_array(type, array);
	}
}

// The corners of one surface taken in drawing order, and the arrays they
// index; valid() tells whether every index lies inside the vertex arrays.
struct SurfaceCorners {
	int format;
	int count;
	Variant indices, vertices, normals, colors, uvs;

	explicit SurfaceCorners(const IRef<Surface> &p_surface) :
			format(p_surface->get_format()) {
		bool indexed = format & Surface::FORMAT_ARRAY_INDEX;
		count = indexed ? p_surface->get_index_array_len() : p_surface->get_array_len();
		if (indexed)
			indices = p_surface->get_array(Surface::ARRAY_INDEX);
		vertices = p_surface->get_array(Surface::ARRAY_VERTEX);
		if (format & Surface::FORMAT_ARRAY_NORMAL)
			normals = p_surface->get_array(Surface::ARRAY_NORMAL);
		if (format & Surface::FORMAT_ARRAY_COLOR)
			colors = p_surface->get_array(Surface::ARRAY_COLOR);
		if (format & Surface::FORMAT_ARRAY_TEX_UV_0)
			uvs = p_surface->get_array(Surface::ARRAY_TEX_UV_0);
	}
	int corner(int p_element) const { return indices.is_nil() ? p_element : indices.array_get_int(p_element); }
	bool valid(int p_vertex_count) const {
		for (int e = 0; e < count; e++) {
			int index = corner(e);
			if (index < 0 || index >= p_vertex_count)
				return false;
		}
		return true;
	}
	void add_to(SurfaceTool &r_tool) const {
		for (int e = 0; e < count; e++) {
			int x = corner(e);
			if (format & Surface::FORMAT_ARRAY_TEX_UV_0)
				r_tool.set_uv(Vector3(uvs.array_get_real(2 * x), uvs.array_get_real(2 * x + 1), 0), 0);
			if (format & Surface::FORMAT_ARRAY_COLOR) {
				Color color;
				color.from_32(Uint32(colors.array_get_int(x)));
				r_tool.set_color(color);
			}
			if (format & Surface::FORMAT_ARRAY_NORMAL)
				r_tool.set_normal(read_vector3(normals, x));
			r_tool.add_vertex(read_vector3(vertices, x));
		}
	}
};

} // namespace

void MeshNode::apply_global_matrix() {
	const int lod_level = 0;
	ERR_FAIL_COND(!mesh[lod_level]);
	Matrix4 global = get_global_matrix();
	for (int i = 0; i < mesh[0]->get_surface_count(); i++) {
		IRef<Surface> surface = mesh[0]->get_surface(i);
		if (surface.ptr())
			transform_surface(surface, global);
	}
	set_global_matrix(Matrix4());
	update_aabb();
}

void MeshNode::flip_faces() {
	const int lod_level = 0;
	ERR_FAIL_COND(!mesh[lod_level]);
	for (int i = 0; i < mesh[0]->get_surface_count(); i++) {
		IRef<Surface> surface = mesh[0]->get_surface(i);
		if (surface.is_null() || surface->get_primitive_type() != Surface::PRIMITIVE_TRIANGLES)
			continue;
		if (surface->get_format() & Surface::FORMAT_ARRAY_INDEX)
			flip_indexed(surface);
		else
			flip_vertices(surface);
	}
}

// Joins every surface into one non-indexed surface with the first one's
// material; p_replace leaves it as the only surface, else it is appended.
// Surfaces that are not triangles of the first one's format, or an index
// outside a surface's vertices, leave the mesh as it was.
void MeshNode::merge_surfaces(bool p_replace) {
	const int lod_level = 0;
	ERR_FAIL_COND(!mesh[lod_level]);
	int count = mesh[0]->get_surface_count();
	IRef<Surface> first = count > 0 ? mesh[0]->get_surface(0) : IRef<Surface>();
	int format = first.ptr() ? first->get_format() : int(Surface::FORMAT_ARRAY_VERTEX);
	SurfaceTool tool(format & ~Surface::FORMAT_ARRAY_INDEX);
	for (int i = 0; i < count; i++) {
		IRef<Surface> surface = mesh[0]->get_surface(i);
		if (surface.is_null() || surface->get_primitive_type() != Surface::PRIMITIVE_TRIANGLES || surface->get_format() != format)
			return;
		SurfaceCorners corners(surface);
		bool indices_inside_vertices = corners.valid(surface->get_array_len());
		ERR_FAIL_COND(!indices_inside_vertices);
		corners.add_to(tool);
	}
	IRef<Surface> joined = tool.commit();
	ERR_FAIL_COND(joined.is_null());
	if (first.ptr())
		joined->set_material(first->get_material());
	if (p_replace)
		mesh[0]->set_surface_count(0);
	mesh[0]->add_surface(joined);
}

void MeshNode::copy_last_surface() {
	const int lod_level = 0;
	ERR_FAIL_COND(!mesh[lod_level]);
	int count = mesh[0]->get_surface_count();
	if (count == 0)
		return;
	IRef<Surface> last = mesh[0]->get_surface(count - 1);
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer || last.is_null());
	IRef<Surface> copy = renderer->create_surface();
	ERR_FAIL_COND(copy.is_null());
	copy->create(last->get_primitive_type(), last->get_format(), last->get_flags(), last->get_array_len(), last->get_index_array_len());
	List<IAPI::PropertyInfo> properties;
	last->get_property_list(&properties);
	for (const List<IAPI::PropertyInfo>::Iterator *e = properties.begin(); e; e = e->next())
		copy->set(e->get().path, last->get(e->get().path));
	mesh[0]->add_surface(copy);
}
