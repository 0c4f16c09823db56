#ifndef ANIMATION_FORMAT_LOADER_H
#define ANIMATION_FORMAT_LOADER_H

#include "animation/animation.h"
#include "os/file_access.h"
#include "types/string/ustring.h"

// One animation file format, asked in turn by AnimationLoader.
class AnimationFormatLoader {
public:
	// The loaded animation, or a null reference when the file is not of
	// this format or could not be read.
	virtual IRef<Animation> load_animation(String p_path, FileAccess *p_file) = 0;
	virtual ~AnimationFormatLoader() {}
};

#endif
