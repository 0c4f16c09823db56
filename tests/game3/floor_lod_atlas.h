#ifndef FLOOR_LOD_ATLAS_H
#define FLOOR_LOD_ATLAS_H

#include "types/image/image.h"

// A 64 × 64 floor LOD atlas of 16 × 16 tiles: warm in tile p_tile (in both
// row orders, so a flipped upload still finds it), cool elsewhere. A far
// level drawn with it tells the atlas tile apart by its channel ratios.
inline Image floor_lod_atlas(int p_tile) {
	Image atlas(64, 64, Image::FORMAT_RGB);
	for (int y = 0; y < 64; y++) {
		for (int x = 0; x < 64; x++) {
			bool tile = x / 4 == p_tile % 16 && (y / 4 == p_tile / 16 || y / 4 == 15 - p_tile / 16);
			atlas.put_pixel(x, y, tile ? Color(220, 110, 40, 255) : Color(40, 110, 220, 255));
		}
	}
	return atlas;
}

#endif
