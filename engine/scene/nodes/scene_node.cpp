/*
 * Roots a scene and lets a script extend it. Property, method, event and process signals are
 * handled here first where the node has its own meaning for them and otherwise passed to the
 * script instance, if there is one. Nodes owned by the scene are exposed as child path properties,
 * which is how they are stored and attached again. A scene can also be an instance of a stored
 * one: create loads it by ID, and it then lists that ID in place of its children.
 */
#include "scene/nodes/scene_node.h"

#include "types/iapi/iapi_persist.h"

namespace {

// Nine characters with the slash; _get cuts the same number off with a literal 9, so the two must
// change together.
const char *const CHILDS_PREFIX = "_childs_/";

bool is_child_path(const String &p_path) {
	return p_path.find(CHILDS_PREFIX) == 0;
}

} // namespace

SceneNode::SceneNode(bool p_scene_instance) :
		scene_instance(p_scene_instance) {
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &SceneNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &SceneNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &SceneNode::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method2<const String &, IAPI::PropertyHint &> hint_method;
	hint_method.set(this, &SceneNode::_get_property_hint);
	get_property_hint_signal.connect(hint_method);
	Method3<const String &, const List<Variant> &, Variant &> call_method;
	call_method.set(this, &SceneNode::_call);
	call_signal.connect(call_method);
	Method1<List<IAPI::MethodInfo> *> methods_method;
	methods_method.set(this, &SceneNode::_get_method_list);
	get_method_list_signal.connect(methods_method);
	Method1<Node::EventType> event_method;
	event_method.set(this, &SceneNode::scene_event);
	event_signal.connect(event_method);
	Method2<Uint32, float> process_method;
	process_method.set(this, &SceneNode::scene_process);
	process_signal.connect(process_method);
}

SceneNode::~SceneNode() {
	// The instance is released while the node still holds the script that made it.
	script_instance = IRef<ScriptInstance>();
	script = IRef<Script>();
}

void SceneNode::set_script(IRef<Script> p_script) {
	script = p_script;
	if (!script) {
		script_instance = IRef<ScriptInstance>();
		return;
	}
	script_instance = script->instance(IAPIRef(this));
	ERR_FAIL_COND(!script_instance);
	// Runs only after the instance is stored, so a constructor that sets or reads properties of
	// this node already reaches its own instance.
	script_instance->construct();
}

// An instance hides the ID it was loaded from, so presave_shared_objects treats it as not yet
// stored. The real number stays available through Node::get_ID, which get_instanced_from_ID and
// "instance_from" use.
ObjID SceneNode::get_ID() const {
	return scene_instance ? OBJ_INVALID_ID : Node::get_ID();
}

int SceneNode::get_instanced_from_ID() const {
	bool instance = scene_instance;
	ERR_FAIL_COND_V(!instance, -1);
	return Node::get_ID();
}

// Lists a parent before its children, so attaching in list order finds each parent in place. Nodes
// with another owner are not listed but are still walked, and their names stay in the paths of
// owned nodes below them. A child "arm" with a child "hand" gives "arm" and "arm/hand".
void SceneNode::get_owned_nodes(List<FChildData> *r_list, const Node *p_from, const String &p_prefix) const {
	int count = p_from->get_child_count();
	for (int i = 0; i < count; i++) {
		IRef<Node> child = p_from->get_child_by_index(i);
		if (!child)
			continue;
		String path = p_prefix == "" ? child->get_name() : p_prefix + "/" + child->get_name();
		if (child->get_owner().ptr() == this) {
			FChildData data;
			data.node = WeakRef<Node>(child);
			data.path = path;
			r_list->push_back(data);
		}
		get_owned_nodes(r_list, child.ptr(), path);
	}
}

/* Properties */

void SceneNode::_set(const String &p_path, const Variant &p_value) {
	if (p_path == "script") {
		// Any value that is not an object removes the script and its instance.
		set_script(p_value.get_type() == Variant::IOBJ ? IRef<Script>(p_value.get_IOBJ()) : IRef<Script>());
	} else if (is_child_path(p_path)) {
		attach_stored_child(p_path, p_value);
	} else if (!script_instance.is_null()) {
		script_instance->set(p_path, p_value);
	}
}

