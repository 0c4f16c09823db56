#ifndef LIST_INDEXER_H
#define LIST_INDEXER_H

#include <string>
#include <vector>

#include "render/recording_renderer.h"
#include "render/spatial_indexer.h"

// A spatial index for tests that culls nothing: every render draws every
// object in creation order, so what a node decides about its own drawing is
// seen directly. Objects removed during a render are skipped and freed when
// it ends.
class ListIndexer : public SpatialIndexer {
public:
	class Object : public SpatialObject {
	public:
		Method1<const SpatialRenderData &> draw;
		Rect3 box;
		int box_updates = 0;
		WeakRef<IAPI> owner;

		void set_visible_callback(const Method1<const SpatialRenderData &> &p_callback) override {}
		void set_draw_callback(const Method1<const SpatialRenderData &> &p_callback) override { draw = p_callback; }
		void set_AABB(const Rect3 &p_aabb) override {
			box = p_aabb;
			box_updates++;
		}
		void set_owner(IAPI *p_owner) override { owner = WeakRef<IAPI>(p_owner); }
	};

	std::vector<Object *> objects; // live, in creation order
	bool refuse_objects = false; // create_spatial_object answers null
	int renders = 0;

	SpatialObject *create_spatial_object() override;
	void remove_spatial_object(SpatialObject *p_object) override;
	void render() override;
	// Lights, fog and segment queries are not what these tests look at.
	void add_light(const IRef<Light> &) override {}
	void add_global_light(const IRef<Light> &) override {}
	void remove_global_light(const IRef<Light> &) override {}
	void set_fog(int, float, float, float, float, const Color &, int) override {}
	void get_objects_in_segment(const Vector3 &, const Vector3 &, List<IAPIRef> *) override {}
	// The live object owned by p_owner, or null.
	Object *find(const IAPI *p_owner) const;

	~ListIndexer() override;

private:
	std::vector<Object *> removed_while_rendering;
	bool rendering = false;
};

// The recording renderer with a ListIndexer (or none).
class IndexedRecordingRenderer : public RecordingRenderer {
public:
	ListIndexer indexer;
	bool has_indexer = true;
	std::vector<IRef<Skeleton> > skeletons; // render_mesh's skeletons, in order

	SpatialIndexer *get_spatial_indexer() override { return has_indexer ? &indexer : nullptr; }
	void render_mesh(const IRef<Mesh> &p_mesh, const IRef<Skeleton> &p_skeleton, const IRef<Material> &p_material) override {
		skeletons.push_back(p_skeleton);
		RecordingRenderer::render_mesh(p_mesh, p_skeleton, p_material);
	}
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(calls);
		return out;
	}
};

#endif
