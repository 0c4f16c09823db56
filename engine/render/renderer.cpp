#include "render/renderer.h"

#include <initializer_list>

#include "types/dvector_lock.h"
#include "types/error_macros.h"
#include "types/math/math_funcs.h"
#include "types/script_detach.h"

Renderer *Renderer::singleton = nullptr;
Renderer::CreateFunc Renderer::create_func = nullptr;

namespace {

// One material parameter of a default material.
struct MaterialParam {
	const char *name;
	Variant value;
};

IRef<Material> make_material(Renderer *p_renderer, const std::initializer_list<MaterialParam> &p_params) {
	IRef<Material> material = p_renderer->create_material();
	ERR_FAIL_COND_V(material.is_null(), material);
	for (const MaterialParam &param : p_params)
		material->set(param.name, param.value);
	return material;
}

// A real array Variant of the components of p_points.
Variant real_array(const Vector3 *p_points, int p_count) {
	DVector<double> reals;
	reals.resize(p_count * 3);
	{
		DVectorWriteLock<double> w(reals);
		for (int i = 0; w.ptr() && i < p_count; i++) {
			w.ptr()[i * 3 + 0] = p_points[i].x;
			w.ptr()[i * 3 + 1] = p_points[i].y;
			w.ptr()[i * 3 + 2] = p_points[i].z;
		}
	}
	Variant v;
	v.set_real_array(reals);
	return v;
}

Variant real_array(const double *p_reals, int p_count) {
	DVector<double> reals;
	reals.resize(p_count);
	{
		DVectorWriteLock<double> w(reals);
		for (int i = 0; w.ptr() && i < p_count; i++)
			w.ptr()[i] = p_reals[i];
	}
	Variant v;
	v.set_real_array(reals);
	return v;
}

Variant int_sequence(int p_count) {
	DVector<int> ints;
	ints.resize(p_count);
	{
		DVectorWriteLock<int> w(ints);
		for (int i = 0; w.ptr() && i < p_count; i++)
			w.ptr()[i] = i;
	}
	Variant v;
	v.set_int_array(ints);
	return v;
}

// The error texture's pixel: grid lines two pixels wide every 32 pixels
// swap the channels, so a stretched or shifted mapping shows.
Color error_texel(int p_x, int p_y) {
	Uint8 v = 255 - (p_x + p_y) / 2;
	if (p_x % 32 < 2 || p_y % 32 < 2)
		return Color(p_y, v, p_x);
	return Color(v, p_x, p_y);
}

enum {
	CUBE_FACES = 6,
	CUBE_VERTICES = CUBE_FACES * 6
};

// Corner p_corner of cube face p_face, in the slot order that makes the
// face run clockwise seen from outside.
Vector3 cube_corner(int p_face, int p_slot) {
	int corner = p_face < 3 ? p_slot : 3 - p_slot;
	int axis = p_face % 3;
	float sign = p_face < 3 ? 1 : -1;
	float a = corner < 2 ? 1 : -1;
	float b = corner % 2 == 0 ? 1 : -1;
	float c[3];
	c[axis] = sign;
	c[(axis + 1) % 3] = sign * a;
	c[(axis + 2) % 3] = sign * a * b;
	return Vector3(c[0], c[1], c[2]);
}

Vector3 cube_normal(int p_face) {
	float n[3] = { 0, 0, 0 };
	n[p_face % 3] = p_face < 3 ? 1 : -1;
	return Vector3(n[0], n[1], n[2]);
}

// Scales p_point component by component.
Vector3 scaled(const Vector3 &p_point, float p_radius, const Vector3 &p_scale) {
	Vector3 p = p_point * p_radius;
	return Vector3(p.x * p_scale.x, p.y * p_scale.y, p.z * p_scale.z);
}

// The outward unit normal at the point of the scaled sphere that the unit
// sphere's p_point maps to: on the ellipsoid with half axes s it leans as
// (x / s.x, y / s.y, z / s.z), here multiplied through by the three scales
// so that a flat scale gives a zero component instead of a division by 0.
Vector3 scaled_normal(const Vector3 &p_point, const Vector3 &p_scale) {
	Vector3 n(p_point.x * p_scale.y * p_scale.z, p_point.y * p_scale.x * p_scale.z, p_point.z * p_scale.x * p_scale.y);
	float length = n.length();
	return length > 0 ? n / length : p_point;
}

// Writes the vectors' components in order and returns the next place.
double *put_vectors(double *p_out, std::initializer_list<Vector3> p_vectors) {
	for (const Vector3 &v : p_vectors) {
		*p_out++ = v.x;
		*p_out++ = v.y;
		*p_out++ = v.z;
	}
	return p_out;
}

} // namespace

