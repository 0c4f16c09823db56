#ifndef COLLADA_H
#define COLLADA_H

#include "animation/animation.h"
#include "scene/nodes/mesh_node.h"
#include "scene/nodes/scene_node.h"
#include "scene/nodes/skeleton_node.h"
#include "render/surface_tool.h"
#include "render/texture.h"
#include "tools/collada_geometry.h"
#include "tools/collada_import_context.h"

// COLLADA (.dae) import: a document's instanced visual scene becomes
// engine nodes (a MeshNode per geometry instance, a SkeletonNode over a
// skinned MeshNode per controller instance), and its animated transforms
// one Animation whose track names match those nodes and bones. Without
// state: every import reads the document afresh and keeps nothing.
class Collada {
	// Document loading shared by both imports; reports libxml2's text.
	static bool load(ColladaImportContext &p_context, const String &p_path);

	// Scene (collada.cpp).
	static void import_node(ColladaImportContext &p_context, const ColladaNode *p_node, IRef<Node> p_parent, IRef<Node> p_existing, const IRef<SceneNode> &p_owner);
	static IRef<MeshNode> import_geometry_instance(ColladaImportContext &p_context, const ColladaNode *p_node, const ColladaInstance &p_instance, const IRef<Node> &p_parent, const IRef<Node> &p_existing, const IRef<SceneNode> &p_owner);
	static IRef<MeshNode> import_controller_instance(ColladaImportContext &p_context, const ColladaNode *p_node, const ColladaInstance &p_instance, const IRef<Node> &p_parent, const IRef<Node> &p_existing, const IRef<SceneNode> &p_owner);
	static void set_cached_mesh(ColladaImportContext &p_context, const ColladaInstance &p_instance, const ColladaInstance *p_skin, const IRef<MeshNode> &p_node);

	// Geometry and materials (collada_mesh.cpp).
	static void import_mesh(ColladaImportContext &p_context, const ColladaInstance &p_instance, const ColladaInstance *p_skin, IRef<MeshNode> p_node);
	static void import_surface(ColladaImportContext &p_context, const xmlNode *p_primitive, const ColladaInstance &p_instance, const ColladaInstance *p_skin, IRef<Surface> &r_surface);
	static void add_corner(const ColladaImportContext &p_context, const ColladaPrimitive &p_primitive, int p_corner, SurfaceTool &p_tool);
	static const xmlNode *bound_material(const ColladaImportContext &p_context, const ColladaInstance &p_instance, const String &p_symbol);
	static IRef<Material> import_material(ColladaImportContext &p_context, const xmlNode *p_material);
	static IRef<Texture> import_texture(ColladaImportContext &p_context, const String &p_image_path);

	// Skins and skeletons (collada_skeleton.cpp).
	static Matrix4 get_bind_pose_global(ColladaImportContext &p_context, const ColladaNode *p_node, bool &r_is_joint);
	static bool build_bone_list(ColladaImportContext &p_context, const ColladaInstance &p_instance, Vector<ColladaBone> &r_bones);
	static void import_skeleton(ColladaImportContext &p_context, const ColladaInstance &p_instance, IRef<SkeletonNode> p_skeleton);
	static bool build_weights(ColladaImportContext &p_context, const ColladaInstance &p_instance, const Vector<int> &p_positions, Vector<Uint8> &r_records);

	// Animation (collada_animation.cpp).
	static float import_node_animation(ColladaImportContext &p_context, IRef<Animation> p_anim, const ColladaNode *p_node, String p_path, bool p_is_root);
	static float import_node_track(ColladaImportContext &p_context, IRef<Animation> p_anim, const ColladaNode *p_node, const String &p_track, bool p_is_node_track);

public:
	// Builds the document's scene below p_root (a new SceneNode when null)
	// and returns it; null when the document cannot be read or instances no
	// visual scene. The path is a UTF-8 file path, not translated.
	static IRef<SceneNode> import_scene(String p_path, IRef<SceneNode> p_root = IRef<SceneNode>());
	// The animations of the document at p_path (taken as it is, no resource
	// path translation): a track per animated node and per skin joint.
	static IRef<Animation> import_animation(String p_path);
};

#endif
