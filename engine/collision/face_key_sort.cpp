#include "collision/face_key_sort.h"

#include <algorithm>

namespace {

const int THRESHOLD = 16; // ranges this short are left to the insertion sort

bool key_less(const FaceKey &p_a, const FaceKey &p_b) {
	return p_a.key < p_b.key;
}

float median(float p_a, float p_b, float p_c) {
	if (p_a < p_b) {
		if (p_b < p_c)
			return p_b;
		return p_a < p_c ? p_c : p_a;
	}
	if (p_a < p_c)
		return p_a;
	return p_b < p_c ? p_c : p_b;
}

// Hoare partition without bound checks: the pivot is a key of the range,
// so each scan stops inside it.
int partition(FaceKey *p_pairs, int p_first, int p_last, float p_pivot) {
	while (true) {
		while (p_pairs[p_first].key < p_pivot)
			p_first++;
		p_last--;
		while (p_pivot < p_pairs[p_last].key)
			p_last--;
		if (!(p_first < p_last))
			return p_first;
		std::swap(p_pairs[p_first], p_pairs[p_last]);
		p_first++;
	}
}

void introsort_loop(FaceKey *p_pairs, int p_first, int p_last, int p_depth_limit) {
	while (p_last - p_first > THRESHOLD) {
		if (p_depth_limit == 0) {
			std::make_heap(p_pairs + p_first, p_pairs + p_last, key_less);
			std::sort_heap(p_pairs + p_first, p_pairs + p_last, key_less);
			return;
		}
		p_depth_limit--;
		float pivot = median(p_pairs[p_first].key, p_pairs[p_first + (p_last - p_first) / 2].key, p_pairs[p_last - 1].key);
		int cut = partition(p_pairs, p_first, p_last, pivot);
		introsort_loop(p_pairs, cut, p_last, p_depth_limit);
		p_last = cut;
	}
}

// Inserts each pair from p_from on into the sorted run before it. Guarded,
// the scan stops at p_first; unguarded it relies on a key no greater than
// the inserted one lying in front (true after the first block is sorted).
void insertion_sort(FaceKey *p_pairs, int p_first, int p_from, int p_last, bool p_guarded) {
	for (int i = p_from; i < p_last; i++) {
		FaceKey value = p_pairs[i];
		int j = i;
		while ((!p_guarded || j > p_first) && value.key < p_pairs[j - 1].key) {
			p_pairs[j] = p_pairs[j - 1];
			j--;
		}
		p_pairs[j] = value;
	}
}

int floor_log2(int p_n) {
	int k = 0;
	while (p_n > 1) {
		p_n >>= 1;
		k++;
	}
	return k;
}

} // namespace

void sort_face_keys(FaceKey *p_pairs, int p_count) {
	if (p_count < 2)
		return;
	introsort_loop(p_pairs, 0, p_count, 2 * floor_log2(p_count));
	if (p_count <= THRESHOLD) {
		insertion_sort(p_pairs, 0, 1, p_count, true);
		return;
	}
	insertion_sort(p_pairs, 0, 1, THRESHOLD, true);
	insertion_sort(p_pairs, 0, THRESHOLD, p_count, false);
}
