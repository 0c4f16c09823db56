// Fuzz target of the configuration file reader: a whole file read with its
// signals connected, so every header and entry it finds is handed out.

#include "fuzz/fuzz_target.h"

#include "fileio/config_file.h"
#include "os/memory.h"

namespace {

// Counts what the reader hands out and touches every text.
class ConfigSink : public SignalTarget {
public:
	int entries = 0;
	int sections = 0;
	int finished = 0;

	void on_entry(String p_section, String p_key, String p_value) { entries += p_section.utf8().length() + p_key.utf8().length() + p_value.utf8().length() >= 0; }
	void on_begin(String p_section) { sections += p_section.utf8().length() >= 0; }
	void on_finished() { finished++; }

	void listen(ConfigApi &p_config) {
		Method3<String, String, String> entry;
		entry.set(this, &ConfigSink::on_entry);
		p_config.read_entry_signal.connect(entry);
		Method1<String> begin;
		begin.set(this, &ConfigSink::on_begin);
		p_config.read_section_begin_signal.connect(begin);
		Method finished;
		finished.set(this, &ConfigSink::on_finished);
		p_config.read_finished_signal.connect(finished);
	}
};

} // namespace

int fuzz_config(const uint8_t *p_data, size_t p_size) {
	std::string path = fuzz_file("fuzz.cfg", p_data, p_size);
	FileAccess *f = FileAccess::create();
	if (!f)
		return 0;
	{
		ConfigFile config(f);
		ConfigSink sink;
		sink.listen(config);
		config.set_path(String::from_utf8(path.c_str()));
		FUZZ_CHECK(config.load() == OK);
		FUZZ_CHECK(sink.finished == 1);
		// Every line is at most one entry or header.
		FUZZ_CHECK(Sint64(sink.entries) + sink.sections <= Sint64(p_size));
	}
	memdelete(f);
	return 0;
}

FUZZ_MAIN(fuzz_config)
