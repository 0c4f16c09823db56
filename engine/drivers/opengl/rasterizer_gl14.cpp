// The OpenGL 1.4 replay of a render list: state, lights, primitives,
// surface batches with processor skinning, and screen copies.
#include "drivers/opengl/rasterizer_gl14.h"

#include <cstring>

#include "drivers/opengl/gl_calls.h"
#include "types/dvector_lock.h"

namespace {

typedef RenderListGL14 RL;

const GLenum PRIMITIVE_MODES[] = { GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_LINE_LOOP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN };
const GLenum DEPTH_FUNCS[] = { GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS };
const GLenum IMMEDIATE_MODES[] = { GL_POINTS, GL_LINES, GL_TRIANGLES, GL_QUADS };

// The bone check's report names the weight pair, as its condition would.
const char *const BONE_REPORTS[4] = {
	"Condition ' bone_ptr[0<<1] >= skeleton_size ' failed. Continuing..:",
	"Condition ' bone_ptr[1<<1] >= skeleton_size ' failed. Continuing..:",
	"Condition ' bone_ptr[2<<1] >= skeleton_size ' failed. Continuing..:",
	"Condition ' bone_ptr[3<<1] >= skeleton_size ' failed. Continuing..:"
};

// Puts back the client arrays and buffer bindings the rest of the engine
// expects when a replay ends, however it ends, and lets go of the default
// material the replay held.
class ReplayEnd {
	GLStateCache &state;
	IRef<Material_GL> &default_material;

public:
	ReplayEnd(GLStateCache &p_state, IRef<Material_GL> &p_default_material) :
			state(p_state), default_material(p_default_material) {}
	~ReplayEnd() {
		state.end_replay();
		default_material.unref();
	}
	ReplayEnd(const ReplayEnd &) = delete;
	ReplayEnd &operator=(const ReplayEnd &) = delete;
};

constexpr unsigned VERTEX_ARRAY_BIT = GLStateCache::client_array_bit(GL_VERTEX_ARRAY);
constexpr unsigned NORMAL_ARRAY_BIT = GLStateCache::client_array_bit(GL_NORMAL_ARRAY);
constexpr unsigned COLOR_ARRAY_BIT = GLStateCache::client_array_bit(GL_COLOR_ARRAY);
constexpr unsigned TEXTURE_COORD_ARRAY_BIT = GLStateCache::client_array_bit(GL_TEXTURE_COORD_ARRAY);

void color_to_floats(const Color &p_color, float p_alpha, GLfloat *r_rgba) {
	r_rgba[0] = p_color.r / 255.0f;
	r_rgba[1] = p_color.g / 255.0f;
	r_rgba[2] = p_color.b / 255.0f;
	r_rgba[3] = p_alpha;
}

} // namespace

int Rasterizer_GL14::light_binding_counter = 0;

void Rasterizer_GL14::clear(const RL::Clear *p_clear) {
	state.set_depth_mask(true);
	GLbitfield mask = 0;
	if (p_clear->flags & Renderer::CLEAR_COLOR) {
		const Color &c = p_clear->color;
		gl.ClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
		mask |= GL_COLOR_BUFFER_BIT;
	}
	if (p_clear->flags & Renderer::CLEAR_DEPTH) {
		gl.ClearDepth(p_clear->depth);
		mask |= GL_DEPTH_BUFFER_BIT;
	}
	if (p_clear->flags & Renderer::CLEAR_STENCIL)
		mask |= GL_STENCIL_BUFFER_BIT;
	gl.Clear(mask);
}

// The product is formed here rather than by glMultMatrixf: one matrix call
// a draw instead of two, each of which has the driver revalidate its
// transform state.
void Rasterizer_GL14::load_modelview(const float *p_world) {
	state.set_matrix_mode(GL_MODELVIEW);
	Matrix4 world_matrix;
	memcpy(world_matrix.m, p_world, sizeof(world_matrix.m));
	Matrix4 modelview = view * world_matrix;
	gl.LoadMatrixf(modelview.m);
}

