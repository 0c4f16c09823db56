#ifndef SEPARATING_AXIS_SEARCH_H
#define SEPARATING_AXIS_SEARCH_H

#include "collision/volume.h"
#include "collision/volume_contact_handler.h"

// One separating-axis test of two placed volumes, first and second: each
// axis compares their projections, and the axis of least overlap is kept.
// best_normal points from the second volume towards the first; best_depth
// stays at its 1e15 seed until some axis overlaps by a finite amount.
struct SeparatingAxisSearch {
	// A convex polygon volume's vertices in world space, placed on the first
	// axis and projected from there on every axis: projecting through the
	// volume would place each vertex again for each axis. Other volumes,
	// and polygons with more than MAX_PLACED vertices, project themselves.
	// The coordinates are kept by axis, four vertices to a group, so one
	// group projects in four float lanes; the unused lanes of the last
	// group repeat vertex 0, which moves neither end of a range.
	struct PlacedVertices {
		enum {
			MAX_PLACED = 32, // a multiple of 4
			UNPLACED = -2,
			NOT_PLACEABLE = -1,
		};
		float xs[MAX_PLACED];
		float ys[MAX_PLACED];
		float zs[MAX_PLACED];
		int count = UNPLACED; // vertices placed, else UNPLACED or NOT_PLACEABLE

		// Takes p_count ≤ MAX_PLACED points already in world space.
		void set_points(const Vector3 *p_points, int p_count);
		// Places p_volume's vertices unless they are placed; false when
		// the volume projects itself.
		bool place_once(const Volume &p_volume, const Matrix4 &p_transform);
		// As Volume::project_range gives it, bit for bit, p_volume placed
		// by p_transform.
		void project(const Volume &p_volume, const Matrix4 &p_transform, const Vector3 &p_axis, float &r_min, float &r_max);
		// The ranges on four axes at once, each as project gives it, bit
		// for bit: the four axes take a lane each and every lane scans the
		// vertices in order. Only after place_once answered true.
		void project_four(const Vector3 *p_axes, float *r_min, float *r_max) const;

	private:
		void place(const Volume &p_volume, const Matrix4 &p_transform);
		void repeat_first_point();
		// The range in lanes; false when a scan in vertex order could end
		// otherwise (see project_in_lanes).
		bool project_in_lanes(const Vector3 &p_axis, float &r_min, float &r_max) const;
		void project_in_order(const Vector3 &p_axis, float &r_min, float &r_max) const;
	};

	const Volume &first;
	const Matrix4 &first_transform;
	const Volume &second;
	const Matrix4 &second_transform;
	float best_depth = 1e15;
	Vector3 best_normal;
	PlacedVertices first_vertices;
	PlacedVertices second_vertices;
	Vector3 queued[4]; // axes add_axis holds back, in the order they came
	int queued_count = 0;

	// False when the axis separates the volumes.
	bool test(const Vector3 &p_axis);
	// An axis made from the shapes' features: used only when it is long
	// enough to have a direction (|v|² ≥ p_min_squared), then normalised.
	// A skipped axis separates nothing.
	bool test_derived(Vector3 p_axis, float p_min_squared);
	// As test and test_derived, but an axis may wait in the queue until
	// four have come, so that two placed polygons project on four axes at
	// once. False once some axis tested so far separates the volumes. The
	// queue is tested in order and stops at the first separating axis, so
	// the kept axis and depth are those of test() on the same axes.
	bool add_axis(const Vector3 &p_axis);
	bool add_derived_axis(Vector3 p_axis, float p_min_squared);
	// Tests the axes still queued; false when one separates the volumes.
	bool test_queued();
	// The depth for the "no axis was tested" check, as the seed double
	// 1e15 when nothing improved it (a float never equals that double).
	double depth_or_seed() const;
	// Builds the contacts from both support sets along best_normal (the
	// first volume's facing -best_normal), the first volume's set first or,
	// when p_second_is_A, the second volume's.
	void solve(VolumeContactHandler *p_handler, bool p_second_is_A) const;

	SeparatingAxisSearch(const Volume &p_first, const Matrix4 &p_first_transform, const Volume &p_second, const Matrix4 &p_second_transform) :
			first(p_first), first_transform(p_first_transform), second(p_second), second_transform(p_second_transform) {}
};

#endif
