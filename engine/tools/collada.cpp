#include "tools/collada.h"

IRef<Animation> Collada::import_animation(String p_path) {
	return IRef<Animation>();
}
