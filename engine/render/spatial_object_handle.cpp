/*
 * Creates and returns a drawable's index entry, keeping the object and its index paired
 * throughout.
 */
#include "render/spatial_object_handle.h"

#include "render/renderer.h"

void SpatialObjectHandle::create(IAPI *p_owner, const Method1<const SpatialRenderData &> &p_draw) {
	// Hands back an object from an earlier call, which would otherwise be lost when the pointer is
	// overwritten.
	release();
	Renderer *renderer = Renderer::get_singleton();
	SpatialIndexer *current = renderer ? renderer->get_spatial_indexer() : nullptr;
	object = current ? current->create_spatial_object() : nullptr;
	if (!object)
		return;
	indexer = current;
	object->set_draw_callback(p_draw);
	object->set_owner(p_owner);
}

void SpatialObjectHandle::release() {
	Renderer *renderer = Renderer::get_singleton();
	if (object && renderer && renderer->get_spatial_indexer() == indexer)
		indexer->remove_spatial_object(object);
	object = nullptr;
	indexer = nullptr;
}