// The parent is found by the path; the node keeps its own name.
void SceneNode::attach_stored_child(const String &p_path, const Variant &p_value) {
	IRef<Node> node = p_value.get_IOBJ();
	ERR_FAIL_COND(node.is_null());
	// For "_childs_/arm/hand" the first slash is at 8, the rest is "arm/hand" with its last slash
	// at 3, and the parent is "arm". For "_childs_/arm" no slash is left, so the parent is this
	// scene.
	int first_slash = p_path.find("/");
	String rest = p_path.substr(first_slash + 1, p_path.length() - first_slash - 1);
	int last_slash = rest.find_last("/");
	String parent_path = last_slash < 0 ? String() : rest.substr(0, last_slash);
	IRef<Node> parent_node = parent_path == "" ? IRef<Node>(this) : get_node(parent_path);
	ERR_FAIL_COND(parent_node.is_null());
	parent_node->add_child(node);
	// Ownership is what makes get_owned_nodes list the node, so without this line it would be lost
	// at the next store.
	node->set_owner(IRef<Node>(this));
}

void SceneNode::_get(const String &p_path, Variant &r_value) {
	if (p_path == "script") {
		r_value = IObjRef(script);
	} else if (p_path == "instance_from") {
		// Named explicitly because the override gives the invalid ID for an instance.
		r_value = int(Node::get_ID());
	} else if (is_child_path(p_path)) {
		r_value = IObjRef(get_node(p_path.substr(9, p_path.length() - 9)));
	} else if (!script_instance.is_null()) {
		Variant value = script_instance->get(p_path);
		// Nil from the script counts as no answer and must not overwrite what r_value holds.
		if (value.get_type() != Variant::NIL)
			r_value = value;
	}
}

void SceneNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	// An instance lists only where it came from, as a parameter for create; its nodes come from
	// the stored scene and are not listed again.
	if (scene_instance) {
		p_list->push_back(IAPI::PropertyInfo(Variant::INT, "instance_from", IAPI::PropertyInfo::USAGE_CREATION_PARAM));
	} else {
		List<FChildData> owned;
		get_owned_nodes(&owned, this, String());
		for (const List<FChildData>::Iterator *e = owned.begin(); e; e = e->next())
			p_list->push_back(IAPI::PropertyInfo(Variant::IOBJ, CHILDS_PREFIX + e->get().path, IAPI::PropertyInfo::USAGE_DATABASE));
	}
	p_list->push_back(IAPI::PropertyInfo(Variant::IOBJ, "script"));
	if (!script_instance.is_null())
		script_instance->get_property_list(p_list);
}

void SceneNode::_get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
	if (p_path == "script") {
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_IOBJ_TYPE, "Script");
		return;
	}
	if (script_instance.is_null())
		return;
	IAPI::PropertyHint hint = script_instance->get_property_hint(p_path);
	// A script without a hint for this path leaves r_hint as it was.
	if (hint.type != IAPI::PropertyHint::HINT_NONE)
		r_hint = hint;
}

/* Methods */

void SceneNode::_call(const String &p_method, const List<Variant> &p_params, Variant &r_result) {
	// Taken before the script is asked, so a script method of this name is not reached through a
	// call on the node.
	if (p_method == "set_script")
		load_script_file(p_params);
	else if (!script_instance.is_null())
		r_result = script_instance->call(p_method, p_params);
}

// A script that fails to load stays stored, unloaded, beside the old instance.
void SceneNode::load_script_file(const List<Variant> &p_params) {
	ERR_FAIL_COND(p_params.size() == 0);
	String fname = p_params[0].get_string();
	ERR_FAIL_COND(fname == "");
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	ERR_FAIL_COND(!persist);
	script = IRef<Script>(persist->instance_type("ScriptLua"));
	ERR_FAIL_COND(!script);
	ERR_FAIL_COND(script->load(fname) != OK);
	// Loading alone changes nothing that runs; set_script makes the new instance, drops the old
	// one and constructs it.
	set_script(script);
}

