#ifndef ANIMATION_FORMAT_LOADER_COLLADA_H
#define ANIMATION_FORMAT_LOADER_COLLADA_H

#include "animation/animation_format_loader.h"

// Animations from COLLADA documents, for the animation loader registry.
class AnimationFormatLoaderCollada : public AnimationFormatLoader {
public:
	// Imports the document at p_path after the resource path translation;
	// the file the registry opened is not read.
	IRef<Animation> load_animation(String p_path, FileAccess *p_file) override;
};

#endif
