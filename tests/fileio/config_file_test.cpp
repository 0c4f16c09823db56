/*
 * Drives the configuration reader and writer through their signals. For reading, load() emits
 * signals while it parses, and a Recorder turns them into strings whose order is compared. For
 * writing, save() opens the file and emits write_entry_signal, and the connected handler calls
 * set_section() and add_entry() during that time. Handlers therefore have to be connected before
 * load() or save() is called. The fixture owns a single FileAccess that the ConfigFile objects of
 * a test share, so the helpers check that it is closed again after each run.
 */
#include "os/file_test_support.h"

#include "fileio/config_file.h"
#include "os/memory.h"

#include <functional>

namespace {

const char *const SOURCE = "fileio/config_file.cpp";

// Writes down every signal of a ConfigApi, in order.
class Recorder : public SignalTarget {
public:
	std::vector<std::string> events;

	void on_entry(String p_section, String p_key, String p_value) {
		events.push_back("entry(" + str(p_section) + "|" + str(p_key) + "|" + str(p_value) + ")");
	}
	void on_begin(String p_section) { events.push_back("begin(" + str(p_section) + ")"); }
	void on_end(String p_section) { events.push_back("end(" + str(p_section) + ")"); }
	void on_finished() { events.push_back("finished"); }

	// Connects all four read signals, so the events show their order relative to each other as
	// well as their arguments. Call it before load(), which emits them.
	void listen(ConfigApi &p_config) {
		Method3<String, String, String> entry;
		entry.set(this, &Recorder::on_entry);
		p_config.read_entry_signal.connect(entry);
		Method1<String> begin, end;
		begin.set(this, &Recorder::on_begin);
		end.set(this, &Recorder::on_end);
		p_config.read_section_begin_signal.connect(begin);
		p_config.read_section_end_signal.connect(end);
		Method finished;
		finished.set(this, &Recorder::on_finished);
		p_config.read_finished_signal.connect(finished);
	}
};

// Writes through the ConfigFile while save() has it open.
class Writer : public SignalTarget {
public:
	// Set both members before save() emits the signal: write is called unchecked, and an empty
	// std::function throws.
	ConfigFile *config = nullptr;
	std::function<void(ConfigFile *)> write;

	void on_write() { write(config); }
};

class ConfigFileTest : public FileTest {
protected:
	FileAccess *fa = nullptr;

	// The base is set up first and torn down last, so the file object lives entirely within it.
	// TearDown also runs when the assertion here fails, which is why it tests the pointer.
	void SetUp() override {
		FileTest::SetUp();
		fa = FileAccess::create();
		ASSERT_TRUE(fa);
	}
	void TearDown() override {
		if (fa)
			memdelete(fa);
		FileTest::TearDown();
	}

	// Expects load() to return OK for any content, malformed lines included: those are passed
	// over, not treated as errors.
	std::vector<std::string> events_of(const std::string &p_content) {
		write_text(tmp / "c.cfg", p_content);
		ConfigFile config(fa);
		config.set_path(path("c.cfg"));
		Recorder recorder;
		recorder.listen(config);
		EXPECT_EQ(config.load(), OK);
		EXPECT_FALSE(fa->is_open());
		return recorder.events;
	}