Renderer *Renderer::get_singleton() {
	return singleton;
}

// A renderer that could not start (no GL entry points, or a second one)
// is no singleton: it goes again at once.
Renderer *Renderer::create() {
	ERR_FAIL_COND_V(singleton, 0);
	ERR_FAIL_COND_V(!create_func, 0);
	Renderer *renderer = create_func();
	if (renderer && singleton != renderer) {
		memdelete(renderer);
		renderer = nullptr;
	}
	ERR_FAIL_COND_V(!renderer, 0);
	return renderer;
}

IRef<Material> Renderer::get_default_material() {
	if (default_material.is_null())
		default_material = make_material(this, {
				{ "color/ambient", Color(50, 50, 50, 255) },
				{ "color/diffuse", Color(190, 190, 190, 255) },
				{ "color/specular", Color(255, 255, 255, 255) },
				{ "color/emission", Color(0, 0, 0, 255) },
				{ "flags/visible", true },
				{ "flags/double_sided", false },
				{ "flags/invert_normals", false },
				{ "flags/shaded", true },
				{ "flags/draw_z", true },
				{ "flags/test_z", int(DEPTH_TEST_LESS) },
				{ "flags/wireframe", false },
				{ "vars/transparency", 0.0 },
				{ "vars/shininess", 0.2 },
				{ "vars/line_thickness", 1.0 },
				{ "vars/normalmap_depth", 0.5 },
		});
	return default_material;
}

IRef<Material> Renderer::get_gui_material() {
	if (gui_material.is_null())
		gui_material = make_material(this, {
				{ "color/ambient", Color(255, 255, 255, 255) },
				{ "color/diffuse", Color(255, 255, 255, 255) },
				{ "color/specular", Color(255, 255, 255, 255) },
				{ "color/emission", Color(0, 0, 0, 255) },
				{ "flags/visible", true },
				{ "flags/double_sided", true },
				{ "flags/invert_normals", false },
				{ "flags/shaded", false },
				{ "flags/draw_z", false },
				{ "flags/test_z", false }, // reaches the material as DEPTH_TEST_NONE
				{ "flags/wireframe", false },
				{ "vars/transparency", 0.0 },
				{ "vars/shininess", 0.2 },
				{ "vars/line_thickness", 1.0 },
				{ "vars/normalmap_depth", 0.5 },
		});
	return gui_material;
}

IRef<Material> Renderer::get_indicator_material() {
	if (indicator_material.is_null())
		indicator_material = make_material(this, {
				{ "flags/visible", true },
				{ "flags/double_sided", true },
				{ "flags/invert_normals", false },
				{ "flags/shaded", false },
				{ "flags/draw_z", true },
				{ "flags/wireframe", false },
				{ "vars/transparency", 0.0 },
				{ "vars/shininess", 0.0 },
				{ "vars/line_thickness", 1.0 },
		});
	return indicator_material;
}

IRef<Texture> Renderer::get_error_texture() {
	if (!error_texture.is_null())
		return error_texture;
	IRef<Texture> texture = create_texture();
	ERR_FAIL_COND_V(texture.is_null(), texture);
	Image image(256, 256, Image::FORMAT_RGB);
	for (int x = 0; x < 256; x++)
		for (int y = 0; y < 256; y++)
			image.put_pixel(x, y, error_texel(x, y));
	texture->load(image, Texture::FLAGS_DEFAULT);
	error_texture = texture;
	return error_texture;
}

IRef<Mesh> Renderer::get_test_cube() {
	if (!test_cube.is_null())
		return test_cube;
	IRef<Surface> surface = create_surface();
	ERR_FAIL_COND_V(surface.is_null(), IRef<Mesh>());
	surface->create(Surface::PRIMITIVE_TRIANGLES, Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_NORMAL | Surface::FORMAT_ARRAY_TEX_UV_0 | Surface::FORMAT_ARRAY_INDEX, 0, CUBE_VERTICES, CUBE_VERTICES);

	static const int slots[6] = { 0, 1, 2, 2, 3, 0 };
	static const double uvs[12] = { 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0 };
	Vector3 vertices[CUBE_VERTICES];
	Vector3 normals[CUBE_VERTICES];
	double tex_uv[CUBE_VERTICES * 2];
	for (int f = 0; f < CUBE_FACES; f++)
		for (int v = 0; v < 6; v++) {
			vertices[f * 6 + v] = cube_corner(f, slots[v]);
			normals[f * 6 + v] = cube_normal(f);
			tex_uv[(f * 6 + v) * 2] = uvs[v * 2];
			tex_uv[(f * 6 + v) * 2 + 1] = uvs[v * 2 + 1];
		}
	surface->set_array(Surface::ARRAY_VERTEX, real_array(vertices, CUBE_VERTICES));
	surface->set_array(Surface::ARRAY_NORMAL, real_array(normals, CUBE_VERTICES));
	surface->set_array(Surface::ARRAY_TEX_UV_0, real_array(tex_uv, CUBE_VERTICES * 2));
	surface->set_array(Surface::ARRAY_INDEX, int_sequence(CUBE_VERTICES));

	IRef<Material> material = create_material();
	ERR_FAIL_COND_V(material.is_null(), IRef<Mesh>());
	material->set("textures/diffuse", IObjRef(get_error_texture()));
	surface->set_material(material);

	IRef<Mesh> mesh = create_mesh();
	ERR_FAIL_COND_V(mesh.is_null(), mesh);
	mesh->add_surface(surface);
	test_cube = mesh;
	return test_cube;
}

