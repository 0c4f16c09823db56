// Relayout and redraw of a GUI tree of 11,111 frames (four levels of boxes,
// ten children each, 10,000 leaves that each fill one rectangle) through a
// root window on the recording painter, against a hand-written two-pass
// layout over a std::vector tree drawing the same rectangles on the same
// painter. The ratio is the hand-written time over the window's (higher is
// better); the target is 0.5 or more.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "gui/base/skin.h"
#include "gui/base/widget.h"
#include "gui/base/window.h"
#include "gui/containers/box_container.h"
#include "gui/recording_painter.h"

namespace {

using GUI::Point;
using GUI::Rect;
using GUI::Size;

const int FANOUT = 10;
const int BOX_LEVELS = 4;
const Size LEAF_MIN(1, 1);
const Size WINDOW_SIZE(1000, 1000);

class FilledLeaf : public GUI::Widget {
public:
	void draw(const Point &, const Size &p_size, const Rect &) override {
		get_painter()->draw_fill_rect(Point(), p_size, GUI::Color(200));
	}
	FilledLeaf() { set_minimum_size(LEAF_MIN); }
};

// Level 0 is a column, and the levels alternate.
GUI::BoxContainer *build_box(int p_level) {
	GUI::BoxContainer *box = p_level % 2 ? static_cast<GUI::BoxContainer *>(memnew(GUI::HBoxContainer)) : memnew(GUI::VBoxContainer);
	box->set_separation(0);
	for (int i = 0; i < FANOUT; i++) {
		GUI::Frame *child = p_level + 1 < BOX_LEVELS ? static_cast<GUI::Frame *>(build_box(p_level + 1)) : memnew(FilledLeaf);
		box->add_frame(child, 1);
	}
	return box;
}

void window_relayout_redraw(benchmark::State &p_state) {
	RecordingPainter painter(WINDOW_SIZE);
	GUI::Skin skin;
	skin.set_stylebox(GUI::SB_ROOT_CONTAINER, GUI::StyleBox());
	skin.set_stylebox(GUI::SB_CONTAINER, GUI::StyleBox());
	GUI::Window *root = memnew(GUI::Window(&painter, nullptr, &skin));
	root->set_root_frame(build_box(0));
	root->set_size(WINDOW_SIZE);
	for (auto _ : p_state) {
		root->set_tree_changed_from_top();
		root->update(Rect(Point(), WINDOW_SIZE));
		root->check_for_updates();
		benchmark::DoNotOptimize(painter.primitives.size());
		painter.primitives.clear();
	}
	memdelete(root);
}

// The peer: nodes in a vector, children by index; one pass up for the
// minimum sizes and one pass down placing equal shares.
struct Node {
	bool vertical = false;
	std::vector<int> children;
	Size minimum;
	Rect rect; // absolute
};

int build_nodes(std::vector<Node> &r_nodes, int p_level) {
	int index = int(r_nodes.size());
	r_nodes.push_back(Node());
	r_nodes[index].vertical = p_level % 2 == 0;
	if (p_level == BOX_LEVELS)
		return index;
	for (int i = 0; i < FANOUT; i++) {
		int child = build_nodes(r_nodes, p_level + 1);
		r_nodes[index].children.push_back(child);
	}
	return index;
}

Size measure(std::vector<Node> &p_nodes, int p_index) {
	Node &node = p_nodes[p_index];
	if (node.children.empty())
		return node.minimum = LEAF_MIN;
	Size total;
	for (int child : node.children) {
		Size m = measure(p_nodes, child);
		if (node.vertical)
			total = Size(MAX(total.x, m.x), total.y + m.y);
		else
			total = Size(total.x + m.x, MAX(total.y, m.y));
	}
	return node.minimum = total;
}

void place(std::vector<Node> &p_nodes, int p_index, const Rect &p_rect) {
	Node &node = p_nodes[p_index];
	node.rect = p_rect;
	int count = int(node.children.size());
	if (!count)
		return;
	int length = node.vertical ? p_rect.size.y : p_rect.size.x;
	int share = length / count;
	int remainder = length - share * count; // to the first child, as the box does
	int at = 0;
	for (int i = 0; i < count; i++) {
		int own = share + (i == 0 ? remainder : 0);
		Rect child = node.vertical ? Rect(p_rect.pos + Point(0, at), Size(p_rect.size.x, own)) : Rect(p_rect.pos + Point(at, 0), Size(own, p_rect.size.y));
		place(p_nodes, node.children[i], child);
		at += own;
	}
}

void draw_nodes(std::vector<Node> &p_nodes, RecordingPainter &p_painter) {
	for (const Node &node : p_nodes) {
		if (node.children.empty())
			p_painter.draw_fill_rect(node.rect.pos, node.rect.size, GUI::Color(200));
	}
}

void vector_tree_relayout_redraw(benchmark::State &p_state) {
	RecordingPainter painter(WINDOW_SIZE);
	std::vector<Node> nodes;
	build_nodes(nodes, 0);
	for (auto _ : p_state) {
		measure(nodes, 0);
		place(nodes, 0, Rect(Point(), WINDOW_SIZE));
		draw_nodes(nodes, painter);
		benchmark::DoNotOptimize(painter.primitives.size());
		painter.primitives.clear();
	}
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	benchmark::RegisterBenchmark("window_relayout_redraw", window_relayout_redraw)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("vector_tree_relayout_redraw", vector_tree_relayout_redraw)->Unit(benchmark::kMillisecond);
	RatioReporter reporter;
	bench_run(argc, argv, reporter);
	reporter.print_ratio("hand-written/window relayout+redraw of 11,111 frames", "vector_tree_relayout_redraw", "window_relayout_redraw");
	return 0;
}
