/*
 * Runs the engine's file dialog against a real temporary directory, and once against a file system
 * held in memory, checking what it lists and what it reports. The fixture builds the tree and
 * installs the POSIX access classes before a dialog exists. Its factory then points a dialog at
 * the tree, connects three signals to one log and shows it. Tests act through clicks, typed text
 * or direct signal calls and then take the log, which also empties it, so each check sees just the
 * reports made since the last one.
 */
#include <map>
#include <sys/stat.h>

#include "gui/base/file_system_dir_access.h"
#include "gui/containers/combo_box.h"
#include "gui/containers/margin_group.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/menu_test_support.h"
#include "gui/widgets/button.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/list.h"
#include "os/file_test_support.h"

namespace {

typedef std::vector<std::string> Rows;

// A file system held in memory: directories by absolute path, each with
// its entries, and drive names that start those paths.
class MemoryFileSystem : public GUI::FileSystem {
public:
	struct Entry {
		std::string name;
		bool dir;
	};
	std::map<std::string, std::vector<Entry> > dirs;
	std::vector<std::string> drives;
	std::string current;
	// Index of the entry that get_next returns next. It belongs to the object, not to a directory,
	// so a listing has to start with list_dir_begin, which rewinds it.
	size_t next = 0;

	bool list_dir_begin() override {
		next = 0;
		return false;
	}
	// Hands out the entries of the current directory in stored order. An empty name marks the end,
	// and r_is_dir is then left untouched.
	String get_next(bool *r_is_dir) override {
		// An unknown current path gets an empty entry list inserted here, so its listing ends at
		// once.
		const std::vector<Entry> &entries = dirs[current];
		if (next >= entries.size())
			return String();
		*r_is_dir = entries[next].dir;
		return String::from_utf8(entries[next++].name.c_str());
	}
	void list_dir_end() override {}
	int get_drive_count() override { return int(drives.size()); }
	String get_drive(int p_index) override { return p_index >= 0 && p_index < get_drive_count() ? String(drives[p_index].c_str()) : String(); }
	// Returns true on failure. Paths are compared as exact strings with no normalising, so
	// "C:/games" matches but "C:/games/" does not, and a failed change leaves current as it was.
	bool change_dir(String p_dir) override {
		std::string dir = str(p_dir);
		if (!dirs.count(dir))
			return true;
		current = dir;
		return false;
	}
	String get_current_dir() override { return String::from_utf8(current.c_str()); }
	// Nothing can be created, renamed or removed through this object, so dirs keeps exactly what
	// the test put in.
	bool make_dir(String) override { return true; }
	bool file_exists(String) override { return false; }
	bool rename(String, String) override { return true; }
	bool remove(String) override { return true; }
};

// A dialog whose subclass accepts every file, and notes what it was told.
class PermissiveDialog : public GUI::FileDialog {
public:
	std::vector<std::string> picked;
	bool ignore_filter() override { return true; }
	// Records the bare name passed in, such as "readme", without its directory.
	void file_selected(String p_file) override { picked.push_back(str(p_file)); }
	explicit PermissiveDialog(GUI::Window *p_parent) :
			GUI::FileDialog(p_parent) {}
};

class DialogResults : public SignalTarget {
public:
	std::vector<std::string> log;
	void file(String p_path) { log.push_back("file:" + str(p_path)); }
	void dir(String p_path) { log.push_back("dir:" + str(p_path)); }
	void multi() { log.push_back("multi"); }
	// Swapping with an empty vector returns the entries and clears the log in one step.
	std::vector<std::string> take() {
		std::vector<std::string> taken;
		taken.swap(log);
		return taken;
	}
};

// A temporary tree: directories a and b, files a.png, b.txt, X.PNG.old,
// readme and .hidden, browsed through the engine's file system.
class GuiFileDialog : public GuiMenuTest {
protected:
	TempDir tmp;
	DialogResults results;

