#ifndef CONFIG_API_H
#define CONFIG_API_H

#include "types/error_list.h"
#include "types/signals/signals.h"
#include "types/string/ustring.h"

// A sectioned key/value configuration. Reading it produces a stream of
// signals; writing it asks the listeners of write_entry_signal to write their
// sections and entries through set_section and add_entry.
class ConfigApi {
public:
	// (section, key, value) of each entry read; the section is empty for
	// entries before the first header.
	Signal<Method3<String, String, String> > read_entry_signal;
	// The name of each section header read.
	Signal<Method1<String> > read_section_begin_signal;
	// The section a new header closes (the last section gets none).
	Signal<Method1<String> > read_section_end_signal;
	Signal<Method> read_finished_signal;
	// Emitted by save() while the output is open.
	Signal<Method> write_entry_signal;

	virtual void set_section(String p_section) = 0;
	virtual void add_entry(String p_key, String p_value, String p_comment = "") = 0;
	virtual Error save() = 0;
	virtual Error load() = 0;

	virtual ~ConfigApi();
};

#endif