void Rasterizer_GL14::set_matrix(const RL::SetMatrix *p_set_matrix) {
	Matrix4 matrix;
	memcpy(matrix.m, p_set_matrix->matrix, sizeof(matrix.m));
	switch (p_set_matrix->matrix_mode) {
		case Renderer::MATRIX_PROJECTION:
			projection = matrix;
			state.set_matrix_mode(GL_PROJECTION);
			gl.LoadMatrixf(projection.m);
			break;
		case Renderer::MATRIX_CAMERA:
			view = matrix;
			view.set_as_inverse();
			load_modelview(world.m);
			break;
		case Renderer::MATRIX_WORLD:
			world = matrix;
			load_modelview(world.m);
			break;
	}
}

void Rasterizer_GL14::set_fog(const RL::SetFog *p_fog) {
	if (p_fog->mode == Renderer::FOG_DISABLED) {
		gl.Disable(GL_FOG);
		return;
	}
	gl.Enable(GL_FOG);
	GLfloat mode = p_fog->mode == Renderer::FOG_EXP ? GL_EXP : (p_fog->mode == Renderer::FOG_EXP2 ? GL_EXP2 : GL_LINEAR);
	GLfloat source = GL_FRAGMENT_DEPTH; // the recorded source is not used
	GLfloat color[4];
	color_to_floats(p_fog->color, p_fog->color.a / 255.0f, color);
	gl.Fogfv(GL_FOG_MODE, &mode);
	gl.Fogfv(GL_FOG_DENSITY, &p_fog->density);
	gl.Fogfv(GL_FOG_START, &p_fog->start);
	gl.Fogfv(GL_FOG_END, &p_fog->end);
	gl.Fogfv(GL_FOG_INDEX, &p_fog->index);
	gl.Fogfv(GL_FOG_COLOR, color);
	gl.Fogfv(GL_FOG_COORDINATE_SOURCE, &source);
}

void Rasterizer_GL14::set_texture(const Texture_GL *p_texture) {
	state.set_enabled(GL_TEXTURE_2D, true);
	gl.ActiveTextureARB(GL_TEXTURE0);
	gl.BindTexture(GL_TEXTURE_2D, p_texture ? p_texture->get_gl_name() : 0);
	gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void Rasterizer_GL14::set_blending(bool p_alpha) {
	state.set_enabled(GL_BLEND, p_alpha);
	state.set_depth_mask(!p_alpha);
}

void Rasterizer_GL14::set_material_colors(const Material_GL *p_material) {
	GLfloat rgba[4];
	color_to_floats(p_material->colors[Material_GL::COLOR_AMBIENT], 1.0f, rgba);
	gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, rgba);
	color_to_floats(p_material->colors[Material_GL::COLOR_DIFFUSE], 1.0f - p_material->vars[Material_GL::VAR_TRANSPARENCY], rgba);
	gl.Color4f(rgba[0], rgba[1], rgba[2], rgba[3]);
	gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, rgba);
	color_to_floats(p_material->colors[Material_GL::COLOR_SPECULAR], 1.0f, rgba);
	gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, rgba);
	color_to_floats(p_material->colors[Material_GL::COLOR_EMISSION], 1.0f, rgba);
	gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, rgba);
	// GL refuses a shininess outside 0..128 and keeps the previous one.
	float shininess = p_material->vars[Material_GL::VAR_SHININESS] * 255.0f;
	gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess < 0 ? 0 : (shininess > 128 ? 128 : shininess));
}

