// The mesh node's collision generators: they turn the level-0 mesh's
// triangles into CollisionNode children sitting exactly on the mesh.
#include "scene/nodes/mesh_node.h"

#include "collision/convex_polygon_volume.h"
#include "collision/triangle_mesh_volume.h"
#include "scene/nodes/collision_node.h"
#include "types/math/geometry_tools.h"

namespace {

// A convex shell becomes a polyhedron; null when it degenerates into one
// without vertices, edges or faces.
IRef<Volume> make_convex_volume(const DVector<Face3> &p_faces) {
	IRef<ConvexPolygonVolume> convex = memnew(ConvexPolygonVolume(p_faces));
	if (convex.is_null() || !convex->is_valid())
		return IRef<Volume>();
	return convex;
}

IRef<Volume> make_shell_volume(const DVector<Face3> &p_faces) {
	if (ConvexPolygonVolume::is_geometry_convex(p_faces))
		return make_convex_volume(p_faces);
	return IRef<Volume>(memnew(TriangleMeshVolume(p_faces)));
}

} // namespace

// The new child has the mesh node's owner when there is one; under an
// ownerless node it stays ownerless.
IRef<CollisionNode> MeshNode::add_collision_child(const String &p_name, const IRef<Volume> &p_volume) {
	IRef<CollisionNode> child = memnew(CollisionNode);
	if (child.is_null())
		return child; // the pool reported
	child->set_name(p_name);
	IRef<Node> owner = get_owner();
	if (!owner.is_null())
		child->set_owner(owner);
	child->set_volume(p_volume);
	add_child(child);
	return child;
}

void MeshNode::make_collision_nodes() {
	const int lod_level = 0;
	ERR_FAIL_COND(!mesh[lod_level]);
	DVector<DVector<Face3> > groups = Geometry::group_faces(mesh[lod_level]->get_faces());
	for (int i = 0; i < groups.size(); i++) {
		IRef<Volume> volume = make_shell_volume(groups[i]);
		if (!volume.is_null())
			add_collision_child(get_name() + "_col_" + String::num(i), volume);
	}
}

void MeshNode::force_make_trimesh_node() {
	const int lod_level = 0;
	ERR_FAIL_COND(!mesh[lod_level]);
	IRef<Volume> volume = memnew(TriangleMeshVolume(mesh[lod_level]->get_faces()));
	ERR_FAIL_COND(volume.is_null());
	IRef<CollisionNode> child = add_collision_child(get_name() + "_trimesh_col", volume);
	if (!child.is_null())
		child->set("display", Variant(true));
}
