// COLLADA scene import: document loading and the node walk
#include "tools/collada.h"

#include "types/error_macros.h"

bool Collada::load(ColladaImportContext &p_context, const String &p_path) {
	return p_context.doc.load(p_path);
}

// The document's root node becomes p_root itself, so the walk starts at its children. A root
// handed in by the caller is renamed and gets the document root's matrix.
IRef<SceneNode> Collada::import_scene(String p_path, IRef<SceneNode> p_root) {
	ColladaImportContext context;
	bool load_success = load(context, p_path);
	ERR_FAIL_COND_V(!load_success, IRef<SceneNode>());
	const ColladaNode *root = context.doc.get_scene_root();
	ERR_FAIL_COND_V(!root, IRef<SceneNode>());
	if (p_root.is_null())
		p_root = IRef<SceneNode>(memnew(SceneNode));
	ERR_FAIL_COND_V(p_root.is_null(), p_root);
	p_root->set_name(root->name);
	p_root->set_global_matrix(context.doc.get_global_matrix(root));
	for (int i = 0; i < root->children.size(); i++)
		import_node(context, root->children[i], p_root, IRef<Node>(), p_root);
	return p_root;
}

// Turns one document node and everything below it into engine nodes. Each node made becomes the
// parent of the next one, so with a geometry and then a controller instance, the skeleton hangs
// below the first MeshNode and the document node's children below the skinned one. A document node
// without such instances makes no engine node, and its children go to the nearest ancestor that
// did.
void Collada::import_node(ColladaImportContext &p_context, const ColladaNode *p_node, IRef<Node> p_parent, IRef<Node> p_existing, const IRef<SceneNode> &p_owner) {
	for (int i = 0; i < p_node->instances.size(); i++) {
		const ColladaInstance &instance = p_node->instances[i];
		IRef<Node> existing = p_existing;
		IRef<MeshNode> made;
		if (instance.kind == ColladaInstance::GEOMETRY) {
			if (!existing.is_null())
				ERR_FAIL_COND(!existing->is_type("MeshNode")); // the subtree is skipped
			made = import_geometry_instance(p_context, p_node, instance, p_parent, existing, p_owner);
		} else if (instance.kind == ColladaInstance::CONTROLLER) {
			if (!existing.is_null())
				ERR_FAIL_COND(!existing->is_type("SkeletonNode"));
			made = import_controller_instance(p_context, p_node, instance, p_parent, existing, p_owner);
		} else
			continue;
		if (made.is_null())
			return; // out of memory
		p_parent = made;
	}
	for (int i = 0; i < p_node->children.size(); i++)
		import_node(p_context, p_node->children[i], p_parent, IRef<Node>(), p_owner);
}

IRef<MeshNode> Collada::import_geometry_instance(ColladaImportContext &p_context, const ColladaNode *p_node, const ColladaInstance &p_instance, const IRef<Node> &p_parent, const IRef<Node> &p_existing, const IRef<SceneNode> &p_owner) {
	IRef<MeshNode> node = !p_existing.is_null() ? IRef<MeshNode>(p_existing) : IRef<MeshNode>(memnew(MeshNode));
	ERR_FAIL_COND_V(node.is_null(), IRef<MeshNode>());
	if (!p_parent.is_null())
		p_parent->add_child(node);
	node->set_name(p_node->name);
	node->set_owner(p_owner);
	// The global matrix is needed because ancestors without instances have no engine node to carry
	// their transforms: below such a parent at x = 2, a node at local x = 1 must land at 3, not at
	// 1.
	node->set_global_matrix(p_context.doc.get_global_matrix(p_node));
	set_cached_mesh(p_context, p_instance, nullptr, node);
	return node;
}

// Makes two nodes, a skeleton and a skinned mesh below it, and returns the mesh. The caller
// therefore attaches the document node's children to the mesh, not to the skeleton.
IRef<MeshNode> Collada::import_controller_instance(ColladaImportContext &p_context, const ColladaNode *p_node, const ColladaInstance &p_instance, const IRef<Node> &p_parent, const IRef<Node> &p_existing, const IRef<SceneNode> &p_owner) {
	IRef<SkeletonNode> skeleton = !p_existing.is_null() ? IRef<SkeletonNode>(p_existing) : IRef<SkeletonNode>(memnew(SkeletonNode));
	ERR_FAIL_COND_V(skeleton.is_null(), IRef<MeshNode>());
	if (!p_parent.is_null()) {
		p_parent->add_child(skeleton);
		skeleton->set_owner(p_owner); // a skeleton without a parent gets no owner
	}
	skeleton->set_name(p_node->name);
	skeleton->set_global_matrix(p_context.doc.get_global_matrix(p_node));
	import_skeleton(p_context, p_instance, skeleton);
	IRef<MeshNode> mesh_node = IRef<MeshNode>(memnew(MeshNode));
	ERR_FAIL_COND_V(mesh_node.is_null(), IRef<MeshNode>());
	mesh_node->set_name(p_node->name);
	mesh_node->set_use_skeleton_node(true);
	skeleton->add_child(mesh_node);
	mesh_node->set_owner(p_owner);
	// The instance is passed twice, the second time as the skin, where a plain geometry instance
	// passes null.
	set_cached_mesh(p_context, p_instance, &p_instance, mesh_node);
	return mesh_node;
}

// Each geometry or controller is converted once per import; a failed
// conversion is not remembered, so a later instance tries again.
void Collada::set_cached_mesh(ColladaImportContext &p_context, const ColladaInstance &p_instance, const ColladaInstance *p_skin, const IRef<MeshNode> &p_node) {
	// Later instances of the same url get a reference to the same Mesh, not a second conversion.
	const IRef<Mesh> *cached = p_context.meshes.getptr(p_instance.url);
	if (cached) {
		p_node->set_mesh(*cached);
		return;
	}
	import_mesh(p_context, p_instance, p_skin, p_node);
	// import_mesh returns nothing; its result is read back from the node, and a null mesh there
	// means there is nothing to remember.
	IRef<Mesh> mesh = p_node->get_mesh();
	if (!mesh.is_null())
		p_context.meshes.set(p_instance.url, mesh);
}
