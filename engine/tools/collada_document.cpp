// COLLADA document: loading, ids, the visual scene and the axis change
#include "tools/collada_document.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "os/memory.h"
#include "tools/collada_xml.h"
#include "types/error_macros.h"
#include "types/math/math_funcs.h"

using namespace ColladaXML;

// Turns an XML file into a checked libxml2 tree, an index of ids and a tree of scene nodes, then
// answers node lookups and hands out transforms in the engine's axes. load() runs its stages in a
// fixed order: parse, refuse unwanted content, index the ids, read unit and up axis, build the
// nodes. The index has to exist before the scene is read, since resolve() searches it. Nodes keep
// their transforms as written, and conversion happens only when a matrix is asked for. Instances
// point into the XML tree, so both trees are released together in clear().
Matrix4 ColladaTransform::to_matrix() const {
	Matrix4 m;
	const double *v = values;
	switch (type) {
		case TRANSLATE:
			m.load_translate(v[0], v[1], v[2]);
			break;
		case ROTATE: {
			Vector3 axis(v[0], v[1], v[2]);
			// A zero axis has no direction to normalize, so such a rotation leaves m as it was
			// constructed.
			if (axis.length() > 0)
				m.load_rotate(axis.get_normalized(), v[3] * Math_PI / 180.0);
		} break;
		case SCALE:
			m.load_scale(v[0], v[1], v[2]);
			break;
		case MATRIX:
			// The written translation sits in v[3], v[7] and v[11]; it lands in m[0][3], m[1][3]
			// and m[2][3] here, and the transpose moves it to m[3][0] to m[3][2].
			for (int i = 0; i < 16; i++)
				m[i / 4][i % 4] = v[i];
			m.transpose(); // the document writes rows, the engine stores columns
			break;
	}
	return m;
}

Matrix4 ColladaNode::compose(const Vector<ColladaTransform> &p_transforms) {
	Matrix4 m;
	// Later transforms multiply on the right, so the last one listed acts on a point first:
	// translate followed by rotate gives T * R, which turns the point and then moves it.
	for (int i = 0; i < p_transforms.size(); i++)
		m = m * p_transforms[i].to_matrix();
	return m;
}

ColladaNode::~ColladaNode() {
	for (int i = 0; i < children.size(); i++)
		memdelete(children[i]);
}

namespace {

// Collects libxml2's messages of one parse into one text.
struct ParseErrors {
	String text;

	static void collect(void *p_self, xmlError *p_error) {
		ParseErrors *self = static_cast<ParseErrors *>(p_self);
		// Appends, because one parse can raise several errors, and allows for an error that
		// carries no message.
		self->text += String::from_utf8(p_error->message ? p_error->message : "");
	}
};

// Routes libxml2's structured errors to a collector for one scope.
class ScopedErrorCollector {
public:
	explicit ScopedErrorCollector(ParseErrors *p_errors) { xmlSetStructuredErrorFunc(p_errors, &ParseErrors::collect); }
	// The handler holds a raw pointer to a collector on load()'s stack, so it must be unset before
	// that object goes. It is reset to none, not to an earlier handler, so these scopes must not
	// nest.
	~ScopedErrorCollector() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
};

// Owns a libxml2 parser context.
class ParserContext {
	xmlParserCtxt *context = xmlNewParserCtxt();

public:
	xmlParserCtxt *get() const { return context; }
	~ParserContext() {
		if (context)
			xmlFreeParserCtxt(context);
	}
};

// HUGE lifts libxml2's 10 MB text-node limit (large meshes need it); the
// guards it drops are ours to keep: no network, no DTD loading or entity
// substitution, and the depth check after parsing.
const int PARSE_OPTIONS = XML_PARSE_HUGE | XML_PARSE_NONET;

String folder_of(String p_path) {
	// With backslashes turned first, one search finds the last separator: C:\art\a.dae gives
	// C:/art, and a bare a.dae gives the current folder.
	p_path.replace("\\", "/");
	int slash = p_path.find_last("/");
	return slash < 0 ? String(".") : p_path.left(slash);
}

} // namespace

// load() starts here too, so one object can load several files in turn. The pointers are nulled
// after freeing, which lets the destructor run it again after a failed load.
void ColladaDocument::clear() {
	if (scene_root)
		memdelete(scene_root);
	scene_root = nullptr;
	if (doc)
		xmlFreeDoc(doc);
	doc = nullptr;
	ids.clear();
}

