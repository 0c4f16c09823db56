#ifndef ANIMATION_LOADER_H
#define ANIMATION_LOADER_H

#include "animation/animation_format_loader.h"

// The registry of animation formats: up to MAX_LOADERS loaders, asked in the
// order they were added. The registry neither owns nor frees them.
class AnimationLoader {
public:
	enum {
		MAX_LOADERS = 8
	};

private:
	static AnimationFormatLoader *loader[MAX_LOADERS];
	static int loader_count;

public:
	// p_file is handed to the loaders; without one a file object is made
	// for the lookup and freed after it. Null when no loader took the file.
	static IRef<Animation> load_animation(String p_path, FileAccess *p_file = nullptr);
	static void add_animation_format_loader(AnimationFormatLoader *p_loader);
};

#endif
