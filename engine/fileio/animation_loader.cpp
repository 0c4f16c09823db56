/*
 * Offers a path to the registered loaders in turn, all sharing one file object, and returns the
 * first animation that is not null.
 */
#include "fileio/animation_loader.h"

#include "fileio/loader_file_access.h"
#include "types/error_macros.h"

AnimationFormatLoader *AnimationLoader::loader[MAX_LOADERS] = {};
int AnimationLoader::loader_count = 0;

IRef<Animation> AnimationLoader::load_animation(String p_path, FileAccess *p_file) {
	LoaderFileAccess file(p_file);
	for (int i = 0; i < loader_count; i++) {
		IRef<Animation> animation = loader[i]->load_animation(p_path, file.get());
		if (!animation.is_null())
			return animation;
	}
	return IRef<Animation>();
}

void AnimationLoader::add_animation_format_loader(AnimationFormatLoader *p_loader) {
	// When the table is full the new loader is reported and left out.
	ERR_FAIL_COND(loader_count==MAX_LOADERS);
	loader[loader_count++] = p_loader;
}
