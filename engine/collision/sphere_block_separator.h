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
// What depends only on the placement's turn is worked out once, when the
// box is described, through the general test's own calls: each vertex and
// face normal turned, and the box's support set towards each face normal
// and its opposite. A query adds its translation to the turned vertices as
// the general test's transform does, so the sums are the same.
// The face axes' projections are had with fewer products where that gives
// the same floats: on a face axis that is exactly a world axis each
// vertex projects to its coordinate, and rounding keeps order, so the
// box's ends are its corners' coordinates plus the translation; on a face
// axis that exactly negates an earlier one every product and sum negates.
// Invariant: when described, the volume's 8 vertices sit on the 8 distinct
// corners of [low, high] under the placement, its 6 faces index only those
// vertices; the description is of the volume as it was then.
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
		FACES = 6,
	};
	class DerivedContest;
	// The vertices the general test gives as the box's support set along one
	// direction, in its order.
	struct Support {
		int count = 0;
		int vertices[VERTICES];
	};
	// How the box's projection on one face axis is had.
	struct FaceProjection {
		enum Kind {
			WORLD_AXIS, // the axis is exactly world axis `index`, or its opposite when `negative`
			NEGATED, // the axis exactly negates face `index`'s, an earlier one
			VERTICES_PLACED, // each placed vertex projected, as the general test does
		};
		Kind kind = VERTICES_PLACED;
		int index = 0;
		bool negative = false;
	};

	const ConvexPolygonVolume *volume = nullptr; // null until described as a box
	Vector3 low, high; // the box's corners, relative to the placement's origin
	int vertex_corner[VERTICES]; // bit 0 high x, bit 1 high y, bit 2 high z
	int edge_ends[EDGES][2]; // each edge's first and second vertex
	Vector3 turned[VERTICES]; // each vertex under the placement, before its translation
	Vector3 face_axis[FACES]; // each face normal under the placement
	Support face_support[FACES][2]; // towards face_axis[i], then towards its opposite
	FaceProjection face_projection[FACES];
	bool faces_need_vertices = false; // some face_projection is VERTICES_PLACED

	bool place_vertices(const Matrix4 &p_placement);
	bool take_edges();
	bool take_faces(const Matrix4 &p_placement);
	bool take_support(const Vector3 &p_direction, const Matrix4 &p_placement, Support &r_support) const;
	void plan_face_projections();
	// The support set worked out for the direction -p_normal, null when
	// that is none of the face axes' directions.
	const Support *face_support_against(const Vector3 &p_normal) const;
	// The turned vertices plus p_origin: the general test's placed vertices.
	void place(const Vector3 &p_origin, Vector3 *r_points) const;
	// The box's projection on face axis p_face into r_min[p_face] and
	// r_max[p_face]; the faces before it are projected already.
	void project_face(int p_face, const Vector3 &p_origin, const Vector3 *p_points, float *r_min, float *r_max) const;
	// The general test's face axes in its order; false when one separates.
	bool test_face_axes(const Vector3 &p_origin, const Vector3 &p_center, float p_radius, float &r_best_depth, Vector3 &r_best_normal) const;
	// The general test's contacts along p_normal, the box placed by p_transform.
	void solve(const Vector3 &p_normal, const Matrix4 &p_transform, const SphereVolume &p_sphere, const Matrix4 &p_sphere_transform, VolumeContactHandler *p_handler) const;
	// Whether the best face axis surely beats every derived axis.
	bool derived_axes_surely_lose(const Vector3 &p_origin, const Vector3 &p_center, float p_radius) const;
	bool contest_derived_axes(const Vector3 &p_origin, const Vector3 &p_center, float p_radius, DerivedContest &r_contest) const;
	Vector3 general_derived_axis(int p_index, const Vector3 *p_world_vertices, const Vector3 &p_center) const;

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
