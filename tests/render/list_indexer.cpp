/*
 * Creates, draws and frees the objects of a test spatial index. A render fires the scene signal
 * first and the draw callbacks after it, between the renderer's scene begin and end. The rendering
 * flag makes removals wait meanwhile.
 */
#include "render/list_indexer.h"

#include <gtest/gtest.h>

#include <algorithm>

SpatialObject *ListIndexer::create_spatial_object() {
	if (refuse_objects)
		return nullptr;
	Object *object = memnew(Object);
	objects.push_back(object);
	return object;
}

void ListIndexer::remove_spatial_object(SpatialObject *p_object) {
	auto found = std::find(objects.begin(), objects.end(), p_object);
	ASSERT_TRUE(found != objects.end()) << "removed an object this index does not hold";
	objects.erase(found);
	if (rendering)
		removed_while_rendering.push_back(static_cast<Object *>(p_object));
	else
		memdelete(static_cast<Object *>(p_object));
}

void ListIndexer::render() {
	Renderer *renderer = Renderer::get_singleton();
	renders++;
	rendering = true;
	renderer->render_scene_begin();
	render_scene_signal.call();
	SpatialRenderData data;
	// A draw callback may add or remove objects, so a copy is walked; objects added by one wait
	// for the next render.
	std::vector<Object *> drawn = objects;
	for (Object *object : drawn) {
		if (std::find(objects.begin(), objects.end(), object) != objects.end())
			object->draw.call(data);
	}
	renderer->render_scene_end();
	rendering = false;
	// Freeing late also keeps a new object from reusing a removed one's address and passing the
	// check above.
	for (Object *object : removed_while_rendering)
		memdelete(object);
	removed_while_rendering.clear();
}

ListIndexer::Object *ListIndexer::find(const IAPI *p_owner) const {
	for (Object *object : objects) {
		if (object->owner.ptr() == p_owner)
			return object;
	}
	return nullptr;
}

ListIndexer::~ListIndexer() {
	for (Object *object : objects)
		memdelete(object);
}
