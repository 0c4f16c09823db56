/*
 * Translates the resource path before the COLLADA import, which takes plain file paths; without
 * GlobalVars it passes unchanged.
 */
#include "tools/animation_format_loader_collada.h"

#include "tools/collada.h"
#include "types/iapi/global_vars.h"

IRef<Animation> AnimationFormatLoaderCollada::load_animation(String p_path, FileAccess *p_file) {
	GlobalVars *settings = GlobalVars::get_singleton();
	return Collada::import_animation(settings ? settings->translate_path(p_path) : p_path);
}
