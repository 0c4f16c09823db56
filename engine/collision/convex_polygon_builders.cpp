// The geometric constructors of ConvexPolygonVolume: every shape ends in
// build_from_planes, which finds the corners, edges and faces that a set of
// bounding planes encloses.
#include "collision/convex_polygon_volume.h"

#include "types/dvector_lock.h"
#include "types/vector.h"

#include <cmath>

namespace {

const float ON_PLANE = 0.00001; // a point this close to a plane lies in it

// The plane through a triangle with the unit normal of (c2 − c0) × (c1 − c0).
Plane face_plane(const Face3 &p_face) {
	return Plane(p_face.vertex[0], p_face.vertex[1], p_face.vertex[2]);
}

bool holds(const Plane &p_plane, const Vector3 &p_point) {
	return fabsf(p_plane.distance_to_point(p_point)) < ON_PLANE;
}

// Snaps to a 0.0001 grid. The remainder keeps the sign of its argument, so
// a negative coordinate rounds towards zero.
float snap_coordinate(float p_c) {
	double shifted = double(p_c) + double(0.00005f);
	return float(shifted - fmod(shifted, double(0.0001f)));
}

bool has_almost_like(const Vector<Plane> &p_planes, const Plane &p_plane) {
	for (int i = 0; i < p_planes.size(); i++)
		if (p_planes[i].is_almost_like(p_plane))
			return true;
	return false;
}

// The hull's stricter likeness: distances within 0.00001, not 0.0001.
bool has_hull_twin(const Vector<Plane> &p_planes, const Plane &p_plane) {
	for (int i = 0; i < p_planes.size(); i++)
		if (p_planes[i].normal.dot(p_plane.normal) > 0.999 && fabsf(p_planes[i].d - p_plane.d) < 0.00001)
			return true;
	return false;
}

bool has_point_near(const Vector<Vector3> &p_points, const Vector3 &p_point, float p_distance) {
	for (int i = 0; i < p_points.size(); i++)
		if (p_points[i].distance_to(p_point) < p_distance)
			return true;
	return false;
}

// The common point of three planes moved onto every plane it lies just
// over; false when the planes meet in no point or it lies outside one.
bool enclosed_corner(const Plane *p_planes, int p_count, int p_i, int p_j, int p_k, Vector3 &r_point) {
	if (!p_planes[p_i].get_intersection_with_planes(p_planes[p_j], p_planes[p_k], &r_point))
		return false;
	for (int l = 0; l < p_count; l++) {
		float s = p_planes[l].distance_to_point(r_point);
		if (s > ON_PLANE)
			return false;
		if (s > 0)
			r_point -= p_planes[l].normal * s;
	}
	return true;
}

// Directed edge p_from → p_to of a face, matched by an edge of another face
// that runs the other way.
int count_reverse_edges(const Face3 *p_faces, int p_count, int p_skip, const Vector3 &p_from, const Vector3 &p_to) {
	int matches = 0;
	for (int j = 0; j < p_count; j++) {
		if (j == p_skip)
			continue;
		for (int e = 0; e < 3; e++)
			if (p_faces[j].vertex[e] == p_to && p_faces[j].vertex[(e + 1) % 3] == p_from)
				matches++;
	}
	return matches;
}

} // namespace

DVector<Face3> ConvexPolygonVolume::snapped(const DVector<Face3> &p_faces) {
	DVector<Face3> copy = p_faces;
	DVectorWriteLock<Face3> lock(copy);
	Face3 *faces = lock.ptr();
	for (int i = 0; faces && i < copy.size(); i++)
		for (int c = 0; c < 3; c++) {
			Vector3 &v = faces[i].vertex[c];
			v = Vector3(snap_coordinate(v.x), snap_coordinate(v.y), snap_coordinate(v.z));
		}
	return copy;
}

bool ConvexPolygonVolume::is_geometry_convex(const DVector<Face3> &p_faces) {
	DVectorReadLock<Face3> lock(p_faces);
	const Face3 *faces = lock.ptr();
	int count = faces ? p_faces.size() : 0;
	for (int i = 0; i < count; i++) {
		Plane plane = face_plane(faces[i]);
		for (int j = 0; j < count; j++)
			for (int c = 0; c < 3; c++)
				if (plane.distance_to_point(faces[j].vertex[c]) > 0.00001)
					return false;
	}
	return true;
}