	void SetUp() override {
		GuiMenuTest::SetUp();
		// A failed fatal assertion in SetUp keeps the test body from running, so no test works on
		// a half-built tree.
		ASSERT_FALSE(tmp.get().empty());
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
		FileSystem_DirAccess::make_default();
		for (const char *dir : { "a", "b" })
			ASSERT_EQ(mkdir((tmp / dir).c_str(), 0700), 0);
		// The names cover a plain extension, one in capitals in the middle of a name, no extension
		// at all and a leading dot.
		for (const char *file : { "a.png", "b.txt", "X.PNG.old", "readme", ".hidden" })
			write_bytes(tmp / file, Bytes{ 'x' });
	}
	// The type defaults to the plain dialog, so a test names one only when it needs a subclass.
	template <class T = GUI::FileDialog>
	T *dialog(int p_mode) {
		T *made = memnew(T(root));
		made->set_dir(String::from_utf8(tmp.get().c_str()));
		Method1<String> file;
		// The signals keep a pointer to results, which is a fixture member and so stays valid
		// throughout the test body.
		file.set(&results, &DialogResults::file);
		made->file_activated_signal.connect(file);
		Method1<String> dir;
		dir.set(&results, &DialogResults::dir);
		made->dir_selected_signal.connect(dir);
		Method multi;
		multi.set(&results, &DialogResults::multi);
		made->multi_file_activated_signal.connect(multi);
		// Shown last, so the directory and the connections are in place before the dialog can
		// report anything.
		made->show(p_mode);
		return made;
	}
	static Rows rows(GUI::List *p_list) {
		Rows out;
		for (int i = 0; i < p_list->get_size(); i++)
			out.push_back(str(p_list->get_string(i)));
		return out;
	}
	static Rows rows(GUI::ComboBox *p_combo) {
		Rows out;
		for (int i = 0; i < p_combo->get_size(); i++)
			out.push_back(str(p_combo->get_string(i)));
		return out;
	}
	// Looks an entry up by the text the list displays, so a directory needs its leading space and
	// trailing slash: " a/", not "a".
	static int row_of(GUI::FileDialog *p_dialog, const char *p_entry) {
		return p_dialog->get_file_list()->find_string_index(p_entry);
	}
	// Replaces the field's whole text and confirms it with Return. Focus is set first because the
	// key press names no target itself.
	void enter(GUI::FileDialog *p_dialog, GUI::LineEdit *p_edit, const char *p_text) {
		p_edit->set_text(String::from_utf8(p_text));
		p_dialog->set_focus(p_edit);
		press_key(KEY_RETURN);
	}
};

TEST_F(GuiFileDialog, ListsDirectoriesFirstAndFiltersFiles) {
	GUI::FileDialog *d = dialog(GUI::FileDialog::MODE_OPEN);
	// The disk has no drives: dotfiles (and ".") are not listed.
	EXPECT_EQ(rows(d->get_file_list()), (Rows{ " ../", " a/", " b/", "a.png", "b.txt", "readme", "X.PNG.old" }));
	EXPECT_FALSE(d->get_filter_group()->is_visible());
	EXPECT_FALSE(d->get_drive_combo()->is_visible());
	EXPECT_EQ(str(d->get_path_edit()->get_text()), tmp.get());

	d->add_filter("Images", "*.png");
	d->add_filter("Text", "*.txt");
	EXPECT_TRUE(d->get_filter_group()->is_visible());
	// The combined entry comes first and the unfiltered one last. Between them the filter added
	// later stands first, so index 1 is Text and index 2 is Images.
	EXPECT_EQ(rows(d->get_filter_combo()), (Rows{ "All ( *.txt,*.png )", "Text ( *.txt )", "Images ( *.png )", "No Filter ( All Files )" }));
	struct Case {
		int filter;
		Rows files;
	} cases[] = {
		{ 0, { " ../", " a/", " b/", "a.png", "b.txt", "X.PNG.old" } }, // X.PNG.old matches, readme not
		{ 1, { " ../", " a/", " b/", "b.txt" } },
		{ 2, { " ../", " a/", " b/", "a.png", "X.PNG.old" } },
		{ 3, { " ../", " a/", " b/", "a.png", "b.txt", "readme", "X.PNG.old" } },
	};
	for (const Case &c : cases) {
		// Selecting a filter relists at once, with no frame pass in between.
		d->get_filter_combo()->select(c.filter);
		EXPECT_EQ(rows(d->get_file_list()), c.files) << c.filter;
	}

	// With Text chosen only b.txt is listed, so a relist caused by clearing the filters would show
	// up as extra files.
	d->get_filter_combo()->select(1);
	d->clear_filter_list(); // hides the selector, keeps the listing
	EXPECT_FALSE(d->get_filter_group()->is_visible());
	EXPECT_EQ(rows(d->get_file_list()), (Rows{ " ../", " a/", " b/", "b.txt" }));
}

TEST_F(GuiFileDialog, AnIgnoredFilterListsEveryFileAndPicksFollowTheCursor) {
	PermissiveDialog *d = dialog<PermissiveDialog>(GUI::FileDialog::MODE_OPEN);
	d->add_filter("Text", "*.txt");
	// Rows 0 to 2 are the directories, then a.png and b.txt, which puts readme at 5 although
	// "*.txt" does not match it.
	EXPECT_EQ(row_of(d, "readme"), 5);
	d->get_file_list()->set_cursor_pos(row_of(d, " a/")); // a directory: nothing
	EXPECT_TRUE(d->picked.empty());
	// Moving the selection to a file calls the subclass hook and also copies the name into the
	// file field.
	d->get_file_list()->select(row_of(d, "readme"));
	EXPECT_EQ(d->picked, (Rows{ "readme" }));
	EXPECT_EQ(str(d->get_file_edit()->get_text()), "readme");
}

TEST_F(GuiFileDialog, OpeningNeedsAnExistingFile) {
	GUI::FileDialog *d = dialog(GUI::FileDialog::MODE_OPEN);
	EXPECT_EQ(str(d->get_action_button()->get_text()), "Load");
	click_frame(d->get_action_button()); // no name
	// No such file is in the tree, so the dialog stays open and sends no signal.
	enter(d, d->get_file_edit(), "missing.png");
	EXPECT_TRUE(d->is_visible());
	EXPECT_TRUE(results.take().empty());

	enter(d, d->get_file_edit(), "a.png");
	EXPECT_FALSE(d->is_visible());
	EXPECT_EQ(results.take(), (Rows{ "file:" + tmp / "a.png" }));

	d->show(GUI::FileDialog::MODE_OPEN); // activating a file entry acts as the button
	d->get_file_list()->select(row_of(d, "b.txt"));
	// The signal is called directly with the row index, which stands for a double click or Return
	// on that row.
	d->get_file_list()->activated_signal.call(row_of(d, "b.txt"));
	EXPECT_EQ(results.take(), (Rows{ "file:" + tmp / "b.txt" }));
}

TEST_F(GuiFileDialog, SavingNeedsANameAndIgnoresEmptyRows) {
	GUI::FileDialog *d = dialog(GUI::FileDialog::MODE_SAVE);
	EXPECT_EQ(str(d->get_action_button()->get_text()), "Save");
	// Lays the dialog out first, because the positions and the cached size read below come from
	// layout.
	frame_pass();
	GUI::List *list = d->get_file_list();
	// Five pixels in from the list's left edge and two above its bottom, an area the seven rows do
	// not reach.
	GUI::Point below = d->get_global_pos() + list->get_global_pos() + GUI::Point(5, list->get_size_cache().y - 2);
	root->mouse_doubleclick(below, 0); // below the last row
	// Rows count from 0, so the size is one past the last valid index.
	list->activated_signal.call(list->get_size()); // Return with no row
	click_frame(d->get_action_button()); // an empty name
	EXPECT_TRUE(d->is_visible());
	EXPECT_TRUE(results.take().empty());

	// Unlike opening, saving accepts a name that does not exist yet.
	enter(d, d->get_file_edit(), "new.txt");
	EXPECT_FALSE(d->is_visible());
	EXPECT_EQ(results.take(), (Rows{ "file:" + tmp / "new.txt" }));
}

TEST_F(GuiFileDialog, EntriesAndTypedPathsChangeTheDirectory) {
	GUI::FileDialog *d = dialog(GUI::FileDialog::MODE_OPEN);
	GUI::List *list = d->get_file_list();
	list->activated_signal.call(row_of(d, " a/"));
	EXPECT_EQ(str(d->get_dir()), tmp / "a");
	// Directory a is empty, so only the parent entry remains.
	EXPECT_EQ(rows(list), (Rows{ " ../" }));
	EXPECT_EQ(str(d->get_path_edit()->get_text()), tmp / "a");

	list->activated_signal.call(row_of(d, " ../"));
	EXPECT_EQ(str(d->get_dir()), tmp.get());
	enter(d, d->get_path_edit(), "nowhere"); // missing: the field is restored
	EXPECT_EQ(str(d->get_dir()), tmp.get());
	EXPECT_EQ(str(d->get_path_edit()->get_text()), tmp.get());
	// The parent entry, two directories and four visible files: the failed change did not disturb
	// the listing.
	EXPECT_EQ(list->get_size(), 7);
	enter(d, d->get_path_edit(), (tmp / "b").c_str());
	EXPECT_EQ(str(d->get_dir()), tmp / "b");
}

TEST_F(GuiFileDialog, PickingDirectoriesNamesThem) {
	GUI::FileDialog *d = dialog(GUI::FileDialog::MODE_OPEN_DIR);
	EXPECT_EQ(rows(d->get_file_list()), (Rows{ " ../", " a/", " b/" }));
	EXPECT_FALSE(d->get_file_group()->is_visible());
	// Adding a filter reveals the selector in the file modes, but not while directories are
	// picked.
	d->add_filter("Text", "*.txt");
	EXPECT_FALSE(d->get_filter_group()->is_visible());
	d->get_file_list()->select(row_of(d, " b/"));
	EXPECT_EQ(d->get_file_count(), 1);
	EXPECT_EQ(str(d->get_file(0)), " b/");
	EXPECT_EQ(str(d->get_path(0)), tmp / "b"); // the entry, not its display form
	// The button reports the directory being browsed, not the selected entry: b is selected, yet
	// the result is the temporary root.
	click_frame(d->get_action_button());
	EXPECT_EQ(results.take(), (Rows{ "dir:" + tmp.get() }));

	d->show(GUI::FileDialog::MODE_OPEN_MULTI);
	d->get_file_list()->select(row_of(d, " a/"));
	d->get_file_list()->select(row_of(d, "b.txt")); // joins the selection
	EXPECT_EQ(d->get_file_count(), 2);
	EXPECT_EQ(str(d->get_file(1)), "b.txt");
	EXPECT_EQ(str(d->get_path(0)), tmp / "a");
	EXPECT_EQ(str(d->get_path(1)), tmp / "b.txt");
	click_frame(d->get_action_button());
	// This signal carries no paths, so a receiver reads them from the dialog with get_file_count
	// and get_path.
	EXPECT_EQ(results.take(), (Rows{ "multi" }));
	d->show(GUI::FileDialog::MODE_OPEN);
	// Showing the dialog again drops the old selection, and asking for a path that is not there
	// gives an empty string.
	EXPECT_EQ(d->get_file_count(), 0);
	EXPECT_TRUE(d->get_path(0).empty());
}

TEST_F(GuiFileDialog, DrivesShowTheirSelectorAndDotfiles) {
	MemoryFileSystem *memory = memnew(MemoryFileSystem);
	memory->drives = { "C:", "D:" };
	// The parent entry is stored between two files, so its place at the top of the list comes from
	// the dialog and not from the stored order.
	memory->dirs["C:/games"] = { { ".config", false }, { "..", true }, { "save", false } };
	memory->dirs["D:"] = { { "data", true } };
	// Has to be a key of dirs, otherwise the first listing would be empty.
	memory->current = "C:/games";
	GUI::FileDialog *d = dialog(GUI::FileDialog::MODE_OPEN);
	// The swap relists from the new file system's own current directory, with no set_dir call.
	d->set_custom_filesystem(memory, true);
	EXPECT_EQ(rows(d->get_file_list()), (Rows{ " ../", ".config", "save" }));
	EXPECT_TRUE(d->get_drive_combo()->is_visible());
	EXPECT_EQ(rows(d->get_drive_combo()), (Rows{ "C:", "D:" }));
	// The current drive is found from the start of the path: "C:/games" gives "C:".
	EXPECT_EQ(str(d->get_drive_combo()->get_string()), "C:");

	// Choosing a drive changes to the directory of that name, which works because "D:" is itself a
	// key of dirs.
	d->get_drive_combo()->select(1);
	EXPECT_EQ(str(d->get_dir()), "D:");
	// No parent row appears here, since D: stores no ".." entry.
	EXPECT_EQ(rows(d->get_file_list()), (Rows{ " data/" }));
	d->set_custom_filesystem(nullptr, true); // ignored
	EXPECT_EQ(str(d->get_dir()), "D:");
}

} // namespace
