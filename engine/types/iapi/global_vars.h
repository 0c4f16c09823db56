#ifndef GLOBAL_VARS_H
#define GLOBAL_VARS_H

#include "types/iapi/iapi.h"
#include "types/table.h"

// The process-wide settings: named Variant values with the engine's defaults,
// filled from the configuration files at set-up and read by every subsystem.
// It also resolves the resource path schemes into file-system paths.
class GlobalVars : public IAPI {
	static GlobalVars *singleton;
	GlobalVars *replaced;

	Table<String, Variant> vars;

	// The text of a setting, for building paths.
	String text_of(const char *p_setting) const;

public:
	static GlobalVars *get_singleton();

	IOBJ_TYPE(GlobalVars, IAPI)

	// Creates or replaces the setting, type included; emits nothing.
	void set(String p_path, const Variant &p_value) override;
	// A missing setting is a void Variant, without a report.
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;

	// Replaces every "tex://", then "script://", "db://" and "res://"
	// anywhere in p_path by the configured directories, read at each call.
	String translate_path(String p_path) const;

	// Reads a configuration file into the settings, entry by entry; nothing
	// changes when the file cannot be read.
	Error load_from_file(String p_path);
	// One configuration entry: stored as "section/key" (or "key" outside any
	// section), typed by the text of the value.
	void read_config_entry(String p_section, String p_key, String p_value);

	// Becomes the singleton; the destructor hands it back to the one this
	// replaced.
	GlobalVars();
	~GlobalVars() override;
};

#endif
