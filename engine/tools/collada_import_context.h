#ifndef COLLADA_IMPORT_CONTEXT_H
#define COLLADA_IMPORT_CONTEXT_H

#include "render/mesh.h"
#include "tools/collada_animation_sampler.h"
#include "tools/collada_document.h"
#include "tools/collada_skin.h"

// What one import keeps while it runs: the document, the meshes made so
// far (by geometry or controller id, so shared geometry is converted once)
// and the skins read so far (by controller id; a refused skin is kept as
// null so it is reported once). Everything goes with the import.
class ColladaImportContext {
	Table<String, ColladaSkin *> skins; // owned

public:
	ColladaDocument doc;
	Table<String, IRef<Mesh> > meshes;
	ColladaAnimationSampler animations; // read by the animation import only

	// The skin of a controller instance, read on first use; null, with a
	// report, when the instance names no usable skin.
	const ColladaSkin *get_skin(const ColladaInstance &p_instance);
	// The scene nodes of the skin's joints, in the skin's order, looked up
	// below the instance's skeleton roots first; false, with a report, when
	// one is missing.
	bool get_joints(const ColladaInstance &p_instance, Vector<ColladaNode *> &r_joints);

	ColladaImportContext() {}
	ColladaImportContext(const ColladaImportContext &) = delete;
	ColladaImportContext &operator=(const ColladaImportContext &) = delete;
	~ColladaImportContext();
};

#endif
