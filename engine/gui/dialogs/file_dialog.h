#ifndef FILE_DIALOG_H
#define FILE_DIALOG_H

#include "gui/base/window.h"
#include "types/script_borrowing.h"

namespace GUI {

class Button;
class ComboBox;
class FileSystem;
class LineEdit;
class List;
class MarginGroup;
class VBoxContainer;
class WindowBox;

// A popup dialog browsing a GUI::FileSystem to open one file, several
// files or a directory, or to name a file to save. The list shows the
// current directory's entries sorted, directories first in their display
// form " name/" (the space sorts them first, the "/" marks them), files by
// name when a filter accepts them. filters runs newest first; the filter
// selector lists "all", then each filter in that order, then "no filter".
// The dialog deletes file_system when own_file_system is set; a file
// system it does not own must outlive it. The current directory lives in
// the file system and survives between showings.
class FileDialog : public Window {
public:
	enum Mode {
		MODE_OPEN = 0,
		MODE_OPEN_MULTI = 1,
		MODE_OPEN_DIR = 2,
		MODE_SAVE = 3
	};

private:
	struct Filter {
		String description;
		String extension; // the pattern without its "*"s
		Filter *next;
	};

	WindowBox *window_box;
	VBoxContainer *extra_vb;
	ComboBox *drive_combo;
	LineEdit *path_edit;
	List *file_list;
	MarginGroup *file_group;
	LineEdit *file_edit;
	Button *action_button;
	MarginGroup *filter_group;
	ComboBox *filter_combo;
	int mode = MODE_OPEN;
	FileSystem *file_system;
	ScriptBorrowed<FileSystem> custom_file_system; // the one set_custom_filesystem gave, lent while kept
	Filter *filters = nullptr;
	bool updating_drives = false; // set while drive_combo is refilled
	bool own_file_system = true;

	void build_layout();
	void connect_handlers();
	void update_drives(const String &p_dir);
	bool accepts(const String &p_file, int p_filter);
	void update_filter_selector();
	void delete_filters();
	void entry_picked(int p_index);
	void entry_activated(int p_index);
	void path_entered(String p_path);
	void drive_chosen(int p_index);
	void action();
	void action_entered(String p_text);
	void filter_chosen(int p_index);
	String entry_path(const String &p_entry);

public:
	Signal<Method1<String> > file_on_cursor_signal; // for scripts; never emitted here
	Signal<Method1<String> > file_activated_signal;
	Signal<Method1<String> > dir_selected_signal;
	Signal<Method> multi_file_activated_signal;

	// Scripts' subclasses: accept every file, follow the picked file.
	virtual bool ignore_filter() { return false; }
	virtual void file_selected(String) {}

	void show(int p_mode);
	using Window::show;
	void set_dir(const String &p_dir);
	void update_file_list();
	void add_filter(const String &p_description, const String &p_pattern);
	void clear_filter_list();
	int get_file_count();
	String get_file(int p_index);
	// The selected entry's full path; a directory entry without its
	// display form.
	String get_path(int p_index);
	String get_dir();
	int get_mode() const { return mode; }
	VBoxContainer *get_extra_vb() const { return extra_vb; }
	WindowBox *get_window_box() const { return window_box; }
	List *get_file_list() const { return file_list; }
	LineEdit *get_path_edit() const { return path_edit; }
	LineEdit *get_file_edit() const { return file_edit; }
	ComboBox *get_drive_combo() const { return drive_combo; }
	ComboBox *get_filter_combo() const { return filter_combo; }
	MarginGroup *get_filter_group() const { return filter_group; }
	MarginGroup *get_file_group() const { return file_group; }
	Button *get_action_button() const { return action_button; }
	void set_incremental_search(bool p_enabled);
	FileSystem *get_file_system() const { return file_system; }
	bool owns_file_system() const { return own_file_system; }
	// Ignored for null; the file system held already only changes its
	// ownership flag.
	void set_custom_filesystem(FileSystem *p_file_system, bool p_own);

	explicit FileDialog(Window *p_parent);
	~FileDialog() override;
};

} // namespace GUI

#endif
