/*
 * Keeps named settings in one table and hands them out as Variants through the property interface.
 * The constructor fills in the defaults, and load_from_file then lays configuration entries over
 * them, each passing from the parser's signal through read_config_entry and config_value into the
 * table. Path translation reads the same table, so a loaded or later set directory takes effect at
 * the next call.
 */
#include "types/iapi/global_vars.h"

#include "fileio/config_file.h"
#include "os/file_access.h"
#include "types/error_macros.h"
#include "types/mem_owner.h"

namespace {

// A quoted value is text: the quotes go, outer blanks go, and quotes escaped
// with a backslash stay as plain quotes. The escapes are parked as "\042" and
// "\039" while the bare quotes are removed.
String unquote(String p_value) {
	p_value.replace("\\\"", "\\042");
	p_value.replace("\\'", "\\039");
	p_value.replace("\"", "");
	p_value.replace("'", "");
	// Blanks just inside the quotes go too, because the quotes are already removed: " a " becomes
	// a.
	p_value = p_value.strip_edges();
	p_value.replace("\\042", "\"");
	p_value.replace("\\039", "'");
	return p_value;
}

bool contains(const String &p_text, const char *p_what) {
	return p_text.find(p_what) >= 0;
}

// The typing of configuration values: quoted text, then reals (any "."),
// then booleans ("true"/"yes", "false"/"no" anywhere in the value), then
// integers.
Variant config_value(const String &p_value) {
	// The order decides the type: 80 becomes an integer, 0.7 a real, and "0.7" in quotes stays
	// text.
	if (contains(p_value, "\"") || contains(p_value, "'"))
		return unquote(p_value);
	if (contains(p_value, "."))
		return p_value.to_double();
	if (contains(p_value, "true") || contains(p_value, "yes"))
		return true;
	if (contains(p_value, "false") || contains(p_value, "no"))
		return false;
	return p_value.to_int();
}

} // namespace

GlobalVars *GlobalVars::singleton = nullptr;

GlobalVars *GlobalVars::get_singleton() {
	return singleton;
}

void GlobalVars::set(String p_path, const Variant &p_value) {
	vars.set(p_path, p_value);
}

Variant GlobalVars::get(String p_path) const {
	const Variant *value = vars.getptr(p_path);
	return value ? *value : Variant();
}

void GlobalVars::get_property_list(List<PropertyInfo> *p_list) const {
	for (const String *key = vars.next(nullptr); key; key = vars.next(key))
		p_list->push_back(PropertyInfo(vars.getptr(*key)->get_type(), *key, PropertyInfo::USAGE_DEFAULT));
}

String GlobalVars::text_of(const char *p_setting) const {
	return get(p_setting).get_string();
}

String GlobalVars::translate_path(String p_path) const {
	String resources = text_of("path/resources") + "/";
	p_path.replace("tex://", resources + text_of("path/textures") + "/");
	p_path.replace("script://", resources + text_of("path/scripts") + "/");
	p_path.replace("db://", resources + text_of("path/db") + "/");
	p_path.replace("res://", resources);
	return p_path;
}

Error GlobalVars::load_from_file(String p_path) {
	MemOwner<FileAccess> f(FileAccess::create());
	ERR_FAIL_COND_V(!f, ERR_UNCONFIGURED);
	ConfigFile config(f.get()); // declared after the file, so destroyed before it
	config.set_path(p_path);
	// The handler is connected before load runs, since entries reach the table only through this
	// signal.
	Method3<String, String, String> entry;
	entry.set(this, &GlobalVars::read_config_entry);
	config.read_entry_signal.connect(entry);
	return config.load();
}

void GlobalVars::read_config_entry(String p_section, String p_key, String p_value) {
	// Key sw_gain in section audio gives audio/sw_gain, the name of a default, which the entry
	// then replaces.
	String name = p_section.empty() ? p_key : p_section + "/" + p_key;
	vars.set(name, config_value(p_value));
}

GlobalVars::GlobalVars() :
		replaced(singleton) {
	singleton = this;
	set("path/resources", ".");
	set("path/textures", "textures");
	set("path/db", "db_sqlite");
	set("path/scripts", "./scripts");
	set("iapi_db_type", "sqlite");
	set("sqlite_db_file", "sqlite.db");
	set("http_resource_host", "localhost");
	set("http_resource_port", 80);
	set("audio/sample_ram", 32 * 1024 * 1024);
	set("audio/sw_mixing_rate", 44100);
	set("audio/sw_bits", 16);
	set("audio/sw_stereo", true);
	set("audio/sw_buffer_size", 1024);
	set("audio/sw_gain", 0.7);
	set("render/render_list_size_kb", 6144);
	set("render/render_list_elements", 32768);
}

GlobalVars::~GlobalVars() {
	// Hands back only while this instance is current. Instances must go in reverse order of
	// creation, because replaced is a plain pointer that does not keep its target alive.
	if (singleton == this)
		singleton = replaced;
	vars.clear();
}
