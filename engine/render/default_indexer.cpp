// The default spatial indexer: frustum culling, per-object lights and the
// scene block of a camera's render.
#include "render/default_indexer.h"

#include "render/renderer.h"
#include "types/math/convex_group.h"
#include "types/flag_scope.h"

// Keeps objects in an octree and turns each camera render into callbacks and renderer records. An
// object's box signal is bound to the indexer, so setting a box refiles the object in the tree.
// render() culls once into cull_buffer, and both the visible pass and the draw pass walk that one
// result. Lights added by visible callbacks are stamped with render_pass, and drawing uses an
// object's lights only if the stamp is current. The rendering flag ties it together: while it is
// set, removals are queued and segment queries are refused.
void DefaultObject::set_visible_callback(const Method1<const SpatialRenderData &> &p_method) {
	visible_signal.clear();
	visible_signal.connect(p_method);
}

void DefaultObject::set_draw_callback(const Method1<const SpatialRenderData &> &p_method) {
	draw_signal.clear();
	draw_signal.connect(p_method);
}

SpatialObject *DefaultIndexer::create_spatial_object() {
	Element *e = octree.create_element(Rect3()); // an empty box: not in the tree yet
	ERR_FAIL_COND_V(!e, nullptr);
	// The object lives inside its element, so destroying the element destroys the object too.
	DefaultObject *object = &e->data;
	object->element = e;
	object->indexer = this;
	Method2<const Rect3 &, DefaultObject *> changed;
	changed.set(this, &DefaultIndexer::on_object_aabb_changed);
	Method1<const Rect3 &> bound;
	bound.bind(changed, object);
	object->aabb_signal.connect(bound);
	return object;
}

void DefaultIndexer::on_object_aabb_changed(const Rect3 &p_aabb, DefaultObject *p_object) {
	// A removed object has already left the tree; moving it would file an element that is waiting
	// to be destroyed.
	if (p_object->removed)
		return;
	octree.move(element_of(p_object), p_aabb);
}

void DefaultIndexer::destroy(Element *p_element) {
	memdelete(p_element);
}

void DefaultIndexer::remove_spatial_object(SpatialObject *p_object) {
	DefaultObject *object = dynamic_cast<DefaultObject *>(p_object);
	ERR_FAIL_COND(!object);
	// A second removal during the same render would queue the element twice and free it twice.
	ERR_FAIL_COND(object->removed);
	Element *e = element_of(object);
	octree.remove(e);
	if (!rendering) {
		destroy(e);
		return;
	}
	object->removed = true;
	removed_while_rendering.push_back(e);
}

void DefaultIndexer::destroy_removed() {
	for (List<Element *>::Iterator *e = removed_while_rendering.begin(); e; e = e->next())
		destroy(e->get());
	removed_while_rendering.clear();
}

void DefaultIndexer::add_global_light(const IRef<Light> &p_light) {
	if (p_light.is_null())
		return;
	// Search every slot before filling one: removal leaves holes, so with slots [null, L] adding L
	// again would otherwise put it in slot 0 as well. With all eight slots taken, the light is not
	// added.
	for (const IRef<Light> &slot : global_lights)
		if (slot.ptr() == p_light.ptr())
			return;
	for (IRef<Light> &slot : global_lights)
		if (slot.is_null()) {
			slot = p_light;
			return;
		}
}

void DefaultIndexer::remove_global_light(const IRef<Light> &p_light) {
	for (IRef<Light> &slot : global_lights)
		if (!slot.is_null() && slot.ptr() == p_light.ptr())
			slot = IRef<Light>();
}

void DefaultIndexer::set_fog(int p_mode, float p_density, float p_start, float p_end, float p_index, const Color &p_color, int p_coord_src) {
	fog_mode = p_mode;
	fog_params[0] = p_density;
	fog_params[1] = p_start;
	fog_params[2] = p_end;
	fog_params[3] = p_index;
	fog_color = p_color;
	fog_source = p_coord_src;
}

// Lights reach the objects within their range's box, whatever their mode.
void DefaultIndexer::add_light(const IRef<Light> &p_light) {
	ERR_FAIL_COND(p_light.is_null());
	ERR_FAIL_COND(!light_buffer);
	Vector3 c = p_light->get_matrix().get_translation();
	real_t d = p_light->get_range();
	// The box runs from c - d with size 2d: a light at x = 10 with range 5 covers x from 5 to 15.
	int count = octree.cull_aabb(Rect3(c - Vector3(d, d, d), Vector3(d, d, d) * 2), light_buffer, MAX_RESULTS);
	for (int i = 0; i < count; i++) {
		DefaultObject &object = light_buffer[i]->data;
		// The first light to reach an object in this pass resets its count; later ones append.
		// Beyond eight, further lights are ignored.
		if (object.light_pass != render_pass) {
			object.light_pass = render_pass;
			object.light_count = 0;
		}
		if (object.light_count < DefaultObject::MAX_LIGHTS)
			object.lights[object.light_count++] = p_light;
	}
}

