#ifndef DEFAULT_INDEXER_H
#define DEFAULT_INDEXER_H

#include "render/spatial_indexer.h"
#include "types/math/octree.h"

class DefaultIndexer;
class Renderer;

// The spatial object of the default indexer: the payload of one octree
// element. Its lights are valid only for the render pass that filled them
// (light_pass), so nothing is cleared between renders.
class DefaultObject : public SpatialObject {
	friend class DefaultIndexer;

public:
	enum {
		MAX_LIGHTS = 8
	};

	int light_pass = 0;
	IRef<Light> lights[MAX_LIGHTS];
	int light_count = 0;
	WeakRef<IAPI> owner;
	DefaultIndexer *indexer = nullptr; // the index the object is filed in, which alone frees it
	Signal<Method1<const SpatialRenderData &> > visible_signal;
	Signal<Method1<const SpatialRenderData &> > draw_signal;
	Signal<Method1<const Rect3 &> > aabb_signal;

	// Each replaces the earlier callback of its kind.
	void set_visible_callback(const Method1<const SpatialRenderData &> &p_method) override;
	void set_draw_callback(const Method1<const SpatialRenderData &> &p_method) override;
	void set_AABB(const Rect3 &p_aabb) override { aabb_signal.call(p_aabb); }
	void set_owner(IAPI *p_owner) override { owner = WeakRef<IAPI>(p_owner); }

private:
	void *element = nullptr; // the octree element holding this object
	bool removed = false; // removed during a render: skipped, freed after it
};

// The renderer's spatial index, on a loose octree. A render culls the
// objects against the camera's frustum, lets the visible ones add lights,
// then records fog, one scene block and, per object, its lights (global
// ones first, at most eight) and its draw callback.
//
// Re-entrancy: callbacks may create, move and remove objects. An object
// removed during a render is out of the tree at once, skipped for the rest
// of that render, and destroyed when the render ends (the result buffers
// still point at it until then). A render is never entered again from its
// own callbacks.
class DefaultIndexer : public SpatialIndexer {
public:
	enum {
		MAX_RESULTS = 8192,
		MAX_GLOBAL_LIGHTS = 8
	};

	typedef Octree<DefaultObject, MAX_RESULTS> ObjectTree;
	typedef ObjectTree::Element Element;

private:
	ObjectTree octree;
	int fog_mode = 0;
	float fog_params[4] = { 0, 0, 0, 0 }; // density, start, end, fog index
	Color fog_color = Color(0, 0, 0, 255);
	int fog_source = 0;
	Element **cull_buffer = nullptr; // MAX_RESULTS, from the static pool
	Element **light_buffer = nullptr; // MAX_RESULTS, from the static pool
	IRef<Light> global_lights[MAX_GLOBAL_LIGHTS];
	int render_pass = 0;
	bool rendering = false;
	List<Element *> removed_while_rendering;

	void on_object_aabb_changed(const Rect3 &p_aabb, DefaultObject *p_object);
	static Element *element_of(DefaultObject *p_object) { return static_cast<Element *>(p_object->element); }
	void destroy(Element *p_element);
	void emit_visible(int p_count, const SpatialRenderData &p_data);
	void set_object_lights(Renderer *p_renderer, const DefaultObject &p_object, const IRef<Light> *p_globals, int p_global_count);
	void draw_objects(int p_count, const IRef<Light> *p_globals, int p_global_count, const SpatialRenderData &p_data);
	void destroy_removed();
	void record_fog(int p_mode);

public:
	SpatialObject *create_spatial_object() override;
	void remove_spatial_object(SpatialObject *p_object) override;
	void render() override;
	void add_light(const IRef<Light> &p_light) override;
	void add_global_light(const IRef<Light> &p_light) override;
	void remove_global_light(const IRef<Light> &p_light) override;
	void set_fog(int p_mode, float p_density, float p_start, float p_end, float p_index, const Color &p_color, int p_coord_src) override;
	void get_objects_in_segment(const Vector3 &p_from, const Vector3 &p_to, List<IAPIRef> *p_objects) override;

	DefaultIndexer();
	// Objects still registered are not destroyed.
	~DefaultIndexer() override;
};

#endif
