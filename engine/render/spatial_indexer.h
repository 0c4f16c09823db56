#ifndef SPATIAL_INDEXER_H
#define SPATIAL_INDEXER_H

#include "types/signals/signal_target.h"

// Stand-in: the renderer's spatial index of drawable objects, which replaces
// this class. So far only what a camera asks of it.
class SpatialIndexer : public SignalTarget {
public:
	// Draws the objects inside the view of the renderer's current camera
	// and projection matrices.
	virtual void render() = 0;

	virtual ~SpatialIndexer() {}
};

#endif
