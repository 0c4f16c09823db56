#ifndef FACE_KEY_SORT_H
#define FACE_KEY_SORT_H

// The order in which a triangle mesh's tree splits its faces: (face, key)
// pairs sorted by key with the introspective sort the stored trees were
// built with, so pairs with equal keys land where they always have.
struct FaceKey {
	int face;
	float key;
};

// Ascending keys: median-of-three quicksort while ranges exceed 16 pairs,
// heap sort past a depth of 2·⌊log₂ n⌋, insertion sort to finish. Keys
// must not be NaN (the scans rely on a total order to stay in bounds).
void sort_face_keys(FaceKey *p_pairs, int p_count);

#endif
