// file dialogs: browsing a GUI file system to open or save
#include "gui/dialogs/file_dialog.h"

#include "gui/base/file_system.h"
#include "gui/base/life_watch.h"
#include "gui/containers/box_container.h"
#include "gui/containers/center_container.h"
#include "gui/containers/combo_box.h"
#include "gui/containers/margin_group.h"
#include "gui/containers/window_box.h"
#include "gui/dialogs/centered.h"
#include "gui/widgets/button.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/list.h"
#include "gui/widgets/scroll_bar.h"
#include "os/memory.h"

namespace GUI {

namespace {

// Lets the user walk a file system and reports the choice through a signal. The constructor builds
// the widgets, then connects their signals. Entering a path, choosing a drive or activating a
// directory row changes the directory inside file_system and calls update_file_list, which reads
// it back, so the dialog keeps no copy of the path. Picking a file row copies its name into
// file_edit, and action joins that name to the directory, hides the dialog and emits the signal
// that fits the mode.
String directory_entry(const String &p_name) {
	return " " + p_name + "/";
}

// True when the first separator is also the last character: in " maps/" both are at 5. A plain
// "a.txt" has no separator and fails.
bool is_directory_entry(const String &p_entry) {
	int last = p_entry.length() - 1;
	return p_entry.find("/") == last || p_entry.find("\\") == last;
}

// The name inside a directory entry's display form.
String directory_name(const String &p_entry) {
	// Drops the leading space and the closing separator: " maps/" has length 6, so substr(1, 4)
	// gives "maps". Text without the space comes back unchanged.
	if (p_entry.length() >= 2 && p_entry[0] == ' ')
		return p_entry.substr(1, p_entry.length() - 2);
	return p_entry;
}

} // namespace

// Must run before connect_handlers, which uses the widgets made here. Groups are added to the
// window box in the order they appear from top to bottom.
void FileDialog::build_layout() {
	window_box = memnew(WindowBox("File Dialog", true));
	set_root_frame(window_box);

	MarginGroup *path_group = memnew(MarginGroup("Path"));
	window_box->add_frame(path_group, 0);
	HBoxContainer *path_hb = memnew(HBoxContainer);
	path_group->add_frame(path_hb, 0);
	path_edit = memnew(LineEdit);
	// Stretch 7 against the drive selector's 1 leaves most of the row to the path.
	path_hb->add_frame(path_edit, 7);
	drive_combo = memnew(ComboBox(ComboBox::MODE_SELECT));
	path_hb->add_frame(drive_combo, 1);

	MarginGroup *list_group = memnew(MarginGroup("Directories & Files"));
	window_box->add_frame(list_group, 1);
	HBoxContainer *list_hb = memnew(HBoxContainer);
	list_group->add_frame(list_hb, 1);
	file_list = memnew(List);
	list_hb->add_frame(file_list, 1);
	VScrollBar *bar = memnew(VScrollBar);
	list_hb->add_frame(bar, 0);
	// The bar is given the list's own range, so both work on one scroll position.
	bar->set_range(file_list->get_range(), false);
	bar->set_auto_hide(true);

	filter_group = memnew(MarginGroup("Filter"));
	window_box->add_frame(filter_group, 0);
	filter_combo = memnew(ComboBox(ComboBox::MODE_SELECT));
	filter_group->add_frame(filter_combo, 0);
	// Stays hidden until update_filter_selector finds a filter in a mode that lists files.
	filter_group->hide();

	extra_vb = memnew(VBoxContainer);
	window_box->add_frame(extra_vb, 0);
	file_group = memnew(MarginGroup("Selected file"));
	window_box->add_frame(file_group, 0);
	file_edit = memnew(LineEdit);
	file_group->add_frame(file_edit, 0);
	// The text is provisional, as show sets "Save" or "Load" by mode.
	action_button = memnew(Button("Open"));
	window_box->add_frame(centered(action_button), 0);
}

void FileDialog::connect_handlers() {
	Method1<String> path;
	path.set(this, &FileDialog::path_entered);
	path_edit->text_enter_signal.connect(path);
	Method1<int> drive;
	drive.set(this, &FileDialog::drive_chosen);
	drive_combo->selected_signal.connect(drive);
	Method1<int> filter;
	filter.set(this, &FileDialog::filter_chosen);
	filter_combo->selected_signal.connect(filter);
	Method1<String> entered;
	entered.set(this, &FileDialog::action_entered);
	file_edit->text_enter_signal.connect(entered);
	Method pressed;
	pressed.set(this, &FileDialog::action);
	action_button->pressed_signal.connect(pressed);
	Method1<int> picked;
	picked.set(this, &FileDialog::entry_picked);
	file_list->selected_signal.connect(picked);
	Method1<int> activated;
	activated.set(this, &FileDialog::entry_activated);
	file_list->activated_signal.connect(activated);
	// Cursor moves share the selection handler, so stepping through the rows also fills the name
	// field.
	file_list->cursor_changed_signal.connect(picked);
}

// The mode is stored first because the filter selector and the file list both depend on it.
void FileDialog::show(int p_mode) {
	mode = p_mode;
	action_button->set_text(mode == MODE_SAVE ? "Save" : "Load");
	file_list->set_multi_mode(mode == MODE_OPEN_MULTI);
	file_list->update();
	// In these two modes the result comes from the list or the current directory, so the name
	// field is not offered.
	if (mode == MODE_OPEN_MULTI || mode == MODE_OPEN_DIR)
		file_group->hide();
	else
		file_group->show();
	file_edit->clear();
	if (file_list->get_window() && file_list->get_focus_mode() != FOCUS_NONE)
		file_list->get_window()->set_focus(file_list);
	const char *title = mode == MODE_OPEN_DIR ? "File Dialog - Pick Directory" : (mode == MODE_SAVE ? "File Dialog - Save" : "File Dialog - Load");
	window_box->get_window_top()->set_text(title);
	// Comes before the list update, which reads the chosen filter row from this selector.
	update_filter_selector();
	update_file_list();
	Window::show();
}

// The list is read again only when change_dir returns zero; otherwise the rows and the path field
// stay as they were.
void FileDialog::set_dir(const String &p_dir) {
	if (file_system && !file_system->change_dir(p_dir))
		update_file_list();
}

// The last drive that starts the directory's path is shown as chosen.
void FileDialog::update_drives(const String &p_dir) {
	if (file_system->get_drive_count() == 0) {
		drive_combo->hide();
		return;
	}
	drive_combo->clear();
	drive_combo->show();
	// While this is set drive_chosen returns at once, so filling the selector cannot change the
	// directory or start a second list update inside this one.
	updating_drives = true;
	int current = -1;
	for (int i = 0; i < file_system->get_drive_count(); i++) {
		String drive = file_system->get_drive(i);
		drive_combo->add_string(drive, -1);
		// findn ignores case, so drive "C:" is found at position 0 of "c:/maps".
		if (p_dir.findn(drive) == 0)
			current = i;
	}
	if (current >= 0)
		drive_combo->select(current);
	updating_drives = false;
}

// p_filter -1 asks every filter at once, else the one at that position.
bool FileDialog::accepts(const String &p_file, int p_filter) {
	if (ignore_filter())
		return true;
	int position = 0;
	// position counts along the newest-first list, the same order in which update_filter_selector
	// adds its rows.
	for (Filter *filter = filters; filter; filter = filter->next, position++) {
		if ((p_filter == -1 || p_filter == position) && p_file.findn(filter->extension) >= 0)
			return true;
	}
	return false;
}

void FileDialog::update_file_list() {
	if (!file_system)
		return;
	String dir = file_system->get_current_dir();
	update_drives(dir);
	file_list->clear();
	file_system->list_dir_begin();
	// Row 0 is "All" and becomes -1, which accepts takes as every filter; row 1 becomes 0, the
	// first filter in the list.
	int filter = (filter_combo->get_list() ? filter_combo->get_list()->get_selected(0) : -1) - 1;
	// With two filters the selector has four rows, so -1, 0 and 1 are below 2 and filter, while
	// the last row, "No Filter", gives 2 and does not.
	bool filtering = filters && filter < filter_combo->get_size() - 2;
	bool with_drives = file_system->get_drive_count() > 0;
	bool is_dir = false;
	// An empty name marks the end of the listing.
	for (String name = file_system->get_next(&is_dir); !name.empty(); name = file_system->get_next(&is_dir)) {
		if (name != ".." && name[0] == '.' && !with_drives)
			continue; // dotfiles are hidden where there are no drives
		// Directories skip the filter so that they can be entered whatever it is; picking a
		// directory lists no files at all.
		if (is_dir)
			file_list->add_sorted_string(directory_entry(name));
		else if (mode != MODE_OPEN_DIR && (!filtering || accepts(name, filter)))
			file_list->add_sorted_string(name);
	}
	file_system->list_dir_end();
	path_edit->set_text(dir);
	file_list->set_cursor_pos(0);
}

void FileDialog::update_filter_selector() {
	// Rows left in the selector do no harm here: update_file_list tests filters first, and lists
	// no files in directory mode.
	if (!filters || mode == MODE_OPEN_DIR) {
		filter_group->hide();
		return;
	}
	// Extensions ".png" and ".jpg" give "All ( *.png,*.jpg )".
	String all = "All ( ";
	for (Filter *filter = filters; filter; filter = filter->next)
		all += String(filter == filters ? "*" : ",*") + filter->extension;
	all += " )";
	filter_combo->clear();
	// The row order is a contract with update_file_list, which turns a row number into a filter
	// position: "All" first, the filters next, "No Filter" last.
	filter_combo->add_string(all, -1);
	for (Filter *filter = filters; filter; filter = filter->next)
		filter_combo->add_string(filter->description + " ( *" + filter->extension + " )", -1);
	filter_combo->add_string("No Filter ( All Files )", -1);
	filter_group->show();
}

void FileDialog::add_filter(const String &p_description, const String &p_pattern) {
	Filter *filter = memnew(Filter);
	if (!filter)
		return;
	filter->description = p_description;
	filter->extension = p_pattern;
	// "*.png" is kept as ".png", the text that accepts looks for; the selector puts the "*" back
	// for display.
	filter->extension.replace("*", "");
	filter->next = filters;
	filters = filter;
	update_filter_selector();
	update_file_list();
}

void FileDialog::delete_filters() {
	while (filters) {
		// Read before the delete, since the link goes with the filter. The loop ends with filters
		// null, so a later call finds nothing to free.
		Filter *next = filters->next;
		memdelete(filters);
		filters = next;
	}
}

void FileDialog::clear_filter_list() {
	delete_filters();
	update_filter_selector();
}

// The index is not needed, as update_file_list reads the selected row itself.
void FileDialog::filter_chosen(int) {
	update_file_list();
}

// Directory rows leave the name field alone, so a typed name survives moving over them. The field
// is set before file_selected runs, so an override finds it filled.
void FileDialog::entry_picked(int p_index) {
	String entry = file_list->get_string(p_index);
	if (entry.empty() || is_directory_entry(entry))
		return;
	file_edit->set_text(entry);
	file_selected(entry);
}

// An entry without text (below the last row, or none selected) is no
// choice at all.
void FileDialog::entry_activated(int p_index) {
	String entry = file_list->get_string(p_index);
	if (entry.empty() || !file_system)
		return;
	// A file row confirms the dialog. action takes the name from file_edit, not from this entry.
	if (entry.find("/") < 0 && entry.find("\\") < 0) {
		action();
		return;
	}
	file_system->change_dir(directory_name(entry));
	update_file_list();
}

void FileDialog::path_entered(String p_path) {
	if (!file_system)
		return;
	file_system->change_dir(p_path);
	update_file_list(); // shows the directory really entered
}

void FileDialog::drive_chosen(int p_index) {
	if (updating_drives || !file_system)
		return;
	// Rows were added in drive order, so the row number is also the drive number.
	file_system->change_dir(file_system->get_drive(p_index));
	update_file_list();
}

// Adapts the signal's text argument; action reads the same field itself.
void FileDialog::action_entered(String) {
	action();
}

// Opening needs an existing file and saving a name; otherwise the dialog
// stays open.
void FileDialog::action() {
	if (!file_system)
		return;
	// Directory "/data" and name "a.txt" give "/data/a.txt".
	String path = file_system->get_current_dir() + "/" + file_edit->get_text();
	if (mode == MODE_OPEN && !file_system->file_exists(path))
		return;
	// The name is tested by itself because path holds at least the "/" even when no name was
	// typed.
	if (mode == MODE_SAVE && file_edit->get_text().empty())
		return;
	// Hiding comes before the signals, so a handler that shows the dialog again is not undone
	// afterwards.
	hide();
	// The signal for several files carries no names; its handler fetches them with get_file_count
	// and get_file or get_path.
	if (mode == MODE_OPEN || mode == MODE_SAVE)
		file_activated_signal.call(path);
	else if (mode == MODE_OPEN_MULTI)
		multi_file_activated_signal.call();
	else if (mode == MODE_OPEN_DIR)
		dir_selected_signal.call(file_system->get_current_dir());
}

// Zero when opening one file or saving, where the choice is the name in file_edit and not the
// list's selection.
int FileDialog::get_file_count() {
	return mode == MODE_OPEN_MULTI || mode == MODE_OPEN_DIR ? file_list->get_selection_size() : 0;
}

String FileDialog::get_file(int p_index) {
	return mode == MODE_OPEN_MULTI || mode == MODE_OPEN_DIR ? file_list->get_selected_string(p_index) : String();
}

// Needs a file system, which get_path checks first. In "/data" the entry " maps/" becomes
// "/data/maps".
String FileDialog::entry_path(const String &p_entry) {
	String name = is_directory_entry(p_entry) ? directory_name(p_entry) : p_entry;
	return file_system->get_current_dir() + "/" + name;
}

String FileDialog::get_path(int p_index) {
	if ((mode != MODE_OPEN_MULTI && mode != MODE_OPEN_DIR) || !file_system)
		return String();
	return entry_path(file_list->get_selected_string(p_index));
}

String FileDialog::get_dir() {
	return file_system ? file_system->get_current_dir() : String();
}

void FileDialog::set_incremental_search(bool p_enabled) {
	file_list->set_incremental_search(p_enabled);
}

void FileDialog::set_custom_filesystem(FileSystem *p_file_system, bool p_own) {
	if (!p_file_system)
		return;
	// Giving the current file system again must not delete it, so only a different one replaces
	// it.
	if (p_file_system != file_system) {
		custom_file_system.set(p_file_system); // lets go of the old one before it may go
		if (own_file_system && file_system)
			memdelete(file_system);
		file_system = p_file_system;
	}
	// Stored last, because the delete above still needs the flag of the previous file system.
	own_file_system = p_own;
	update_file_list();
}

// Starts with a file system from instance_func, which the dialog owns by the default of
// own_file_system.
FileDialog::FileDialog(Window *p_parent) :
		Window(p_parent, MODE_POPUP, SIZE_TOPLEVEL_CENTER),
		file_system(FileSystem::instance_func()) {
	build_layout();
	connect_handlers();
}

FileDialog::~FileDialog() {
	// The loan ends before the file system may be deleted, in the same order as in
	// set_custom_filesystem.
	custom_file_system.set(nullptr);
	if (own_file_system && file_system)
		memdelete(file_system);
	delete_filters();
}

} // namespace GUI