bool ConvexPolygonVolume::is_geometry_closed(const DVector<Face3> &p_faces) {
	DVectorReadLock<Face3> lock(p_faces);
	const Face3 *faces = lock.ptr();
	int count = faces ? p_faces.size() : 0;
	for (int i = 0; i < count; i++)
		for (int e = 0; e < 3; e++)
			if (count_reverse_edges(faces, count, i, faces[i].vertex[e], faces[i].vertex[(e + 1) % 3]) != 1)
				return false;
	return true;
}

ConvexPolygonVolume::ConvexPolygonVolume(const DVector<Face3> &p_faces) {
	DVector<Face3> faces = snapped(p_faces);
	if (is_geometry_convex(faces) && is_geometry_closed(faces))
		build_from_closed_faces(faces);
	else
		build_hull_from_faces(faces);
}

ConvexPolygonVolume::ConvexPolygonVolume(const Plane *p_planes, int p_plane_count) {
	build_from_planes(p_planes, p_plane_count);
}

ConvexPolygonVolume::ConvexPolygonVolume(const Vector3 &p_extents) {
	const Plane planes[6] = {
		Plane(Vector3(0, 1, 0), p_extents.x),
		Plane(Vector3(0, -1, 0), p_extents.x),
		Plane(Vector3(1, 0, 0), p_extents.y),
		Plane(Vector3(-1, 0, 0), p_extents.y),
		Plane(Vector3(0, 0, 1), p_extents.z),
		Plane(Vector3(0, 0, -1), p_extents.z),
	};
	build_from_planes(planes, 6);
}

ConvexPolygonVolume::ConvexPolygonVolume(int p_sides, float p_radius, float p_cap_distance) {
	Vector<Plane> planes;
	// Past the cap the build refuses anyway; the loop stops making planes.
	for (int i = 0; i < p_sides && i <= MAX_BUILD_PLANES; i++) {
		double angle = i * 6.283185307179586 / p_sides;
		float s = sin(angle);
		float c = cos(angle);
		planes.push_back(Plane(Vector3(s, 0, c), p_radius * s * s + p_radius * c * c));
	}
	planes.push_back(Plane(Vector3(0, 1, 0), p_cap_distance));
	planes.push_back(Plane(Vector3(0, -1, 0), p_cap_distance));
	build_from_planes(&planes[0], planes.size());
}

void ConvexPolygonVolume::build_from_closed_faces(const DVector<Face3> &p_faces) {
	Vector<Plane> planes;
	for (int i = 0; i < p_faces.size(); i++) {
		Plane plane = face_plane(p_faces[i]);
		if (!has_almost_like(planes, plane))
			planes.push_back(plane);
	}
	build_from_planes(planes.size() ? &planes[0] : nullptr, planes.size());
}

// Brute force over every triple of distinct points: a triple's plane with
// all other points on one side bounds the hull.
void ConvexPolygonVolume::build_hull_from_faces(const DVector<Face3> &p_faces) {
	clear();
	Vector<Vector3> points;
	for (int i = 0; i < p_faces.size(); i++) {
		Face3 face = p_faces[i];
		for (int c = 0; c < 3; c++) {
			if (has_point_near(points, face.vertex[c], 0.00001))
				continue;
			ERR_FAIL_COND(points.size()>=MAX_HULL_POINTS);
			points.push_back(face.vertex[c]);
		}
	}
	Vector<Plane> valid_planes;
	int n = points.size();
	for (int i = 0; i < n; i++)
		for (int j = i + 1; j < n; j++)
			for (int k = j + 1; k < n; k++) {
				Vector3 normal = (points[i] - points[k]).cross(points[i] - points[j]).normalize();
				if (normal.length() < 0.8)
					continue; // collinear
				Plane plane(normal, normal.dot(points[i]));
				int over = 0, under = 0;
				for (int p = 0; p < n; p++) {
					float s = plane.distance_to_point(points[p]);
					over += s > 0.00001;
					under += s < -0.00001;
				}
				if (over && under)
					continue;
				ERR_CONTINUE(over==0 && under==0);
				if (over)
					plane = -plane;
				if (!has_hull_twin(valid_planes, plane))
					valid_planes.push_back(plane);
			}
	ERR_FAIL_COND(valid_planes.size()==0);
	build_from_planes(&valid_planes[0], valid_planes.size());
}