	// Returns what out.cfg holds after the save. When p_expected is an error, that is the content
	// left by an earlier save, which lets a test compare the two.
	Bytes saved(const std::function<void(ConfigFile *)> &p_write, Error p_expected = OK) {
		ConfigFile config(fa);
		config.set_path(path("out.cfg"));
		Writer writer;
		writer.config = &config;
		writer.write = p_write;
		Method m;
		m.set(&writer, &Writer::on_write);
		config.write_entry_signal.connect(m);
		EXPECT_EQ(config.save(), p_expected);
		EXPECT_FALSE(fa->is_open());
		return read_bytes(tmp / "out.cfg");
	}
};

typedef std::vector<std::string> Events;

// A section ends only when another header follows, so the last one gets no end event before
// "finished". The comment is cut off first, then the first equals sign splits the line: "a = b =
// c" gives key "a" and value "b = c". A header loses its last character whatever it is, so "[sec"
// begins "se". Keys and values are trimmed, section names are not, and a line without a key or
// without an equals sign emits nothing.
TEST_F(ConfigFileTest, ParsesLinesAsThePartsOfAConfiguration) {
	const struct {
		const char *content;
		Events events;
	} cases[] = {
		{ "", { "finished" } },
		{ "a=1\n", { "entry(|a|1)", "finished" } },
		{ "  key  =  some value  ; note\n", { "entry(|key|some value)", "finished" } },
		{ "key=\n=value\njust text\n", { "entry(|key|)", "finished" } },
		{ "[sec\n", { "begin(se)", "finished" } },
		{ "[]\n[\n", { "begin()", "begin()", "finished" } },
		{ "[ a ]\nx=1\n", { "begin( a )", "entry( a |x|1)", "finished" } },
		{ "[a]\nx=1\n[b]\ny=2\n", { "begin(a)", "entry(a|x|1)", "end(a)", "begin(b)", "entry(b|y|2)", "finished" } },
		{ "dir=/data;old\n", { "entry(|dir|/data)", "finished" } },
		{ "; only a comment\n\n   \n\t\n", { "finished" } },
		{ "[sec] ; comment\n", { "begin(sec)", "finished" } },
		{ "[a;b]\n", { "begin()", "finished" } }, // the comment cuts the header to "[a"
		{ "a = b = c\n", { "entry(|a|b = c)", "finished" } },
		{ "k=v\r\n[s]\r\nx=y\r\n", { "entry(|k|v)", "begin(s)", "entry(s|x|y)", "finished" } },
		{ "k=a\rb\n", { "entry(|k|ab)", "finished" } },
		{ "k=a\tb\n", { "entry(|k|a\tb)", "finished" } },
		{ "x=1\n[a]\nk=v\n", { "entry(|x|1)", "begin(a)", "entry(a|k|v)", "finished" } },
		// The last line counts even without its line end.
		{ "a=1", { "entry(|a|1)", "finished" } },
		{ "[s]\nb=2", { "begin(s)", "entry(s|b|2)", "finished" } },
	};
	for (const auto &c : cases)
		EXPECT_EQ(events_of(c.content), c.events) << "content: " << c.content;
	expect_no_reports();
}

// 0xE9 followed by a line end is not valid UTF-8, so it can only arrive as one character if each
// byte is taken by itself.
TEST_F(ConfigFileTest, ReadsBytesAsEightBitCharacters) {
	write_bytes(tmp / "c.cfg", { 'k', '=', 0xE9, '\n' });
	ConfigFile config(fa);
	config.set_path(path("c.cfg"));
	// Keeps the String itself, because the test needs the length and the character code, not the
	// converted text a Recorder stores.
	struct Catcher : SignalTarget {
		String value;
		void on_entry(String, String, String p_value) { value = p_value; }
	} catcher;
	Method3<String, String, String> m;
	m.set(&catcher, &Catcher::on_entry);
	config.read_entry_signal.connect(m);
	ASSERT_EQ(config.load(), OK);
	ASSERT_EQ(catcher.value.length(), 1);
	EXPECT_EQ(catcher.value[0], 0xE9);

	// Written back, a character above 127 becomes "?".
	Bytes out = saved([&](ConfigFile *c) { c->add_entry("k", catcher.value); });
	EXPECT_EQ(out, (Bytes{ 'k', '=', '?', ' ', '\n' }));
}

TEST_F(ConfigFileTest, WritesExactBytes) {
	Bytes out = saved([](ConfigFile *c) {
		c->set_section("video");
		c->add_entry("width", "800", "");
		c->add_entry("height", "600", "pixels");
		c->add_entry("k", "v");
	});
	// A header has a line break before it and an empty line after it, so this file starts with an
	// empty line. The space after a value is written even when no comment follows, and an empty
	// comment gives the same form as an omitted one.
	const std::string expected = "\n[video]\n\nwidth=800 \nheight=600 ; pixels\nk=v \n";
	EXPECT_EQ(out, Bytes(expected.begin(), expected.end()));
	expect_no_reports();
}

// The comment, the space after each value and the empty lines around headers must all vanish on
// the way back.
TEST_F(ConfigFileTest, SavedFilesReadBack) {
	saved([](ConfigFile *c) {
		c->set_section("a");
		c->add_entry("x", "1", "first");
		c->set_section("b");
		c->add_entry("y", "two words");
	});
	Bytes written = read_bytes(tmp / "out.cfg");
	EXPECT_EQ(events_of(std::string(written.begin(), written.end())),
			(Events{ "begin(a)", "entry(a|x|1)", "end(a)", "begin(b)", "entry(b|y|two words)", "finished" }));
}

TEST_F(ConfigFileTest, AnEmptyPathIsRefused) {
	ConfigFile config(fa);
	Recorder recorder;
	recorder.listen(config);
	EXPECT_EQ(config.load(), ERR_INVALID_PARAMETER);
	expect_single_report(SOURCE, "Condition ' path==\"\" ' failed. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(config.save(), ERR_INVALID_PARAMETER);
	expect_single_report(SOURCE, "Condition ' path==\"\" ' failed. returned: ERR_INVALID_PARAMETER");
	// Not even "finished" is emitted, so a listener cannot mistake a refused load for an empty
	// file.
	EXPECT_TRUE(recorder.events.empty());
	EXPECT_FALSE(fa->is_open());
}

TEST_F(ConfigFileTest, AFileThatCannotBeOpenedEmitsNothing) {
	ConfigFile config(fa);
	config.set_path(path("missing.cfg"));
	Recorder recorder;
	recorder.listen(config);
	EXPECT_EQ(config.load(), ERR_FILE_CANT_OPEN);
	expect_single_report(SOURCE, "Condition ' err ' failed. returned: err");
	EXPECT_TRUE(recorder.events.empty());

	// For save(), a directory already has the target's name; this must give the open error, not a
	// write error.
	mkdir((tmp / "dir").c_str(), 0755);
	config.set_path(path("dir"));
	EXPECT_EQ(config.save(), ERR_FILE_CANT_OPEN);
	expect_single_report(SOURCE, "Condition ' err ' failed. returned: err");
}

// Both calls need the file that save() holds open while its handlers run. Setting a path opens
// nothing, so each call here reports on its own and no file appears.
TEST_F(ConfigFileTest, WritingOutsideSaveReportsAndWritesNothing) {
	ConfigFile config(fa);
	config.set_path(path("out.cfg"));
	config.set_section("s");
	expect_single_report(SOURCE, "Condition ' !file->is_open() ' failed.");
	config.add_entry("k", "v", "c");
	expect_single_report(SOURCE, "Condition ' !file->is_open() ' failed.");
	EXPECT_FALSE(path_exists(tmp / "out.cfg"));
}

TEST_F(ConfigFileTest, SaveTellsWhenTheWritesFailed) {
	ConfigFile config(fa);
	// On Linux this device can be opened but fails writes for lack of space. The failure shows
	// only in the value save() returns, without a report.
	config.set_path("/dev/full");
	Writer writer;
	writer.config = &config;
	writer.write = [](ConfigFile *c) { c->add_entry("k", "v"); };
	Method m;
	m.set(&writer, &Writer::on_write);
	config.write_entry_signal.connect(m);
	EXPECT_EQ(config.save(), ERR_FILE_CANT_WRITE);
	expect_no_reports();
}

} // namespace

namespace {

// Text that would not read back as written is refused, and the save that
// met it leaves the previous file as it was, with no temporary file beside
// it.
TEST_F(ConfigFileTest, TextThatBreaksTheFormatIsRefusedAndKeepsThePreviousFile) {
	const Bytes before = saved([](ConfigFile *c) { c->add_entry("k", "v"); });
	// Written as they are, these texts would change meaning on reading: value "a;b" would come
	// back as "a", and key "a=b" with value "v" as key "a" with value "b=v".
	const struct {
		const char *name;
		std::function<void(ConfigFile *)> write;
	} cases[] = {
		{ "a line break in a value", [](ConfigFile *c) { c->add_entry("k", "v\n[evil]\nx=1"); } },
		{ "a carriage return in a key", [](ConfigFile *c) { c->add_entry("k\r", "v"); } },
		{ "a comment mark in a value", [](ConfigFile *c) { c->add_entry("k", "a;b"); } },
		{ "a comment mark in a key", [](ConfigFile *c) { c->add_entry("a;b", "v"); } },
		{ "an equals sign in a key", [](ConfigFile *c) { c->add_entry("a=b", "v"); } },
		{ "a line break in a comment", [](ConfigFile *c) { c->add_entry("k", "v", "c\nx=1"); } },
		{ "a line break in a section", [](ConfigFile *c) { c->set_section("a]\nx=1\n[b"); } },
		{ "a bracket in a section", [](ConfigFile *c) { c->set_section("a]"); } },
	};
	for (const auto &c : cases) {
		// A good entry goes first, so the refusal comes when the save already has something to
		// write. Had that gone straight to out.cfg, "other=1" would have replaced the previous
		// content.
		Bytes after = saved([&](ConfigFile *config) {
			config->add_entry("other", "1");
			c.write(config);
		},
				ERR_INVALID_DATA);
		EXPECT_EQ(after, before) << c.name;
		// Exactly one report for the refused text; that the whole save failed is told by
		// ERR_INVALID_DATA alone.
		EXPECT_EQ(reports().size(), 1u) << c.name;
		take_reports();
		EXPECT_FALSE(path_exists(tmp / "out.cfg.tmp")) << c.name;
	}
}

} // namespace