bool ColladaDocument::load(const String &p_path) {
	clear();
	ParseErrors errors;
	{
		// Declared before the parser, so the parser context is freed while the handler is still
		// set. The text is printed only when no tree results; warnings from a successful parse are
		// dropped.
		ScopedErrorCollector collector(&errors);
		ParserContext parser;
		ERR_FAIL_COND_V(!parser.get(), false);
		doc = xmlCtxtReadFile(parser.get(), p_path.utf8().get_data(), nullptr, PARSE_OPTIONS);
	}
	if (!doc) {
		ERR_PRINT(errors.text.utf8().get_data());
		return false;
	}
	// libxml2 creates intSubset for a DOCTYPE even when it only names an external file, so both
	// forms are caught.
	bool has_dtd = doc->intSubset || doc->extSubset;
	if (has_dtd) {
		ERR_PRINT("document type declarations are not accepted");
		clear();
		return false;
	}
	xmlNode *root = xmlDocGetRootElement(doc);
	if (!is(root, "COLLADA"))
		ERR_PRINT("not a COLLADA document");
	// The depth check must pass before index_ids() and read_node() run: both recurse once per
	// nesting level and have no limit of their own.
	if (!is(root, "COLLADA") || !check_tree(root, 0)) {
		clear();
		return false;
	}
	folder = folder_of(p_path);
	index_ids(root);
	read_asset();
	read_scene();
	return true;
}

bool ColladaDocument::check_tree(xmlNode *p_node, int p_depth) const {
	// The root has depth 0, so depths 0 to 255 pass and an element at 256 refuses the file. The
	// same test bounds this method's own recursion.
	ERR_FAIL_COND_V(p_depth >= MAX_DEPTH, false);
	for (xmlNode *n = p_node->children; n; n = n->next) {
		ERR_FAIL_COND_V(n->type == XML_ENTITY_REF_NODE, false);
		if (n->type == XML_ELEMENT_NODE && !check_tree(n, p_depth + 1))
			return false;
	}
	return true;
}

void ColladaDocument::index_ids(xmlNode *p_node) {
	// An element is entered before its descendants, so the first of duplicate ids is the first in
	// document order.
	for (xmlNode *n = first_element(p_node); n; n = next_element(n)) {
		String id = attribute(n, "id");
		if (!id.empty() && !ids.has(id))
			ids.set(id, n); // the first of duplicate ids wins
		index_ids(n);
	}
}

void ColladaDocument::read_asset() {
	xmlNode *asset = child(xmlDocGetRootElement(doc), "asset");
	double meter = 1.0;
	xmlNode *unit = child(asset, "unit");
	if (has_attribute(unit, "meter")) {
		// A unit of zero would leave axis_change without an inverse; zero, negative and non-finite
		// values all leave 1.0 in force.
		double value = attribute(unit, "meter").to_double();
		if (value > 0 && std::isfinite(value))
			meter = value;
	}
	String up = text(child(asset, "up_axis")).strip_edges();
	axis_rotation.load_identity();
	if (up == "Z_UP")
		axis_rotation.set(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1); // columns: x->x, y->-z, z->y
	else if (up == "X_UP")
		axis_rotation.set(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); // x->y, y->-x
	Matrix4 scale;
	scale.load_scale(meter, meter, meter);
	// The rotation acts first, then the scale: with Z_UP and meter 0.01, the point (0, 0, 200)
	// turns to (0, 200, 0) and ends as (0, 2, 0).
	axis_change = scale * axis_rotation;
	axis_change_inverse = axis_change.inverse();
}

xmlNode *ColladaDocument::resolve(const String &p_url, const char *p_element) const {
	bool local = p_url.find("#") == 0;
	ERR_FAIL_COND_V(!local, nullptr); // references to other files are not followed
	// right(0) is the text after index 0, so #Cube looks up Cube.
	xmlNode *const *found = ids.getptr(p_url.right(0));
	ERR_FAIL_COND_V(!found || !is(*found, p_element), nullptr);
	return *found;
}

void ColladaDocument::read_scene() {
	xmlNode *scene = child(xmlDocGetRootElement(doc), "scene");
	xmlNode *instance = child(scene, "instance_visual_scene");
	// A document that instances no visual scene still loads; scene_root then stays null and
	// callers have to expect that.
	if (!instance)
		return;
	xmlNode *visual = resolve(attribute(instance, "url"), "visual_scene");
	if (!visual)
		return;
	scene_root = memnew(ColladaNode);
	ERR_FAIL_COND(!scene_root);
	scene_root->name = attribute(visual, "name");
	if (scene_root->name.empty())
		scene_root->name = attribute(visual, "id");
	scene_root->id = attribute(visual, "id");
	for (xmlNode *n = child(visual, "node"); n; n = next(n, "node")) {
		ColladaNode *node = read_node(n, scene_root);
		if (node)
			scene_root->children.push_back(node);
	}
}

