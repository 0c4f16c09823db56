#ifndef SPATIAL_OBJECT_HANDLE_H
#define SPATIAL_OBJECT_HANDLE_H

#include "render/spatial_indexer.h"

// Owns one spatial object of a drawable: made by the current renderer's
// index and handed back only to the index that made it, and only while that
// renderer lives (a renderer that went took its index and objects along).
// Invariant: indexer is the index that made object; both null when empty.
class SpatialObjectHandle {
	SpatialObject *object = nullptr;
	SpatialIndexer *indexer = nullptr;

public:
	// Files a new object, drawn by p_draw and reported as p_owner, in the
	// current renderer's index; stays empty when there is none (the caller
	// reports, in its own words).
	void create(IAPI *p_owner, const Method1<const SpatialRenderData &> &p_draw);
	void release();

	SpatialObject *operator->() const { return object; }
	explicit operator bool() const { return object != nullptr; }

	SpatialObjectHandle() = default;
	SpatialObjectHandle(const SpatialObjectHandle &) = delete;
	SpatialObjectHandle &operator=(const SpatialObjectHandle &) = delete;
	~SpatialObjectHandle() { release(); }
};

#endif