// Bands of quads from pole to pole; the previous points carry over from
// one band to the next, as the strip of triangles is continuous.
IRef<Mesh> Renderer::make_sphere(int p_lats, int p_lons, float p_radius, const Vector3 &p_scale) {
	ERR_FAIL_COND_V(p_lats < 1 || p_lons < 1, IRef<Mesh>());
	// Counted in doubles: the product of two large counts overflows 64 bits.
	double vertices = 6.0 * (double(p_lats) + 1) * (double(p_lons) + 1) - 6;
	ERR_FAIL_COND_V(vertices * 3 > INT_MAX, IRef<Mesh>());
	int count = int(vertices);
	IRef<Surface> surface = create_surface();
	ERR_FAIL_COND_V(surface.is_null(), IRef<Mesh>());
	surface->create(Surface::PRIMITIVE_TRIANGLES, Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_NORMAL, 0, count, Surface::NO_INDEX_ARRAY);

	// Positions are the scaled points; normals point straight out of the
	// scaled surface with unit length, whatever the radius and scale (the
	// scaled point itself is a unit normal only on the unit sphere).
	DVector<double> reals, normal_reals;
	reals.resize(count * 3);
	normal_reals.resize(count * 3);
	{
		DVectorWriteLock<double> w(reals);
		DVectorWriteLock<double> wn(normal_reals);
		double *out = w.ptr();
		double *out_normal = wn.ptr();
		Vector3 prev0, prev1, prev_n0, prev_n1;
		for (int i = 0; out && out_normal && i <= p_lats; i++) {
			double lat0 = Math_PI * (double(i - 1) / p_lats - 0.5);
			double lat1 = Math_PI * (double(i) / p_lats - 0.5);
			for (int j = p_lons; j >= 0; j--) {
				double lng = 2 * Math_PI * double(j - 1) / p_lons;
				double x = Math::cos(lng), y = Math::sin(lng);
				Vector3 u0(x * Math::cos(lat0), Math::sin(lat0), y * Math::cos(lat0));
				Vector3 u1(x * Math::cos(lat1), Math::sin(lat1), y * Math::cos(lat1));
				Vector3 p0 = scaled(u0, p_radius, p_scale), p1 = scaled(u1, p_radius, p_scale);
				Vector3 n0 = scaled_normal(u0, p_scale), n1 = scaled_normal(u1, p_scale);
				if (i != 0 || j != p_lons) {
					out = put_vectors(out, { prev1, p0, prev0, p0, prev1, p1 });
					out_normal = put_vectors(out_normal, { prev_n1, n0, prev_n0, n0, prev_n1, n1 });
				}
				prev1 = p1;
				prev0 = p0;
				prev_n1 = n1;
				prev_n0 = n0;
			}
		}
	}
	Variant positions, normals;
	positions.set_real_array(reals);
	normals.set_real_array(normal_reals);
	surface->set_array(Surface::ARRAY_VERTEX, positions);
	surface->set_array(Surface::ARRAY_NORMAL, normals);

	IRef<Mesh> mesh = create_mesh();
	ERR_FAIL_COND_V(mesh.is_null(), mesh);
	mesh->add_surface(surface);
	return mesh;
}

Renderer::Renderer() {
	ERR_FAIL_COND(singleton && singleton!=this);
	singleton = this;
}

void Renderer::abandon_start() {
	if (singleton == this)
		singleton = nullptr;
}

// Only the renderer that is the singleton clears it, so deleting a second
// one never orphans the first.
Renderer::~Renderer() {
	script_detach(this);
	if (singleton == this)
		singleton = nullptr;
	test_cube.unref();
	error_texture.unref();
	indicator_material.unref();
	gui_material.unref();
	default_material.unref();
}
