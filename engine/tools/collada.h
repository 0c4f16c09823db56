#ifndef COLLADA_H
#define COLLADA_H

#include "animation/animation.h"

// Stand-in: the import tools' COLLADA document reader.
// COLLADA (.dae) import. The document reader comes with the import tools;
// until then no document is read.
class Collada {
public:
	// The animations of the document at p_path (taken as it is, no resource
	// path translation); empty when the document gives none.
	static IRef<Animation> import_animation(String p_path);
};

#endif