void Rasterizer_GL14::set_material_flags(const Material_GL *p_material) {
	const bool *flags = p_material->flags;
	state.set_enabled(GL_CULL_FACE, !flags[Material_GL::FLAG_DOUBLE_SIDED]);
	if (!flags[Material_GL::FLAG_DOUBLE_SIDED])
		gl.CullFace(flags[Material_GL::FLAG_INVERT_NORMALS] ? GL_FRONT : GL_BACK);
	state.set_enabled(GL_LIGHTING, flags[Material_GL::FLAG_SHADED]);
	state.set_enabled(GL_ALPHA_TEST, flags[Material_GL::FLAG_SCISSOR_ALPHA]);
	if (flags[Material_GL::FLAG_SCISSOR_ALPHA])
		gl.AlphaFunc(GL_GREATER, p_material->vars[Material_GL::VAR_SCISSOR_ALPHA_TRESHOLD]);
	int test_z = p_material->depth_test;
	if (test_z == Renderer::DEPTH_TEST_NONE)
		state.set_enabled(GL_DEPTH_TEST, false);
	else if (test_z >= Renderer::DEPTH_TEST_NEVER && test_z <= Renderer::DEPTH_TEST_ALWAYS) {
		state.set_enabled(GL_DEPTH_TEST, true);
		gl.DepthFunc(DEPTH_FUNCS[test_z - Renderer::DEPTH_TEST_NEVER]);
	}
	state.set_depth_mask(flags[Material_GL::FLAG_DRAW_Z]);
	bool wireframe = flags[Material_GL::FLAG_WIREFRAME];
	gl.LineWidth(wireframe ? p_material->vars[Material_GL::VAR_LINE_THICKNESS] : 1.0f);
	gl.PolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

void Rasterizer_GL14::set_material(const Material_GL *p_material) {
	state.set_enabled(GL_COLOR_MATERIAL, true);
	gl.ColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
	gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	set_material_colors(p_material);
	set_material_flags(p_material);
	applied_material = p_material;
	current_color_changed = false;
}

// Primitives send their own colour before every point, so what they need
// of a material is the rest of what set_material sets, and nothing else in
// the replay changes that but set_material itself. (Surface passes rely on
// the material's colour as well: use_surface_material.)
void Rasterizer_GL14::use_material(const Material_GL *p_material) {
	if (p_material != applied_material)
		set_material(p_material);
}

// Of what set_material put in place, only the current colour (primitives'
// colours, colour arrays) and the depth mask (set_blending, clears) change
// without it, so a material still in place needs only its depth mask back.
// Redundant material state costs the driver a revalidation on every draw.
void Rasterizer_GL14::use_surface_material(const Material_GL *p_material) {
	if (p_material != applied_material || current_color_changed) {
		set_material(p_material);
		return;
	}
	state.set_depth_mask(p_material->flags[Material_GL::FLAG_DRAW_Z]);
}

// Lights still in the list keep their units; the others are switched off,
// then the new ones take the free units in list order. Null entries (from
// null references) are skipped.
void Rasterizer_GL14::setup_lights(Light_GL *const *p_lights, int p_count) {
	light_binding_counter++;
	for (int i = 0; i < p_count; i++)
		if (p_lights[i]) {
			p_lights[i]->light_stamp = light_binding_counter;
			p_lights[i]->light_bound = false;
		}
	for (int j = 0; j < MAX_GL_LIGHTS; j++) {
		Light_GL *held = gl_lights[j].ptr();
		if (held && held->light_stamp == light_binding_counter) {
			held->light_bound = true;
			continue;
		}
		gl_lights[j] = IRef<Light_GL>();
		state.set_enabled(GL_LIGHT0 + j, false);
	}
	int unit = 0;
	for (int i = 0; i < p_count; i++) {
		Light_GL *light = p_lights[i];
		if (!light || light->light_bound)
			continue;
		while (unit < MAX_GL_LIGHTS && !gl_lights[unit].is_null())
			unit++;
		if (unit == MAX_GL_LIGHTS)
			return; // the units ran out: the rest are left out
		gl_lights[unit] = IRef<Light_GL>(light);
		light->light_bound = true; // a light listed twice takes one unit
		program_light(unit++);
	}
}

void Rasterizer_GL14::program_light(int p_idx) {
	ERR_FAIL_INDEX(p_idx, MAX_GL_LIGHTS);
	ERR_FAIL_COND(gl_lights[p_idx].is_null());
	const Light_GL *light = gl_lights[p_idx].ptr();
	GLenum unit = GL_LIGHT0 + p_idx;
	state.set_enabled(unit, true);
	GLfloat rgba[4];
	color_to_floats(light->get_ambient(), light->get_ambient().a / 255.0f, rgba);
	gl.Lightfv(unit, GL_AMBIENT, rgba);
	color_to_floats(light->get_diffuse(), light->get_diffuse().a / 255.0f, rgba);
	gl.Lightfv(unit, GL_DIFFUSE, rgba);
	color_to_floats(light->get_specular(), light->get_specular().a / 255.0f, rgba);
	gl.Lightfv(unit, GL_SPECULAR, rgba);
	if (light->get_mode() != Light::MODE_DIRECTIONAL)
		return;
	state.set_matrix_mode(GL_MODELVIEW);
	gl.PushMatrix();
	gl.LoadIdentity();
	Vector3 direction(0, 1, 0);
	(view * light->get_matrix()).transform_no_translation(direction);
	direction.normalize();
	const GLfloat position[4] = { direction.x, direction.y, direction.z, 0 };
	gl.Lightfv(unit, GL_POSITION, position);
	gl.PopMatrix();
}

namespace {

// Sends the points of consecutive primitives inside one glBegin/glEnd. A
// colour or normal equal to the current one is not sent again: the
// current values are GL state, so the points come out the same.
class ImmediatePoints {
	enum ColorSent {
		NO_COLOR,
		RECORDED_COLOR, // color
		WHITE // of primitives without colours
	};
	ColorSent color_sent = NO_COLOR;
	Color color;
	Sint8 normal[3] = { 0, 0, 0 };
	bool normal_sent = false;

	void send_white() {
		if (color_sent == WHITE)
			return;
		color_sent = WHITE;
		gl.Color4f(255.0f, 255.0f, 255.0f, 255.0f); // GL clamps to white
	}

	void send_color(const Color &p_color) {
		if (color_sent == RECORDED_COLOR && p_color.to_32() == color.to_32())
			return;
		color_sent = RECORDED_COLOR;
		color = p_color;
		// GL takes each byte as byte / 255, the float that would be sent
		// otherwise; Mesa takes bytes in immediate mode at less cost.
		gl.Color4ub(p_color.r, p_color.g, p_color.b, p_color.a);
	}

	void send_normal(const Sint8 *p_normal) {
		if (normal_sent && memcmp(normal, p_normal, sizeof(normal)) == 0)
			return;
		memcpy(normal, p_normal, sizeof(normal));
		normal_sent = true;
		gl.Normal3f(p_normal[0] / 127.0f, p_normal[1] / 127.0f, p_normal[2] / 127.0f);
	}

public:
	void send(const RL::PrimitiveElement *p_element) {
		if (!p_element->colors)
			send_white();
		int points = p_element->get_point_count();
		for (int i = 0; i < points; i++) {
			if (p_element->normals)
				send_normal(p_element->normals + i * 3);
			if (p_element->colors)
				send_color(p_element->colors[i]);
			if (p_element->uvs)
				gl.TexCoord2f(p_element->uvs[i * 2], p_element->uvs[i * 2 + 1]);
			const float *v = p_element->vertices + i * 3;
			gl.Vertex3f(v[0], v[1], v[2]);
		}
	}
};

// A sorted block visits its elements out of buffer order; fetching the
// ones a few places ahead hides most of the wait for memory. A primitive's
// arrays follow it in the buffer, so its first lines hold them too.
void prefetch_element(const RL &p_list, int p_index) {
	enum { AHEAD = 8, LINES = 4, LINE = 64 };
	if (p_index + AHEAD >= p_list.get_element_count())
		return;
	const char *element = reinterpret_cast<const char *>(p_list.get_element(p_index + AHEAD));
	for (int line = 0; line < LINES; line++)
		__builtin_prefetch(element + line * LINE);
}

bool has_uvs(const RL::PrimitiveElement *p_element) {
	return p_element->primitive_flags & RL::PRIMITIVE_HAS_UVS;
}

// Null world matrices (recorded outside a block) keep the current one.
bool same_world(const float *p_a, const float *p_b) {
	return p_a == p_b || (p_a && p_b && memcmp(p_a, p_b, 16 * sizeof(float)) == 0);
}

} // namespace

bool Rasterizer_GL14::same_lights(const RL::Visual *p_a, const RL::Visual *p_b) {
	if (p_a->light_count != p_b->light_count || !p_a->lights != !p_b->lights)
		return false;
	if (p_a->lights == p_b->lights)
		return true;
	for (int i = 0; i < p_a->light_count; i++)
		if (p_a->lights[i] != p_b->lights[i])
			return false;
	return true;
}

// Whether p_next draws with exactly the state p_first sets up: same kind,
// material, texture, blending, lights and world matrix.
bool Rasterizer_GL14::joins_primitives(const PrimitiveElement *p_first, const RL::Element *p_next) {
	if (p_next->element_type != RL::TYPE_PRIMITIVE)
		return false;
	const PrimitiveElement *next = static_cast<const PrimitiveElement *>(p_next);
	if (!next->vertices || next->get_point_count() != p_first->get_point_count() || next->material != p_first->material || next->has_alpha != p_first->has_alpha)
		return false;
	if (has_uvs(next) != has_uvs(p_first) || (has_uvs(next) && next->texture != p_first->texture))
		return false;
	return same_lights(p_first, next) && same_world(p_first->world_matrix, next->world_matrix);
}

void Rasterizer_GL14::set_primitive_state(const PrimitiveElement *p_element) {
	if (p_element->material)
		use_material(p_element->material);
	if (p_element->lights)
		setup_lights(p_element->lights, p_element->light_count);
	if (p_element->world_matrix)
		load_modelview(p_element->world_matrix);
	if (has_uvs(p_element) && p_element->texture) {
		state.set_enabled(GL_TEXTURE_2D, true);
		gl.BindTexture(GL_TEXTURE_2D, p_element->texture->get_gl_name());
	} else if (!has_uvs(p_element))
		state.set_enabled(GL_TEXTURE_2D, false);
	set_blending(p_element->has_alpha);
}

int Rasterizer_GL14::replay_primitives(const RenderListGL14 &p_list, int p_index) {
	const PrimitiveElement *first = static_cast<const PrimitiveElement *>(p_list.get_element(p_index));
	// An element whose arrays did not fit in the list has nothing to draw.
	if (!first->vertices)
		return p_index;
	set_primitive_state(first);
	GLenum mode = IMMEDIATE_MODES[first->get_point_count() - 1];
	gl.Begin(mode);
	ImmediatePoints points; // the current colour and normal outlast glEnd
	points.send(first);
	int next = p_index + 1;
	for (; next < p_list.get_element_count() && joins_primitives(first, p_list.get_element(next)); next++) {
		prefetch_element(p_list, next);
		if ((next - p_index) % PRIMITIVES_PER_FLUSH == 0) {
			gl.End();
			gl.Flush();
			gl.Begin(mode);
		}
		points.send(static_cast<const PrimitiveElement *>(p_list.get_element(next)));
	}
	gl.End();
	current_color_changed = true;
	if (has_uvs(first) && first->texture)
		state.set_enabled(GL_TEXTURE_2D, false);
	return next - 1;
}

void Rasterizer_GL14::copy_screen_to_texture(Texture_GL *t) {
	if (!t)
		return; // the record of the texture did not fit in the list
	ERR_FAIL_COND(!t->is_active());
	GLfloat vp[4] = { 0, 0, 0, 0 };
	gl.GetFloatv(GL_VIEWPORT, vp);
	int x = int(vp[0]), y = int(vp[1]), w = int(vp[2]), h = int(vp[3]);
	ERR_FAIL_COND(w <= 0 || h <= 0 || size_overflows(size_t(w) * h, 3));
	DVector<Uint8> imgdata;
	imgdata.resize(w * h * 3);
	ERR_FAIL_COND(imgdata.size() != (vp[2]*vp[3]*3));
	{
		DVectorWriteLock<Uint8> pixels(imgdata);
		ERR_FAIL_COND(!pixels.ptr());
		for (int row = y; row < y + h; row++)
			gl.ReadPixels(x, row, w, 1, GL_RGB, GL_UNSIGNED_BYTE, pixels.ptr() + (row - y) * w * 3);
	}
	Image image(w, h, Image::FORMAT_RGB, imgdata);
	image.resize(t->get_width(), t->get_height(), Image::INTERPOLATE_BILINEAR);
	image.flip_h(); // GL rows run bottom to top
	t->paste_area(0, 0, image);
}

void Rasterizer_GL14::replay(const RenderListGL14 &p_list) {
	projection = Matrix4();
	world = Matrix4();
	view = Matrix4();
	for (IRef<Light_GL> &unit : gl_lights)
		unit = IRef<Light_GL>();
	applied_material = nullptr; // GL state may have changed since the last frame
	state.begin_replay();
	ReplayEnd end(state, default_material);
	int count = p_list.get_element_count();
	for (int i = 0; i < count; i++) {
		const RL::Element *e = p_list.get_element(i);
		switch (e->element_type) {
			case RL::TYPE_CLEAR: clear(static_cast<const RL::Clear *>(e)); break;
			case RL::TYPE_SET_LIGHTS: {
				const RL::SetLights *lights = static_cast<const RL::SetLights *>(e);
				setup_lights(lights->lights, lights->light_count);
			} break;
			case RL::TYPE_SET_MATRIX: set_matrix(static_cast<const RL::SetMatrix *>(e)); break;
			case RL::TYPE_SET_MATERIAL: {
				const Material_GL *material = static_cast<const RL::SetMaterial *>(e)->material;
				if (material)
					use_material(material);
			} break;
			case RL::TYPE_SET_FOG: set_fog(static_cast<const RL::SetFog *>(e)); break;
			case RL::TYPE_SET_TEXTURE: set_texture(static_cast<const RL::SetTexture *>(e)->texture); break;
			case RL::TYPE_PRIMITIVE: i = replay_primitives(p_list, i); break;
			case RL::TYPE_SURFACE: i = replay_surfaces(p_list, i); break;
			case RL::TYPE_COPY_SCREEN_TO_TEXTURE: copy_screen_to_texture(static_cast<const RL::CopyScreenToTexture *>(e)->texture); break;
			default: break; // scene begin and end draw nothing
		}
	}
}

// ---- surfaces ----

bool Rasterizer_GL14::joins_batch(const SurfaceElement *p_first, const RL::Element *p_next) {
	if (p_next->element_type != RL::TYPE_SURFACE)
		return false;
	const SurfaceElement *next = static_cast<const SurfaceElement *>(p_next);
	if (next->surface != p_first->surface || next->skeleton != p_first->skeleton || next->material != p_first->material)
		return false;
	return same_lights(p_first, next);
}

int Rasterizer_GL14::replay_surfaces(const RenderListGL14 &p_list, int p_index) {
	const SurfaceElement *first = static_cast<const SurfaceElement *>(p_list.get_element(p_index));
	batch[0] = first;
	batch_size = 1;
	int count = p_list.get_element_count();
	while (p_index + batch_size < count && batch_size < MAX_BATCH && joins_batch(first, p_list.get_element(p_index + batch_size))) {
		batch[batch_size] = static_cast<const SurfaceElement *>(p_list.get_element(p_index + batch_size));
		batch_size++;
	}
	set_blending(first->has_alpha);
	if (first->lights)
		setup_lights(first->lights, first->light_count);
	draw_batch();
	return p_index + batch_size - 1;
}

// Points the client arrays into the open vertex storage; false when the
// vertex array was never set.
bool Rasterizer_GL14::point_arrays(Surface_GL14 *surf, const Uint8 *p_base, const Uint8 *&r_weights, bool &r_indexed) {
	unsigned wanted = 0;
	for (int i = 0; i < surf->array_count; i++) {
		const Surface_GL14::ArrayRecord &a = surf->array[i];
		if (!a.configured) {
			ERR_FAIL_COND_V(a.type==Surface::ARRAY_VERTEX, false);
			ERR_CONTINUE(!a.configured);
		}
		const Uint8 *address = p_base + a.offset;
		if (a.type == Surface::ARRAY_VERTEX) {
			wanted |= VERTEX_ARRAY_BIT;
			gl.VertexPointer(3, GL_FLOAT, surf->stride, address);
		} else if (a.type == Surface::ARRAY_NORMAL) {
			wanted |= NORMAL_ARRAY_BIT;
			gl.NormalPointer(GL_FLOAT, surf->stride, address);
		} else if (a.type == Surface::ARRAY_COLOR) {
			wanted |= COLOR_ARRAY_BIT;
			gl.ColorPointer(4, GL_UNSIGNED_BYTE, surf->stride, address);
		} else if (a.type >= Surface::ARRAY_TEX_UV_0 && a.type <= Surface::ARRAY_TEX_UV_7) {
			wanted |= TEXTURE_COORD_ARRAY_BIT;
			gl.TexCoordPointer(2, GL_FLOAT, surf->stride, address);
		} else if (a.type == Surface::ARRAY_WEIGHTS)
			r_weights = address;
		else if (a.type == Surface::ARRAY_INDEX)
			r_indexed = true;
	}
	state.set_client_arrays(wanted);
	return true;
}

// Positions only, into skin_buffer: each vertex sums up to four bones'
// transforms scaled by weight / 255 (weights are not normalised).
void Rasterizer_GL14::skin(Surface_GL14 *surf, const Skeleton_GL *p_skeleton, const Uint8 *p_base, const Uint8 *p_weights) {
	int skeleton_size = p_skeleton->get_bone_count();
	gl.VertexPointer(3, GL_FLOAT, 0, skin_buffer);
	const Surface_GL14::ArrayRecord *vertex = surf->get_array_record(Surface::ARRAY_VERTEX);
	for (int i = 0; i < surf->array_len; i++) {
		Vector3 p;
		memcpy(&p, p_base + vertex->offset + surf->stride * i, sizeof(p));
		const Uint8 *bone_ptr = p_weights + surf->stride * i;
		Vector3 result;
		for (int k = 0; k < 4; k++) {
			int bone = bone_ptr[k << 1], weight = bone_ptr[(k << 1) + 1];
			if (bone >= skeleton_size) {
				_ERR_REPORT(BONE_REPORTS[k]);
				break;
			}
			Vector3 moved = p;
			p_skeleton->get_bone_matrix(bone).transform(moved);
			result += moved * (weight / 255.0f);
			if (weight == 0)
				break;
		}
		skin_buffer[i] = result;
	}
}

void Rasterizer_GL14::draw_pass(Surface_GL14 *surf, const Material_GL *p_material, bool p_indexed, const Uint8 *p_indices) {
	const Texture_GL *diffuse = p_material->textures[Material_GL::TEXTURE_DIFFUSE].ptr();
	const Texture_GL *reflection = diffuse ? nullptr : p_material->textures[Material_GL::TEXTURE_REFLECTION].ptr();
	const Texture_GL *bound = diffuse ? diffuse : reflection;
	state.set_enabled(GL_TEXTURE_2D, bound);
	if (bound)
		gl.BindTexture(GL_TEXTURE_2D, bound->get_gl_name());
	if (reflection) {
		static const GLint sphere_map = GL_SPHERE_MAP;
		state.set_enabled(GL_TEXTURE_GEN_S, true);
		state.set_enabled(GL_TEXTURE_GEN_T, true);
		gl.TexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &sphere_map);
		gl.TexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &sphere_map);
	}
	GLenum mode = PRIMITIVE_MODES[(unsigned)surf->primitive < 7 ? surf->primitive : Surface::PRIMITIVE_POINTS];
	// The index width is the one the surface stored its indices with.
	GLenum index_type = surf->get_index_size() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
	bool draw_indexed = p_indexed && surf->index_array_len > 0 && (surf->use_VBO || p_indices);
	for (int i = 0; i < batch_size; i++) {
		load_modelview(batch[i]->world_matrix ? batch[i]->world_matrix : world.m);
		if (draw_indexed)
			gl.DrawElements(mode, surf->index_array_len, index_type, p_indices);
		else if (!p_indexed || surf->index_array_len <= 0)
			gl.DrawArrays(mode, 0, surf->array_len);
	}
	if (surf->get_array_record(Surface::ARRAY_COLOR))
		current_color_changed = true; // GL leaves the current colour undefined
	if (bound)
		state.set_enabled(GL_TEXTURE_2D, false);
	if (reflection) {
		state.set_enabled(GL_TEXTURE_GEN_S, false);
		state.set_enabled(GL_TEXTURE_GEN_T, false);
	}
}