void DefaultIndexer::get_objects_in_segment(const Vector3 &p_from, const Vector3 &p_to, List<IAPIRef> *p_objects) {
	List<IAPIRef> *objects = p_objects; // named as the report reads
	ERR_FAIL_COND(!objects);
	ERR_FAIL_COND(rendering); // the render under way owns cull_buffer
	ERR_FAIL_COND(!cull_buffer);
	int count = octree.cull_segment(p_from, p_to, cull_buffer, MAX_RESULTS);
	for (int i = 0; i < count; i++)
		objects->push_back(cull_buffer[i]->data.owner.get_ref());
}

// The mode is a parameter so that render() can switch fog off without losing the stored fog_mode.
void DefaultIndexer::record_fog(int p_mode) {
	Renderer::get_singleton()->render_set_fog(p_mode, fog_params[0], fog_params[1], fog_params[2], fog_params[3], fog_color, fog_source);
}

void DefaultIndexer::emit_visible(int p_count, const SpatialRenderData &p_data) {
	// Test removed on each turn, since a callback may remove an object that comes later in the
	// buffer.
	for (int i = 0; i < p_count; i++)
		if (!cull_buffer[i]->data.removed)
			cull_buffer[i]->data.visible_signal.call(p_data);
}

// An object no light reached this pass gets the global list as it is: most
// objects, and building a merged list of references for each cost more
// than the object's draw record.
void DefaultIndexer::set_object_lights(Renderer *p_renderer, const DefaultObject &p_object, const IRef<Light> *p_globals, int p_global_count) {
	if (p_object.light_pass != render_pass || p_object.light_count == 0) {
		p_renderer->render_set_lights(p_globals, p_global_count);
		return;
	}
	IRef<Light> lights[DefaultObject::MAX_LIGHTS];
	int total = 0;
	for (; total < p_global_count; total++)
		lights[total] = p_globals[total];
	// Global lights take their places first: with 3 globals and 7 own lights, the first 5 own
	// lights fit and 2 are left out. The copy above stays in bounds because MAX_GLOBAL_LIGHTS does
	// not exceed MAX_LIGHTS.
	for (int j = 0; j < p_object.light_count && total < DefaultObject::MAX_LIGHTS; j++)
		lights[total++] = p_object.lights[j];
	p_renderer->render_set_lights(lights, total);
}

void DefaultIndexer::draw_objects(int p_count, const IRef<Light> *p_globals, int p_global_count, const SpatialRenderData &p_data) {
	Renderer *r = Renderer::get_singleton();
	for (int i = 0; i < p_count; i++) {
		DefaultObject &object = cull_buffer[i]->data;
		if (object.removed)
			continue;
		set_object_lights(r, object, p_globals, p_global_count);
		object.draw_signal.call(p_data);
	}
}


void DefaultIndexer::render() {
	Renderer *r = Renderer::get_singleton();
	ERR_FAIL_COND(!r);
	ERR_FAIL_COND(rendering);
	ERR_FAIL_COND(!cull_buffer || !light_buffer);
	// Packs the used slots together. These references are taken before any callback runs, so
	// changing the global lights during the render affects only later ones.
	IRef<Light> globals[MAX_GLOBAL_LIGHTS];
	int g = 0;
	for (const IRef<Light> &slot : global_lights)
		if (!slot.is_null())
			globals[g++] = slot;
	// Makes all earlier light stamps stale, so lights added before this point are not used in this
	// render.
	render_pass++;
	SpatialRenderData data;
	Matrix4 cam = r->render_get_matrix(Renderer::MATRIX_CAMERA);
	cam.set_as_inverse();
	data.inv_camera_matrix = cam;
	// Clip space of a world point: the projection after the inverse camera.
	ConvexGroup frustum;
	frustum.create_from_projection(r->render_get_matrix(Renderer::MATRIX_PROJECTION) * cam);
	data.frustum_planes = frustum;
	int n = octree.cull_convex(data.frustum_planes, cull_buffer, MAX_RESULTS);
	// With nothing visible, no callback runs and neither fog nor a scene block is recorded.
	if (n == 0)
		return;
	{
		FlagScope scope(rendering); // a render under way, also when a script error unwinds through it
		// Every visible callback runs before the first draw, because a light added by the last
		// object may reach the first.
		emit_visible(n, data);
		record_fog(fog_mode);
		r->render_scene_begin();
		render_scene_signal.call();
		draw_objects(n, globals, g, data);
		r->render_scene_end();
		record_fog(Renderer::FOG_DISABLED);
	}
	// Only now is cull_buffer no longer read. If an error unwinds past this line, the queue waits
	// for a later render that gets here, or for the destructor.
	destroy_removed();
}

DefaultIndexer::DefaultIndexer() {
	cull_buffer = (Element **)Memory::calloc_static(MAX_RESULTS, sizeof(Element *), "DefaultIndexer cull buffer");
	light_buffer = (Element **)Memory::calloc_static(MAX_RESULTS, sizeof(Element *), "DefaultIndexer light buffer");
}

DefaultIndexer::~DefaultIndexer() {
	for (IRef<Light> &slot : global_lights)
		slot = IRef<Light>();
	// Queued elements have already left the octree, so they must be freed from this list.
	destroy_removed();
	if (cull_buffer)
		Memory::free_static(cull_buffer);
	if (light_buffer)
		Memory::free_static(light_buffer);
}
