#ifndef SKELETON_NODE_H
#define SKELETON_NODE_H

#include "render/material.h"
#include "render/skeleton.h"
#include "render/spatial_object_handle.h"
#include "scene/nodes/node.h"

// The bone hierarchy of a skinned model. Each bone has a rest transform
// relative to its parent bone and a pose on top of it. Once per frame (post
// phase) a changed skeleton composes every bone in index order into the
// node's space (skel_global), hands the skinning matrices (skel_global times
// the inverse rest in node space) to a renderer Skeleton, and moves the
// children bound to bones. Every bone field is also an IAPI property
// ("bones[i]/name", ...), which is how skeletons are stored; setting them back
// in list order rebuilds the inverse rests, parents before children.
class SkeletonNode : public Node {
public:
	struct Bone {
		String name;
		bool enabled = true; // whether pose applies
		int parent = -1; // lower than the bone's own index when set through set_bone_parent
		Matrix4 rest; // relative to the parent bone, or to the node for a root
		Matrix4 pose; // applied after rest
		Matrix4 skel_global; // in the node's space, computed by process
		Matrix4 rest_global_inverse; // inverse of the rest in the node's space
	};

	struct BoundChild {
		WeakRef<Node> child;
		int bone = -1;
	};

private:
	Vector<Bone> bones;
	Vector<BoundChild> bound_childs;
	IRef<Skeleton> skeleton; // fed with the skinning matrices
	IRef<Material> debug_material; // made on the first debug draw
	bool dirty = true; // bones changed since the last complete process
	bool display = false;
	SpatialObjectHandle visual_debug; // filed while display is on

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void _get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint);
	void _process_events(Node::EventType p_event);
	void _process(Uint32 p_callback, float p_step);

	// The bone index of a "bones[i]/var" path and its variable; the index
	// is -1 (with a report) when the path is malformed or out of range.
	void parse_bone_path(const String &p_path, int &r_bone, String &r_var) const;
	Matrix4 compute_rest_global_inverse(const Bone &p_bone) const;
	void compose_bones(bool p_compute);
	bool move_bound_children();
	void move_bound_child(int i);
	bool ensure_renderer_skeleton();

	void set_display(bool p_display);
	void update_debug_aabb();
	void draw_debug(const SpatialRenderData &p_data);
	void make_debug_material();

public:
	IOBJ_TYPE(SkeletonNode, Node)

	void get_method_list(List<MethodInfo> *p_list) const override;
	Variant call(String p_method, const List<Variant> &p_params) override;

	void set_bone_count(int p_count);
	int get_bone_count() const { return bones.size(); }
	int add_bone(int p_index, const String &p_name, const Matrix4 &p_rest, int p_parent = -1);
	int get_bone_id(const String &p_name) const;
	String get_bone_name(int p_bone) const;
	void set_bone_name(int p_bone, const String &p_name);
	void set_bone_parent(int p_bone, int p_parent);
	int get_bone_parent(int p_bone) const;
	void set_bone_rest(int p_bone, const Matrix4 &p_rest);
	Matrix4 get_bone_rest(int p_bone) const;
	void set_bone_pose(int p_bone, const Matrix4 &p_pose);
	Matrix4 get_bone_pose(int p_bone) const;
	void set_bone_skel_global(int p_bone, const Matrix4 &p_matrix);
	Matrix4 get_bone_skel_global(int p_bone) const;
	Matrix4 get_bone_rest_global_inverse(int p_bone) const;
	// The bone's transform in world space.
	Matrix4 get_bone_final(int p_bone) const;
	Matrix4 get_skeleton_bone_matrix(int p_bone) const;
	void set_bone_enabled(int p_bone, bool p_enabled);
	bool is_bone_enabled(int p_bone) const;
	void bind_child_to_bone(const String &p_child, const String &p_bone);
	void bind_child_to_bone(IRef<Node> p_child, int p_bone);
	// Composes the bones when something changed; with p_compute false the
	// skel_global values are passed on as they stand.
	void process(bool p_compute = true);
	void reset_pose();
	IRef<Skeleton> get_skeleton() const { return skeleton; }

	SkeletonNode();
};

#endif