void SceneNode::_get_method_list(List<IAPI::MethodInfo> *p_list) {
	IAPI::MethodInfo set_script_info("set_script");
	set_script_info.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::STRING, "file", IAPI::PropertyHint(IAPI::PropertyHint::HINT_FILE, "*.lua")));
	p_list->push_back(set_script_info);
	if (!script_instance.is_null())
		script_instance->get_method_list(p_list);
}

/* Events */

void SceneNode::scene_event(Node::EventType p_type) {
	if (script_instance.is_null())
		return;
	List<Variant> params;
	// Scripts get the event type as a plain number, so the order of the enum's values is part of
	// what they rely on.
	params.push_back(int(p_type));
	script_instance->call("scene_event", params);
}

void SceneNode::scene_process(Uint32 p_callback_flag, float p_step) {
	if (script_instance.is_null())
		return;
	List<Variant> params;
	params.push_back(int(p_callback_flag));
	params.push_back(p_step);
	script_instance->call("scene_process", params);
}

/* Stored scenes */

IAPIRef SceneNode::create(const String &p_type, const Table<String, Variant> &p_params) {
	// Without the parameter the result is an empty scene, to be filled by setting its properties.
	if (!p_params.has("instance_from"))
		return IAPIRef(memnew(SceneNode(false)));
	ObjID id = p_params.get("instance_from").get_int();
	IRef<SceneNode> node = memnew(SceneNode(false));
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	IAPIRef ref = persist ? persist->load(id, IAPIRef(node)) : IAPIRef();
	ERR_FAIL_COND_V(ref.is_null(), IRef<IAPI>());
	// Set only after loading, so get_ID answers with the node's own ID while the load runs and
	// with the invalid one from here on.
	node->set_scene_instance(true);
	return ref;
}

// Goes through the properties of the owned nodes only; the scene's own properties, such as its
// script, are not visited.
void SceneNode::presave_owned_shared_data(const String &p_path) {
	ERR_FAIL_COND(!IAPI_Persist::get_singleton());
	List<FChildData> owned;
	get_owned_nodes(&owned, this, String());
	for (const List<FChildData>::Iterator *e = owned.begin(); e; e = e->next())
		presave_shared_objects(IAPIRef(e->get().node.get_ref()), p_path);
}

// Depth first: what an unsaved object refers to is stored before it.
void SceneNode::presave_shared_objects(const IAPIRef &p_node, const String &p_path) {
	ERR_FAIL_COND(p_node.is_null());
	List<IAPI::PropertyInfo> properties;
	p_node->get_property_list(&properties);
	for (const List<IAPI::PropertyInfo>::Iterator *e = properties.begin(); e; e = e->next()) {
		const IAPI::PropertyInfo &info = e->get();
		if (info.type != Variant::IOBJ)
			continue;
		Variant value = p_node->get(info.path);
		// A property listed as an object may still read as something else, such as nil, and is
		// then passed over without a report.
		if (value.get_type() != Variant::IOBJ)
			continue;
		IAPIRef iapi = value.get_IOBJ();
		ERR_CONTINUE(iapi.is_null());
		// The path grows with the depth: a material used by a mesh property is saved under
		// "<base>/mesh/material".
		String path = p_path + "/" + info.path;
		Error err = OK;
		if (iapi->get_ID() == OBJ_INVALID_ID) {
			presave_shared_objects(iapi, path);
			// Asked after the descent, so the objects it refers to are handled even when it
			// declines to be saved itself.
			if (!iapi->call("needs_presave", List<Variant>()).get_bool())
				continue;
			iapi->call("make_local_files", List<Variant>());
			// Tested again because make_local_files may have given the object an ID, in which case
			// a save here would store it twice.
			if (iapi->get_ID() == OBJ_INVALID_ID)
				err = IAPI_Persist::get_singleton()->save(path, iapi);
		} else {
			// An object that already has an ID is saved again, but what it refers to is not
			// followed.
			err = IAPI_Persist::get_singleton()->save("", iapi);
		}
		// A failed save is reported and the remaining properties are still handled.
		ERR_CONTINUE(err);
	}
}
