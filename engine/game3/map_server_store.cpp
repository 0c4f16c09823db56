// The local level store of the level-server client: levels kept on disk as
// VariantFiles, and their listing for the scripts.

#include "game3/map_server.h"

#include "fileio/png_mem_compress.h"
#include "game3/variant_file.h"
#include "os/dir_access.h"
#include "types/error_macros.h"
#include "types/iapi/global_vars.h"
#include "types/mem_owner.h"

namespace Zennavold {

namespace {

const char *const LOCAL_FOLDER = "res://local";

// The values a listing shows, in the order it shows them.
const char *const LISTED_KEYS[] = { "id", "name", "designer", "rating", "downloads", "description", "my_rating", "game_type", "pack_id", "next_level_id" };

String local_folder_path() {
	GlobalVars *settings = GlobalVars::get_singleton();
	return (settings ? settings->get("path/resources").get_string() : String()) + "/local/";
}

// Levels are stored where listings look: the folder is made on first use.
void make_local_folder() {
	MemOwner<DirAccess> dir(DirAccess::create());
	if (dir && dir->change_dir(LOCAL_FOLDER))
		dir->make_dir(LOCAL_FOLDER);
}

bool ends_with(const String &p_text, const char *p_end) {
	String end = p_end;
	return p_text.length() >= end.length() && p_text.substr(p_text.length() - end.length(), end.length()) == end;
}

// Whether a long bracket [[...]] would not hand the text back unchanged:
// it cannot hold "]]" (nor, in this Lua, "[["), ends early on a closing
// bracket, drops a leading line break, turns CR into LF, and a zero
// character ends the text handed to Lua.
bool needs_quotes(const String &p_text) {
	if (p_text.find("[[") != -1 || p_text.find("]]") != -1 || p_text.find("\r") != -1 || ends_with(p_text, "]"))
		return true;
	if (p_text.length() > 0 && p_text[0] == '\n')
		return true;
	for (int i = 0; i < p_text.length(); i++) {
		if (p_text[i] == 0)
			return true;
	}
	return false;
}

// A Lua quoted string: backslash, quote and every control character
// escaped (controls as decimal \ddd).
String quoted(const String &p_text) {
	String out = "\"";
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		if (c == '\\' || c == '"') {
			out += CharType('\\');
			out += c;
		} else if (c < 32 || c == 127) {
			String digits = String::num(c);
			out += "\\" + String("00").substr(0, 3 - digits.length()) + digits;
		} else
			out += c;
	}
	return out + "\"";
}

} // namespace

String MapServer::local_path(int p_id, const String &p_file) {
	return p_file.empty() ? "res://local/map_" + String::num(p_id) : p_file;
}

String MapServer::listing_value(const String &p_text) {
	return needs_quotes(p_text) ? quoted(p_text) : "[[" + p_text + "]]";
}

Error MapServer::store_local_map(Table<String, Variant> p_table, const String &p_file) {
	ERR_FAIL_COND_V(!p_table.has("map"), ERR_INVALID_DATA);
	if (p_table.get("map").get_type() == Variant::IOBJ) {
		IRef<Map> map_iobj = p_table.get("map").get_IOBJ();
		ERR_FAIL_COND_V(map_iobj.is_null(), ERR_INVALID_DATA);
		ERR_FAIL_COND_V(map_iobj->get_id() == -1, ERR_INVALID_DATA);
		p_table.set("id", map_iobj->get_id());
		p_table.set("map", level_bytes(map_iobj));
	} else {
		ERR_FAIL_COND_V(!p_table.has("id"), ERR_INVALID_DATA);
		ERR_FAIL_COND_V(p_table.get("id").get_int() == -1, ERR_INVALID_DATA);
	}
	int id = p_table.get("id").get_int();

	VariantFile vf;
	for (const String *key = p_table.next(nullptr); key; key = p_table.next(key))
		vf.set(*key, p_table.get(*key));
	if (p_file.empty())
		make_local_folder();
	return vf.save(local_path(id, p_file));
}

Error MapServer::store_local_map_response(Table<String, Variant> p_table) {
	ERR_FAIL_COND_V(status != STATUS_READY, FAILED);
	Variant bytes;
	bytes.set_byte_array(response_data);
	p_table.set("map", bytes);
	return store_local_map(p_table, String());
}

// Only "map" is read: the descriptive values and the picture stay on disk.
Error MapServer::load_local_map(int p_id, IRef<Map> p_map, const String &p_file) {
	ERR_FAIL_COND_V(p_map.is_null(), ERR_INVALID_PARAMETER);
	VariantFile vf;
	vf.set_allow_objects(false);
	Error err = vf.load(local_path(p_id, p_file));
	ERR_FAIL_COND_V(err != OK, err);
	ERR_FAIL_COND_V(!vf.has_var("map"), FAILED);
	err = read_level(p_map, vf.get("map").get_byte_array());
	ERR_FAIL_COND_V(err != OK, err);
	return OK;
}

// A Lua chunk returning one table of strings per stored level. Only the
// listed values are read from each file, never the level data; a missing
// folder lists nothing.
String MapServer::get_local_listing() const {
	MemOwner<DirAccess> da(DirAccess::create());
	ERR_FAIL_COND_V(!da, "");
	String text = "return {\n";
	if (da->change_dir(local_folder_path()) || da->list_dir_begin())
		return text + "}";
	bool is_dir = false;
	for (String name = da->get_next(&is_dir); !name.empty(); name = da->get_next(&is_dir)) {
		if (is_dir)
			continue;
		String file = da->get_current_dir() + "/" + name;
		VariantFile vf;
		vf.set_allow_objects(false);
		ERR_CONTINUE(vf.load(file) != OK);
		text += "\t{ ";
		for (const char *key : LISTED_KEYS) {
			if (vf.has_var(key))
				text += String(key) + " = " + listing_value(vf.get(key).get_string()) + ", ";
		}
		text += "},\n";
	}
	return text + "}";
}

Image MapServer::get_local_screenshot(int p_id) const {
	VariantFile vf;
	vf.set_allow_objects(false);
	Error err = vf.load(local_path(p_id, String()));
	ERR_FAIL_COND_V(err != OK, Image());
	ERR_FAIL_COND_V(!vf.has_var("image"), Image());
	return PNG_MemCompress::uncompress(vf.get("image").get_byte_array());
}

} // namespace Zennavold
