// Refreshing the file dialog's listing of a directory of 10,000 files
// (FileDialog::update_file_list through the engine's file system, sorted
// into the list as it reads) against reading the same directory with
// readdir and sorting the names with std::sort. The ratio is the peer's
// time over the dialog's (higher is better); the target is 0.25 or more.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <ftw.h>
#include <string>
#include <vector>

#include "bench_support.h"
#include "drivers/posix/dir_access_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "drivers/posix/time_posix.h"
#include "gui/base/file_system_dir_access.h"
#include "gui/base/skin.h"
#include "gui/base/window.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/gui_timer.h"
#include "gui/recording_painter.h"
#include "gui/widgets/list.h"

namespace {

const int FILES = 10000;

int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	return ::remove(p_path);
}

// The directory of FILES empty files, removed at exit.
struct Directory {
	std::string path;

	Directory() {
		char pattern[] = "/tmp/engine_file_dialog_bench_XXXXXX";
		if (!mkdtemp(pattern))
			return;
		path = pattern;
		for (int i = 0; i < FILES; i++) {
			std::string name = path + "/file_" + std::to_string((i * 7919) % FILES) + ".dat";
			FILE *f = fopen(name.c_str(), "w");
			if (f)
				fclose(f);
		}
	}
	~Directory() {
		if (!path.empty())
			nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	}
};

Directory &directory() {
	static Directory d;
	return d;
}

void file_dialog_update_file_list(benchmark::State &p_state) {
	FileAccessPosix::set_as_default();
	DirAccessPosix::set_as_default();
	FileSystem_DirAccess::make_default();
	RecordingPainter painter;
	GUI::Skin skin;
	GUI_Timer *timer = memnew(GUI_Timer);
	GUI::Window *root = memnew(GUI::Window(&painter, timer, &skin));
	GUI::FileDialog *dialog = memnew(GUI::FileDialog(root));
	dialog->set_dir(String::from_utf8(directory().path.c_str()));
	for (auto _ : p_state)
		dialog->update_file_list();
	p_state.counters["entries"] = dialog->get_file_list()->get_size();
	memdelete(root);
	memdelete(timer);
}

void readdir_and_sort(benchmark::State &p_state) {
	for (auto _ : p_state) {
		std::vector<std::string> names;
		DIR *dir = opendir(directory().path.c_str());
		if (!dir)
			continue;
		for (dirent *entry = readdir(dir); entry; entry = readdir(dir))
			names.push_back(entry->d_name);
		closedir(dir);
		std::sort(names.begin(), names.end());
		benchmark::DoNotOptimize(names.data());
	}
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(TimePosix); // the GUI timer's clock
	if (directory().path.empty())
		return 1;
	benchmark::RegisterBenchmark("file_dialog_update_file_list", file_dialog_update_file_list)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("readdir_and_sort", readdir_and_sort)->Unit(benchmark::kMillisecond);
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter);
	reporter.print_ratio("readdir+sort/file dialog listing of 10,000 files", "readdir_and_sort", "file_dialog_update_file_list");
	return 0;
}
