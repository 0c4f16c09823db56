#ifndef COLLADA_DOCUMENT_H
#define COLLADA_DOCUMENT_H

#include <libxml/tree.h>

#include "types/math/matrix4.h"
#include "types/math/vector3.h"
#include "types/table.h"
#include "types/string/ustring.h"
#include "types/vector.h"

// One transform element of a scene node, values as the document writes
// them (angles in degrees, matrices row by row).
struct ColladaTransform {
	enum Type {
		TRANSLATE,
		ROTATE,
		SCALE,
		MATRIX
	};
	int type = TRANSLATE;
	String sid;
	double values[16] = {};
	int value_count = 0; // 3, 4 or 16 by type

	// In the document's own axes and units.
	Matrix4 to_matrix() const;
};

// An instance_* element of a scene node.
struct ColladaInstance {
	enum Kind {
		GEOMETRY,
		CONTROLLER,
		OTHER // cameras, lights, node references: not imported
	};
	int kind = OTHER;
	String url;
	xmlNode *element = nullptr; // owned by the document's tree
};

// A node of the instanced visual scene. The visual scene itself is the root
// node (its name, no transforms). Children are owned and freed with it;
// parent is null only for the root.
class ColladaNode {
public:
	String name;
	String id;
	String sid;
	bool joint = false; // type="JOINT"
	ColladaNode *parent = nullptr;
	Vector<ColladaTransform> transforms; // in document order
	Vector<ColladaInstance> instances; // in document order
	Vector<ColladaNode *> children;

	// The product of p_transforms in order, in the document's axes.
	static Matrix4 compose(const Vector<ColladaTransform> &p_transforms);

	ColladaNode() {}
	ColladaNode(const ColladaNode &) = delete;
	ColladaNode &operator=(const ColladaNode &) = delete;
	~ColladaNode();
};

// A COLLADA 1.4.1 document read with libxml2: the element tree, an index of
// ids and the instanced visual scene as a tree of ColladaNodes. Every
// matrix and vector it hands out is already Y-up in metres (the axis change
// C: points p -> C p, matrices M -> C M C^-1); raw elements are read
// through the ColladaXML helpers and converted with convert_*.
//
// The document is outside input: no network, no DTD or entity references,
// element nesting capped at MAX_DEPTH; a reference outside the document is
// dropped with a report.
class ColladaDocument {
public:
	enum {
		MAX_DEPTH = 256
	};

private:
	xmlDoc *doc = nullptr; // owned
	String folder; // of the document file, without the final '/'
	Table<String, xmlNode *> ids; // every element with an id
	ColladaNode *scene_root = nullptr; // owned; null without an instanced visual scene
	Matrix4 axis_change; // C: document axes and units to Y-up metres
	Matrix4 axis_change_inverse;
	Matrix4 axis_rotation; // C without the unit scale, for directions

	bool check_tree(xmlNode *p_node, int p_depth) const;
	void index_ids(xmlNode *p_node);
	void read_asset();
	void read_scene();
	ColladaNode *read_node(xmlNode *p_element, ColladaNode *p_parent);
	void read_transform(ColladaNode *p_node, xmlNode *p_element);
	void read_instance(ColladaNode *p_node, xmlNode *p_element);
	void clear();

public:
	// Reads the file (a UTF-8 path). On failure, libxml2's text (or the
	// refusal) has been reported and the document is empty.
	bool load(const String &p_path);

	ColladaNode *get_scene_root() const { return scene_root; }
	xmlNode *get_root_element() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }
	const String &get_folder() const { return folder; }

	// The element a "#id" URL names, which must be a p_element; null with
	// a report when the URL points outside the document or is unknown.
	xmlNode *resolve(const String &p_url, const char *p_element) const;
	// A node of the visual scene by sid, id or name, in that order of
	// preference, first in depth-first order; p_from limits the search.
	ColladaNode *find_node(const String &p_name, ColladaNode *p_from = nullptr) const;

	Matrix4 convert_matrix(const Matrix4 &p_matrix) const;
	Vector3 convert_point(const Vector3 &p_point) const;
	Vector3 convert_direction(const Vector3 &p_direction) const;

	// The node's own transform and its world transform, converted.
	Matrix4 get_local_matrix(const ColladaNode *p_node) const;
	Matrix4 get_global_matrix(const ColladaNode *p_node) const;

	ColladaDocument() {}
	ColladaDocument(const ColladaDocument &) = delete;
	ColladaDocument &operator=(const ColladaDocument &) = delete;
	~ColladaDocument() { clear(); }
};

#endif
