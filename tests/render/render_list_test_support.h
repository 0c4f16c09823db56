#ifndef RENDER_LIST_TEST_SUPPORT_H
#define RENDER_LIST_TEST_SUPPORT_H

#include "drivers/opengl/rasterizer_gl14.h"
#include "render_test_support.h"

// Resources for recording and replaying lists without GL: the recording
// renderer's in-memory classes, built in a line each.
class RenderListTest : public RenderTest {
protected:
	typedef RenderListGL14 RL;

	IRef<Material_GL> material(const Color &p_diffuse = Color(180, 180, 180, 255), bool p_shaded = true) {
		IRef<Material_GL> m = r()->create_material();
		m->colors[Material_GL::COLOR_DIFFUSE] = p_diffuse;
		m->flags[Material_GL::FLAG_SHADED] = p_shaded;
		return m;
	}

	IRef<Light_GL> light() { return r()->create_light(); }

	// A surface of p_vertices (x, y, z each), with per-vertex colours,
	// indices and weights (8 bytes per vertex) when given.
	IRef<Surface_GL14> surface(const std::vector<double> &p_vertices, const std::vector<int> &p_colors = {}, const std::vector<int> &p_indices = {}, const std::vector<Uint8> &p_weights = {}, int p_primitive = Surface::PRIMITIVE_TRIANGLES) {
		IRef<Surface_GL14> s = r()->create_surface();
		int format = Surface::FORMAT_ARRAY_VERTEX | (p_colors.empty() ? 0 : Surface::FORMAT_ARRAY_COLOR) | (p_indices.empty() ? 0 : Surface::FORMAT_ARRAY_INDEX) | (p_weights.empty() ? 0 : Surface::FORMAT_ARRAY_WEIGHTS);
		int count = int(p_vertices.size() / 3);
		s->create(p_primitive, format, 0, count, p_indices.empty() ? Surface::NO_INDEX_ARRAY : int(p_indices.size()));
		s->set_array(Surface::ARRAY_VERTEX, reals(p_vertices));
		if (!p_colors.empty())
			s->set_array(Surface::ARRAY_COLOR, ints(p_colors));
		if (!p_indices.empty())
			s->set_array(Surface::ARRAY_INDEX, ints(p_indices));
		if (!p_weights.empty()) {
			DVector<Uint8> bytes;
			bytes.resize(p_weights.size());
			for (size_t i = 0; i < p_weights.size(); i++)
				bytes.set(i, p_weights[i]);
			Variant v;
			v.set_byte_array(bytes);
			s->set_array(Surface::ARRAY_WEIGHTS, v);
		}
		return s;
	}

	// A triangle around p_center, one unit wide.
	IRef<Surface_GL14> triangle_at(const Vector3 &p_center) {
		const Vector3 &c = p_center;
		return surface({ c.x - 0.5, c.y - 0.5, c.z, c.x + 0.5, c.y - 0.5, c.z, c.x, c.y + 0.5, c.z });
	}

	static Matrix4 translation(real_t p_x, real_t p_y, real_t p_z) {
		Matrix4 m;
		m.load_translate(p_x, p_y, p_z);
		return m;
	}

	static const RL::Visual *visual(const RL &p_list, int p_index) {
		return static_cast<const RL::Visual *>(p_list.get_element(p_index));
	}
};

#endif
