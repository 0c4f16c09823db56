#ifndef SCENE_NODE_H
#define SCENE_NODE_H

#include "scene/nodes/node.h"
#include "types/iapi/script.h"

// The node that carries a scene: it runs a script attached to it, owns the
// nodes placed into it and is what the object database stores and loads.
// Its properties list every owned descendant under "_childs_/", so storing
// it writes the scene's structure and loading it rebuilds the tree. An
// instance of another stored scene stores only that scene's id. Whatever is
// not a property of Node or of this class goes to the script instance,
// which also gets the node's events and frame callbacks.
class SceneNode : public Node {
	IRef<Script> script;
	IRef<ScriptInstance> script_instance; // of script for this node; null without one
	bool scene_instance; // made from another stored scene

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void _get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint);
	void _call(const String &p_method, const List<Variant> &p_params, Variant &r_result);
	void _get_method_list(List<IAPI::MethodInfo> *p_list);
	void scene_event(Node::EventType p_type);
	void scene_process(Uint32 p_callback_flag, float p_step);

	void attach_stored_child(const String &p_path, const Variant &p_value);
	void load_script_file(const List<Variant> &p_params);
	static void presave_shared_objects(const IAPIRef &p_node, const String &p_path);

public:
	// One owned descendant and its path below the scene node.
	struct FChildData {
		WeakRef<Node> node;
		String path; // names joined by "/", no leading slash
	};

	IOBJ_TYPE(SceneNode, Node)

	// The owned descendants below p_from, depth first, each parent before
	// its children; nodes of other scenes are passed through, not listed.
	void get_owned_nodes(List<FChildData> *r_list, const Node *p_from, const String &p_prefix) const;

	// Instances the script anew for this node; null detaches it.
	void set_script(IRef<Script> p_script);
	IRef<Script> get_script() const { return script; }
	void set_scene_instance(bool p_instance) { scene_instance = p_instance; }
	bool is_scene_instance() const { return scene_instance; }
	// -1 for a scene instance, which is never an object of its own.
	ObjID get_ID() const override;
	int get_instanced_from_ID() const;
	// Stores in the database every object the owned nodes refer to that is
	// not there yet, under p_path and the property names that lead to it.
	void presave_owned_shared_data(const String &p_path);

	// The create function of "SceneNode": with "instance_from", the stored
	// scene of that id loaded into a new scene instance.
	static IAPIRef create(const String &p_type, const Table<String, Variant> &p_params);

	explicit SceneNode(bool p_scene_instance = false);
	~SceneNode() override;
};

#endif
