// A level's gameplay script, which answers what the level does not, and
// its sky.
#include "game3/map.h"

#include "os/file_access.h"
#include "scene/main/scene_main_loop.h"
#include "types/iapi/iapi_persist.h"
#include "types/mem_owner.h"

namespace Zennavold {

namespace {

const char SCRIPT_SCHEME[] = "script://";
const int SCRIPT_SCHEME_LENGTH = sizeof(SCRIPT_SCHEME) - 1;

bool is_plain_name_char(CharType p_char) {
	return (p_char >= 'a' && p_char <= 'z') || (p_char >= 'A' && p_char <= 'Z') || (p_char >= '0' && p_char <= '9') || p_char == '_' || p_char == '-' || p_char == '.';
}

bool ends_with(const String &p_text, const String &p_end) {
	return p_text.length() >= p_end.length() && p_text.substr(p_text.length() - p_end.length(), p_end.length()) == p_end;
}

} // namespace

// A level names its script, and levels come from elsewhere: only a plain
// file name path below the scripts folder may be run.
bool Map::is_allowed_script_path(const String &p_path) {
	if (p_path.find(SCRIPT_SCHEME) != 0 || p_path.find("..") >= 0 || !ends_with(p_path, ".lua"))
		return false;
	bool segment_start = true;
	for (int i = SCRIPT_SCHEME_LENGTH; i < p_path.length(); i++) {
		CharType c = p_path[i];
		if (c == '/' && !segment_start) {
			segment_start = true;
			continue;
		}
		if (!is_plain_name_char(c))
			return false; // a backslash, a colon of another scheme, an empty segment
		segment_start = false;
	}
	return !segment_start;
}

// Precompiled chunks start with ESC; only source text is run.
bool Map::is_precompiled(const String &p_path) {
	MemOwner<FileAccess> file(FileAccess::create());
	if (!file || file->open(p_path, FileAccess::READ) != OK)
		return false; // the script's own load reports a missing file
	return file->get_len() > 0 && file->get_8() == 0x1B;
}

void Map::set_gameplay_script(const String &p_script) {
	if (!game_instance.is_null())
		game_instance->call("unload", List<Variant>());
	game_script.unref();
	game_instance.unref();
	gameplay_script_path = String();
	if (p_script.empty())
		return;
	ERR_FAIL_COND(!is_allowed_script_path(p_script));
	ERR_FAIL_COND(is_precompiled(p_script));
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	IRef<Script> script = persist ? IRef<Script>(persist->instance_type("ScriptLua")) : IRef<Script>();
	ERR_FAIL_COND(!script);
	game_script = script;
	// The script host reads a scheme it knows only as a relative name, so
	// it gets the file the path stands for.
	ERR_FAIL_COND(script->load(FileAccess::fix_path(p_script)) != OK);
	// The owner is passed only while references manage this Map; a new
	// reference to an unmanaged one would free it when dropped.
	IRef<ScriptInstance> script_api = script->instance(WeakRef<IAPI>(this).get_ref());
	ERR_FAIL_COND(!script_api);
	game_instance = script_api;
	game_instance->construct();
	gameplay_script_path = p_script;
}

IAPI::PropertyHint Map::get_property_hint(String p_path) const {
	return game_instance.is_null() ? PropertyHint() : game_instance->get_property_hint(p_path);
}

Variant Map::call(String p_method, const List<Variant> &p_params) {
	return game_instance.is_null() ? Variant() : game_instance->call(p_method, p_params);
}

void Map::get_method_list(List<MethodInfo> *p_list) const {
	if (!game_instance.is_null())
		game_instance->get_method_list(p_list);
}

// The sky hangs under the root of the running scene; without one it is
// kept, unattached.
void Map::set_skybox(const IRef<SceneNode> &p_scene) {
	if (!skybox.is_null()) {
		IRef<Node> parent = skybox->get_parent();
		if (!parent.is_null())
			parent->remove_child(skybox);
	}
	skybox = p_scene;
	if (skybox.is_null())
		return;
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	ERR_FAIL_COND(!loop || loop->get_scene_tree().is_null());
	loop->get_scene_tree()->add_child(skybox);
}

} // namespace Zennavold
