// Two text controls against plain standard-library peers, same run:
// - 10,000 names inserted one by one in sorted place into a List, against
//   a std::vector<std::string> filled and then std::stable_sort-ed with the
//   same case-folded order;
// - a 10,000-line paste into a TextEdit in a window (its painter measures
//   every character), against splitting the same text into a
//   std::vector<std::string> of lines.
// Each ratio is the peer's time over the control's (higher is better); the
// target is 0.25 or more for each.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "bench_support.h"
#include "gui/base/skin.h"
#include "gui/base/window.h"
#include "gui/containers/fixed_container.h"
#include "gui/recording_painter.h"
#include "gui/widgets/list.h"
#include "gui/widgets/text_edit.h"

namespace {

const int NAMES = 10000;
const int LINES = 10000;

// Pseudo-random names of 6 to 11 letters, some capitalised.
std::vector<std::string> make_names() {
	std::vector<std::string> names;
	unsigned int seed = 12345;
	for (int i = 0; i < NAMES; i++) {
		std::string name;
		int length = 6 + int(seed % 6);
		for (int c = 0; c < length; c++) {
			seed = seed * 1103515245u + 12345u;
			name += char('a' + (seed >> 16) % 26);
		}
		if (seed & 0x100)
			name[0] = char(std::toupper(name[0]));
		names.push_back(name);
	}
	return names;
}

const std::vector<std::string> &names() {
	static const std::vector<std::string> list = make_names();
	return list;
}

void list_sorted_insert(benchmark::State &p_state) {
	std::vector<String> texts;
	for (const std::string &name : names())
		texts.push_back(String(name.c_str()));
	for (auto _ : p_state) {
		GUI::List *list = memnew(GUI::List);
		for (const String &text : texts)
			list->add_sorted_string(text);
		benchmark::DoNotOptimize(list->get_size());
		memdelete(list);
	}
}

void vector_stable_sort(benchmark::State &p_state) {
	auto folded_less = [](const std::string &a, const std::string &b) {
		return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return std::toupper(x) < std::toupper(y); });
	};
	for (auto _ : p_state) {
		std::vector<std::string> sorted;
		for (const std::string &name : names())
			sorted.push_back(name);
		std::stable_sort(sorted.begin(), sorted.end(), folded_less);
		benchmark::DoNotOptimize(sorted.data());
	}
}

std::string pasted_text() {
	std::string text;
	for (int i = 0; i < LINES; i++)
		text += "line number " + std::to_string(i) + " of the pasted text\n";
	return text;
}

void text_edit_paste(benchmark::State &p_state) {
	RecordingPainter painter(GUI::Size(640, 480));
	int font = painter.create_font(10, 8);
	int glyph = painter.add_bitmap(GUI::Size(6, 10), GUI::Color(255));
	for (CharType c = 32; c < 127; c++)
		painter.font_add_char(font, c, glyph, GUI::Rect(GUI::Point(), GUI::Size(6, 10)), 0);
	GUI::Skin skin;
	GUI::Window *root = memnew(GUI::Window(&painter, nullptr, &skin));
	GUI::FixedContainer *content = memnew(GUI::FixedContainer);
	root->set_root_frame(content);
	root->set_size(GUI::Size(640, 480));
	String text(pasted_text().c_str());
	for (auto _ : p_state) {
		GUI::TextEdit *edit = memnew(GUI::TextEdit);
		content->add_frame(edit, GUI::Point(), GUI::Size(600, 400));
		edit->append_at_cursor(text);
		benchmark::DoNotOptimize(edit->get_line_count());
		memdelete(edit);
		root->check_for_updates();
		painter.primitives.clear();
	}
	memdelete(root);
}

void vector_split_lines(benchmark::State &p_state) {
	std::string text = pasted_text();
	for (auto _ : p_state) {
		std::vector<std::string> lines;
		size_t start = 0;
		for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
			lines.push_back(text.substr(start, end - start));
		lines.push_back(text.substr(start));
		benchmark::DoNotOptimize(lines.data());
	}
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	benchmark::RegisterBenchmark("list_sorted_insert", list_sorted_insert)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("vector_stable_sort", vector_stable_sort)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("text_edit_paste", text_edit_paste)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("vector_split_lines", vector_split_lines)->Unit(benchmark::kMillisecond);
	RatioReporter reporter;
	bench_run(argc, argv, reporter);
	reporter.print_ratio("vector+stable_sort/List sorted insert of 10,000 names", "vector_stable_sort", "list_sorted_insert");
	reporter.print_ratio("vector split/TextEdit paste of 10,000 lines", "vector_split_lines", "text_edit_paste");
	return 0;
}
