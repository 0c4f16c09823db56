#ifndef MESH_NODE_H
#define MESH_NODE_H

#include "render/mesh.h"
#include "render/skeleton.h"
#include "scene/nodes/visual_node.h"

class CollisionNode;
class Volume;
class SkeletonNode;

// The visual node that draws a mesh, picking one of up to MAX_LOD_LEVEL
// levels of detail per draw from the camera distance (level 0 is the full
// mesh and the one whose box the node reports; a missing level falls back
// to a finer one, never a coarser). The mesh may be skinned by the node's
// own skeleton or by that of the nearest ancestor SkeletonNode, the node may
// ride on a bone of an ancestor SkeletonNode, and it may turn to face the
// camera. Through IAPI call it also edits its level-0 mesh in place, which
// every node sharing that mesh sees.
class MeshNode : public VisualNode {
public:
	enum {
		MAX_LOD_LEVEL = 4
	};

private:
	WeakRef<SkeletonNode> skeleton_node; // found for use_skeleton_node
	bool has_post_matrix = false; // once set, never cleared
	Matrix4 post_matrix; // applied in the node's own space
	bool use_skeleton_node = false;
	bool huge_AABB = false;
	IRef<Mesh> mesh[MAX_LOD_LEVEL];
	IRef<Skeleton> skeleton;
	String bone_name;
	bool parent_in_place = true; // ride on the skinning matrix, else on skel_global
	bool billboard = false;

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void _get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint);
	void _get_method_list(List<IAPI::MethodInfo> *p_list);
	void _call(const String &p_method, const List<Variant> &p_params, Variant &r_result);
	void _process_events(Node::EventType p_event);

	void find_skeleton_node();
	IRef<Skeleton> get_skinning_skeleton();
	// The world matrix after riding on the bone, or the given one when no
	// ancestor knows the bone.
	Matrix4 ride_on_bone(const Matrix4 &p_world);
	float get_camera_distance(const Matrix4 &p_camera) const;
	Matrix4 make_billboard(const Matrix4 &p_camera) const;
	int select_lod(float p_distance) const;

	// The mesh editing tools; each works on mesh[0] and reports without one.
	void apply_global_matrix();
	void flip_faces();
	void merge_surfaces(bool p_replace);
	void copy_last_surface();

	// The collision generators; each works on mesh[0] and reports without one.
	void make_collision_nodes();
	void force_make_trimesh_node();
	IRef<CollisionNode> add_collision_child(const String &p_name, const IRef<Volume> &p_volume);

public:
	// Emitted at the start of every draw, also when nothing is drawn.
	Signal<Method> about_to_draw_signal;

	IOBJ_TYPE(MeshNode, VisualNode)

	void draw(const SpatialRenderData &p_data) override;
	DVector<Face3> get_visible_geometry() const override;
	// Refreshes the local box from huge_AABB or mesh[0].
	virtual void update_aabb();
	virtual String get_bone_name() const { return bone_name; }
	virtual bool get_parent_in_place() const { return parent_in_place; }
	virtual bool get_billboard() const { return billboard; }
	virtual bool get_huge_AABB() const { return huge_AABB; }

	void set_mesh(IRef<Mesh> p_mesh, int p_lod_level = 0);
	IRef<Mesh> get_mesh(int p_lod_level = 0) const;
	void set_skeleton(IRef<Skeleton> p_skeleton) { skeleton = p_skeleton; }
	IRef<Skeleton> get_skeleton() const { return skeleton; }
	void set_use_skeleton_node(bool p_use);
	bool get_use_skeleton_node() const { return use_skeleton_node; }
	void set_post_matrix(const Matrix4 &p_matrix);
	Matrix4 get_post_matrix() const { return post_matrix; }
	void set_bone_name(const String &p_name) { bone_name = p_name; }
	void set_parent_in_place(bool p_in_place) { parent_in_place = p_in_place; }
	void set_billboard(bool p_billboard) { billboard = p_billboard; }
	void set_huge_AABB(bool p_huge);

	MeshNode();
};

#endif