void ConvexPolygonVolume::build_from_planes(const Plane *p_planes, int p_count) {
	clear();
	ERR_FAIL_COND(p_count>MAX_BUILD_PLANES);
	Vector<Vector3> valid_vertices;
	for (int i = 0; i < p_count; i++)
		for (int j = i + 1; j < p_count; j++)
			for (int k = j + 1; k < p_count; k++) {
				Vector3 corner;
				if (enclosed_corner(p_planes, p_count, i, j, k, corner) && !has_point_near(valid_vertices, corner, 0.0001))
					valid_vertices.push_back(corner);
			}
	ERR_FAIL_COND(valid_vertices.size()==0);

	Vector<Plane> valid_planes;
	for (int i = 0; i < p_count; i++)
		for (int v = 0; v < valid_vertices.size(); v++)
			if (holds(p_planes[i], valid_vertices[v])) {
				valid_planes.push_back(p_planes[i]);
				break;
			}
	ERR_FAIL_COND(valid_planes.size()==0);

	allocate(valid_planes.size(), 0, valid_vertices.size());
	for (int v = 0; v < vertex_count; v++)
		vertices[v] = valid_vertices[v];
	for (int f = 0; f < face_count; f++)
		faces[f].plane = valid_planes[f];
	build_edges(&valid_planes[0], valid_planes.size());
	for (int f = 0; f < face_count; f++) {
		Vector<int> indices;
		collect_face_vertices(faces[f].plane, indices);
		ERR_CONTINUE(indices.size()==0);
		sort_clockwise(faces[f].plane.normal, indices);
		store_face_indices(f, indices);
	}
	face_planes_dirty = edge_normals_dirty = true;
}

// An edge joins two vertices that two face planes, not almost parallel,
// both hold.
void ConvexPolygonVolume::build_edges(const Plane *p_face_planes, int p_face_plane_count) {
	Vector<Edge> tmpedges;
	for (int a = 0; a < vertex_count; a++)
		for (int b = a + 1; b < vertex_count; b++) {
			bool found = false;
			for (int p = 0; p < p_face_plane_count && !found; p++) {
				if (!p_face_planes[p].has_point(vertices[a], 0.00001) || !p_face_planes[p].has_point(vertices[b], 0.00001))
					continue;
				for (int q = p + 1; q < p_face_plane_count && !found; q++)
					found = p_face_planes[p].normal.dot(p_face_planes[q].normal) <= 0.999 && p_face_planes[q].has_point(vertices[a], 0.00001) && p_face_planes[q].has_point(vertices[b], 0.00001);
			}
			if (!found)
				continue;
			Edge edge;
			edge.indices[0] = a;
			edge.indices[1] = b;
			edge.normal = (vertices[a] - vertices[b]).normalize();
			tmpedges.push_back(edge);
		}
	ERR_FAIL_COND(tmpedges.size() < 1);
	edges = memnew_arr(Edge, tmpedges.size());
	edge_count = edges ? tmpedges.size() : 0;
	for (int i = 0; i < edge_count; i++)
		edges[i] = tmpedges[i];
}

// The vertices that a face plane holds, in index order.
void ConvexPolygonVolume::collect_face_vertices(const Plane &p_plane, Vector<int> &r_indices) const {
	for (int v = 0; v < vertex_count; v++)
		if (holds(p_plane, vertices[v]))
			r_indices.push_back(v);
}

// Sorts a face's vertices by their angle about the centroid, into clockwise
// order seen from outside (bubble sort: a face has few corners, and equal
// angles keep their order).
void ConvexPolygonVolume::sort_clockwise(const Vector3 &p_normal, Vector<int> &r_indices) const {
	int count = r_indices.size();
	if (count < 2)
		return;
	Vector3 centroid;
	for (int i = 0; i < count; i++)
		centroid += vertices[r_indices[i]];
	centroid /= count;
	Vector3 u = p_normal.cross(centroid - vertices[r_indices[0]]).normalize();
	Vector3 w = p_normal.cross(u).normalize();
	Vector<float> angles;
	angles.resize(count);
	for (int i = 0; i < count; i++) {
		Vector3 rel = vertices[r_indices[i]] - centroid;
		angles[i] = atan2(rel.dot(w), rel.dot(u));
	}
	for (bool swapped = true; swapped;) {
		swapped = false;
		for (int i = 0; i + 1 < count; i++)
			if (angles[i + 1] > angles[i]) {
				SWAP(angles[i], angles[i + 1]);
				SWAP(r_indices[i], r_indices[i + 1]);
				swapped = true;
			}
	}
}

void ConvexPolygonVolume::store_face_indices(int p_face, const Vector<int> &p_indices) {
	faces[p_face].indices = memnew_arr(int, p_indices.size());
	if (!faces[p_face].indices)
		return; // the pool has reported
	faces[p_face].index_count = p_indices.size();
	for (int i = 0; i < p_indices.size(); i++)
		faces[p_face].indices[i] = p_indices[i];
}