void Rasterizer_GL14::draw_passes(Surface_GL14 *surf, Material_GL *material, bool p_indexed, const Uint8 *p_indices) {
	int passes = 0;
	for (Material_GL *pass = material; pass; pass = pass->next_pass.ptr()) {
		if (passes++ == MAX_MATERIAL_PASSES) {
			ERR_PRINT("Material pass chain longer than MAX_MATERIAL_PASSES: the rest is not drawn.");
			break;
		}
		use_surface_material(pass);
		draw_pass(surf, pass, p_indexed, p_indices);
	}
	Material_GL *extra = batch[0]->material;
	if (extra) {
		use_surface_material(extra);
		draw_pass(surf, extra, p_indexed, p_indices);
	}
}

namespace {

// Storage opened for one batch. A buffer object stays bound after the
// batch, for the next one to find in place (the replay unbinds it at its
// end); memory blocks are handed to GL with no buffer bound and unlocked
// on every way out.
class SurfaceStorage {
	Surface_GL14 *surface;
	GLStateCache &state;
	bool indices_locked = false;

	const Uint8 *open(GLenum p_target, GLuint p_buffer, bool p_index) {
		if (!surface->uses_buffer_objects())
			state.bind_buffer(p_target, 0);
		const Uint8 *base = p_index ? surface->open_index_storage() : surface->open_vertex_storage();
		if (surface->uses_buffer_objects())
			state.note_buffer_bound(p_target, p_buffer);
		return base;
	}

public:
	const Uint8 *vertices;
	const Uint8 *indices = nullptr;