ColladaNode *ColladaDocument::read_node(xmlNode *p_element, ColladaNode *p_parent) {
	ColladaNode *node = memnew(ColladaNode);
	ERR_FAIL_COND_V(!node, nullptr);
	node->parent = p_parent;
	node->id = attribute(p_element, "id");
	node->sid = attribute(p_element, "sid");
	node->name = attribute(p_element, "name");
	if (node->name.empty())
		node->name = node->id;
	node->joint = attribute(p_element, "type") == "JOINT";
	// Children are visited in document order because compose() multiplies the transforms in the
	// order they are pushed.
	for (xmlNode *n = first_element(p_element); n; n = next_element(n)) {
		if (is(n, "node")) {
			ColladaNode *c = read_node(n, node); // depth was capped by check_tree
			if (c)
				node->children.push_back(c);
		} else if (xmlStrncmp(n->name, (const xmlChar *)"instance_", 9) == 0)
			read_instance(node, n);
		else
			read_transform(node, n);
	}
	return node;
}

void ColladaDocument::read_transform(ColladaNode *p_node, xmlNode *p_element) {
	static const struct {
		const char *element;
		int type;
		int count;
	} kinds[] = {
		{ "translate", ColladaTransform::TRANSLATE, 3 },
		{ "rotate", ColladaTransform::ROTATE, 4 },
		{ "scale", ColladaTransform::SCALE, 3 },
		{ "matrix", ColladaTransform::MATRIX, 16 },
	};
	for (const auto &kind : kinds) {
		if (!is(p_element, kind.element))
			continue;
		Vector<double> values;
		// A malformed transform is reported and left out while its node is kept. The exact count
		// also keeps the copy below within values[16].
		ERR_FAIL_COND(!parse_reals(p_element, values));
		ERR_FAIL_COND(values.size() != kind.count);
		ColladaTransform t;
		t.type = kind.type;
		t.sid = attribute(p_element, "sid");
		t.value_count = kind.count;
		for (int i = 0; i < kind.count; i++)
			t.values[i] = values[i];
		p_node->transforms.push_back(t);
	}
}

void ColladaDocument::read_instance(ColladaNode *p_node, xmlNode *p_element) {
	ColladaInstance instance;
	instance.element = p_element;
	instance.url = attribute(p_element, "url");
	if (is(p_element, "instance_geometry"))
		instance.kind = ColladaInstance::GEOMETRY;
	else if (is(p_element, "instance_controller"))
		instance.kind = ColladaInstance::CONTROLLER;
	p_node->instances.push_back(instance);
}

namespace {

template <class Match>
ColladaNode *find_depth_first(ColladaNode *p_node, Match p_match) {
	// The node is tested before its children, so a match higher up a branch wins over one below
	// it.
	if (p_match(p_node))
		return p_node;
	for (int i = 0; i < p_node->children.size(); i++) {
		ColladaNode *found = find_depth_first(p_node->children[i], p_match);
		if (found)
			return found;
	}
	return nullptr;
}

} // namespace

ColladaNode *ColladaDocument::find_node(const String &p_name, ColladaNode *p_from) const {
	ColladaNode *from = p_from ? p_from : scene_root;
	if (!from || p_name.empty())
		return nullptr;
	// Each pass covers the whole subtree before the next begins, so a sid match deep down beats an
	// id match on the start node itself.
	ColladaNode *found = find_depth_first(from, [&](ColladaNode *n) { return n->sid == p_name; });
	if (!found)
		found = find_depth_first(from, [&](ColladaNode *n) { return n->id == p_name; });
	if (!found)
		found = find_depth_first(from, [&](ColladaNode *n) { return n->name == p_name; });
	return found;
}

Matrix4 ColladaDocument::convert_matrix(const Matrix4 &p_matrix) const {
	// The inverse takes an engine point back to document space, the matrix acts there, and
	// axis_change converts the result. With meter 0.01 a move by 100 becomes a move by 1, while a
	// scale of 2 stays 2.
	return axis_change * p_matrix * axis_change_inverse;
}

Vector3 ColladaDocument::convert_point(const Vector3 &p_point) const {
	Vector3 p = p_point;
	return axis_change.transform(p);
}

Vector3 ColladaDocument::convert_direction(const Vector3 &p_direction) const {
	Vector3 d = p_direction;
	// Works in place, hence the copy. Leaving out the unit scale lets a unit vector keep its
	// length.
	axis_rotation.transform_no_translation(d);
	return d;
}

Matrix4 ColladaDocument::get_local_matrix(const ColladaNode *p_node) const {
	return convert_matrix(ColladaNode::compose(p_node->transforms));
}

Matrix4 ColladaDocument::get_global_matrix(const ColladaNode *p_node) const {
	// Accumulated in the document's axes and converted once at the end; converting each level
	// would give the same product, since the inner inverse and axis_change pairs cancel.
	Matrix4 m = ColladaNode::compose(p_node->transforms);
	for (const ColladaNode *n = p_node->parent; n; n = n->parent)
		m = ColladaNode::compose(n->transforms) * m;
	return convert_matrix(m);
}
