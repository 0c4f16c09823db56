// State of one COLLADA import: document, mesh cache, skins and joints
#include "tools/collada_import_context.h"

#include "tools/collada_xml.h"
#include "types/error_macros.h"

using namespace ColladaXML;

// Holds the skins of one import, reading each controller once, and matches a skin's joint names to
// scene nodes. The table owns the skins, so pointers from get_skin() are valid only while the
// context lives.
ColladaImportContext::~ColladaImportContext() {
	const String *key = nullptr;
	while ((key = skins.next(key)))
		if (skins[*key])
			memdelete(skins[*key]);
}

const ColladaSkin *ColladaImportContext::get_skin(const ColladaInstance &p_instance) {
	// getptr() separates a url never seen from one stored as null, so a refused skin is not read
	// again.
	ColladaSkin *const *known = skins.getptr(p_instance.url);
	if (known)
		return *known;
	ColladaSkin *skin = nullptr;
	const xmlNode *controller = doc.resolve(p_instance.url, "controller");
	if (controller) {
		skin = memnew(ColladaSkin);
		if (skin && !skin->read(doc, controller)) {
			memdelete(skin);
			skin = nullptr;
		}
	}
	skins.set(p_instance.url, skin);
	return skin;
}

bool ColladaImportContext::get_joints(const ColladaInstance &p_instance, Vector<ColladaNode *> &r_joints) {
	const ColladaSkin *skin = get_skin(p_instance);
	if (!skin)
		return false;
	Vector<ColladaNode *> roots;
	for (const xmlNode *s = child(p_instance.element, "skeleton"); s; s = next(s, "skeleton")) {
		String url = text(s).strip_edges();
		// A skeleton that names no node is passed over; the joints can still be found by the
		// scene-wide search below.
		ColladaNode *root = url.find("#") == 0 ? doc.find_node(url.right(0)) : nullptr;
		if (root)
			roots.push_back(root);
	}
	ERR_FAIL_COND_V(r_joints.resize(skin->joint_names.size()), false);
	for (int j = 0; j < skin->joint_names.size(); j++) {
		ColladaNode *joint = nullptr;
		// Searching under the roots first picks the right node when two skeletons share joint
		// names.
		for (int r = 0; r < roots.size() && !joint; r++)
			joint = doc.find_node(skin->joint_names[j], roots[r]);
		if (!joint)
			joint = doc.find_node(skin->joint_names[j]);
		ERR_FAIL_COND_V(!joint, false);
		r_joints[j] = joint;
	}
	return true;
}