	void open_indices(GLuint p_buffer) {
		indices = open(GL_ELEMENT_ARRAY_BUFFER_ARB, p_buffer, true);
		indices_locked = !surface->uses_buffer_objects();
	}

	SurfaceStorage(Surface_GL14 *p_surface, GLuint p_buffer, GLStateCache &p_state) :
			surface(p_surface), state(p_state), vertices(open(GL_ARRAY_BUFFER_ARB, p_buffer, false)) {}
	~SurfaceStorage() {
		if (surface->uses_buffer_objects())
			return;
		if (indices_locked)
			surface->close_index_storage();
		surface->close_vertex_storage();
	}
	SurfaceStorage(const SurfaceStorage &) = delete;
	SurfaceStorage &operator=(const SurfaceStorage &) = delete;
};

} // namespace

Material_GL *Rasterizer_GL14::get_default_material() {
	if (default_material.is_null() && Renderer::get_singleton())
		default_material = Renderer::get_singleton()->get_default_material();
	return default_material.ptr();
}

void Rasterizer_GL14::draw_batch() {
	const SurfaceElement *first = batch[0];
	Surface_GL14 *surf = first->surface;
	ERR_FAIL_COND(!surf);
	ERR_FAIL_COND(!surf->configured);
	ERR_FAIL_COND(!surf->use_VBO && surf->vertex_mem.is_null());
	Material_GL *material = surf->get_material_gl().ptr();
	if (!material)
		material = get_default_material();
	SurfaceStorage storage(surf, surf->vertex_id, state);
	set_blending(first->has_alpha || (first->material && first->material->has_alpha()));
	const Uint8 *weights = nullptr;
	bool indexed = false;
	if (!point_arrays(surf, storage.vertices, weights, indexed))
		return;
	const Skeleton_GL *skeleton = first->skeleton;
	if (skeleton && skeleton->get_bone_count() > 0 && weights && storage.vertices && surf->array_len < SKIN_BUFFER_SIZE)
		skin(surf, skeleton, storage.vertices, weights);
	ERR_FAIL_COND(!material);
	if (indexed && surf->index_array_len > 0)
		storage.open_indices(surf->index_id);
	draw_passes(surf, material, indexed, storage.indices);
}

Rasterizer_GL14::Rasterizer_GL14() {
	static_assert(sizeof(Vector3) == 3 * sizeof(GLfloat), "skin_buffer is handed to GL as packed floats");
	skin_buffer = memnew_arr(Vector3, SKIN_BUFFER_SIZE);
}

Rasterizer_GL14::~Rasterizer_GL14() {
	if (skin_buffer)
		memdelete_arr(skin_buffer);
}
