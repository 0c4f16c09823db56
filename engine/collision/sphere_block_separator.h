#ifndef SPHERE_BLOCK_SEPARATOR_H
#define SPHERE_BLOCK_SEPARATOR_H

// A sphere against a box whose faces lie along the world axes, as a
// level's block cells are, giving what the general sphere-convex test gives.

#include "collision/sphere_volume.h"
#include "collision/volume_contact_handler.h"

class ConvexPolygonVolume;

// The general test tries every face normal of the convex volume, then the
// directions from each of its edges and corners to the sphere's centre, and
// builds the contacts along the axis of least overlap. The face axes are
// few and cheap and run here as the general test runs them. The derived
// axes cost most: on a box along the axes each of their overlaps follows
// from the box's two corners alone, so this works them out on the box, and
// tries through the general test's own arithmetic only the one that wins:
// the contacts are the same, bit for bit. Where rounding could make the
// general test decide otherwise (a derived overlap within a margin of zero
// or of another, an axis near the length the general test skips), it
// answers UNDECIDED and the caller runs the general test.
// Invariant: when described, the volume's 8 vertices sit on the 8 distinct
// corners of [low, high] under the placement; the description is of the
// volume as it was then.
class SphereBlockSeparator {
public:
	enum Outcome {
		APART,
		TOUCHING, // the contacts were reported
		UNDECIDED,
	};

private:
	enum {
		VERTICES = 8,
		EDGES = 12,
	};
	class DerivedContest;

	const ConvexPolygonVolume *volume = nullptr; // null until described as a box
	Vector3 low, high; // the box's corners, relative to the placement's origin
	int vertex_corner[VERTICES]; // bit 0 high x, bit 1 high y, bit 2 high z
	int edge_ends[EDGES][2]; // each edge's first and second vertex

	bool place_vertices(const Matrix4 &p_placement);
	bool take_edges();
	// Whether the best face axis surely beats every derived axis.
	bool derived_axes_surely_lose(const Vector3 &p_origin, const Vector3 &p_center, float p_radius) const;
	bool contest_derived_axes(const Vector3 &p_origin, const Vector3 &p_center, float p_radius, DerivedContest &r_contest) const;
	Vector3 general_derived_axis(int p_index, const Matrix4 &p_transform, const Vector3 &p_center) const;

public:
	// Describes p_volume placed by p_placement; false when it is not exactly
	// a ConvexPolygonVolume box along the axes there, which only the general
	// test handles.
	bool describe(const Volume &p_volume, const Matrix4 &p_placement);
	// The described box placed by p_transform, which differs from the
	// description's placement only in its translation, against p_sphere
	// placed by p_sphere_transform: the box is A, the sphere B.
	Outcome separate(const Matrix4 &p_transform, const SphereVolume &p_sphere, const Matrix4 &p_sphere_transform, VolumeContactHandler *p_handler) const;
};

#endif
