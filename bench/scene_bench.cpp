// The scene main loop's phases against the plain peer, a std::vector of
// std::function slots: one frame phase reaching 1k and 10k nodes, a
// 10k-node subtree entering the scene (every node joining the frame
// phase) against filling the vector with 10k slots, the same with every
// node's events heard (no target: such a subtree takes the slower walk
// that tells each node), and the subtree leaving again (every node leaving
// the phase) against emptying it.
// Prints the time ratios scene/std::function (targets: dispatch within
// 1.3x, entering within 3x) and how entering, leaving and many children
// joining one parent grow from 1k to 10k nodes.

#include "bench_support.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/dummy_node.h"
#include "scene/nodes/scene_node.h"
#include "types/iapi/iapi_persist.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What each node's frame callback reaches.
struct Sink : public SignalTarget {
	Uint64 sum = 0;
	void add(Uint32 p_flag, float p_step) { sum += p_flag; }
	void hear(Node::EventType p_event) { sum += p_event; }
};

const int GAME_FRAME_FLAGS = Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_NORMAL;

// A parent holding p_count children that join the frame phase, each
// announcing its callback to the sink, and with p_heard its events too.
IRef<Node> make_subtree(int p_count, Sink *p_sink, bool p_heard = false) {
	IRef<Node> parent = memnew(DummyNode);
	parent->set_name("parent");
	for (int i = 0; i < p_count; i++) {
		IRef<Node> child = memnew(DummyNode);
		child->set_name("n" + String::num(i));
		child->set_process_flags(GAME_FRAME_FLAGS);
		Method2<Uint32, float> slot;
		slot.set(p_sink, &Sink::add);
		child->process_signal.connect(slot);
		if (p_heard) {
			Method1<Node::EventType> listener;
			listener.set(p_sink, &Sink::hear);
			child->event_signal.connect(listener);
		}
		parent->add_child(child);
	}
	return parent;
}

void phase_dispatch(benchmark::State &p_state) {
	Sink sink;
	{
		SceneMainLoop loop;
		loop.set_process_flags(Node::MODE_FLAG_GAME);
		IRef<SceneNode> root = memnew(SceneNode);
		root->add_child(make_subtree(int(p_state.range(0)), &sink));
		loop.set_scene_tree(root);
		for (auto _ : p_state) {
			loop.frame_process_signal.call(0.016f);
			benchmark::ClobberMemory();
		}
		loop.set_scene_tree(IRef<SceneNode>());
	}
	benchmark::DoNotOptimize(sink.sum);
}

void function_dispatch(benchmark::State &p_state) {
	Sink sink;
	std::vector<std::function<void(float)> > functions;
	for (int i = 0; i < p_state.range(0); i++)
		functions.push_back([&sink](float p_step) { sink.add(Node::CALLBACK_FLAG_NORMAL, p_step); });
	for (auto _ : p_state) {
		for (const std::function<void(float)> &f : functions)
			f(0.016f);
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(sink.sum);
}

void enter_subtree(benchmark::State &p_state, bool p_heard) {
	Sink sink;
	SceneMainLoop loop;
	IRef<SceneNode> root = memnew(SceneNode);
	loop.set_scene_tree(root);
	IRef<Node> subtree = make_subtree(int(p_state.range(0)), &sink, p_heard);
	for (auto _ : p_state) {
		root->add_child(subtree);
		p_state.PauseTiming();
		root->take_child(subtree);
		p_state.ResumeTiming();
	}
	loop.set_scene_tree(IRef<SceneNode>());
}

void subtree_enter(benchmark::State &p_state) {
	enter_subtree(p_state, false);
}

void heard_subtree_enter(benchmark::State &p_state) {
	enter_subtree(p_state, true);
}

void subtree_leave(benchmark::State &p_state) {
	Sink sink;
	SceneMainLoop loop;
	IRef<SceneNode> root = memnew(SceneNode);
	loop.set_scene_tree(root);
	IRef<Node> subtree = make_subtree(int(p_state.range(0)), &sink);
	// Others already on the phase, as in a running game: each leaving node
	// must find its own connection among them.
	IRef<Node> staying = make_subtree(int(p_state.range(0)), &sink);
	root->add_child(staying);
	for (auto _ : p_state) {
		p_state.PauseTiming();
		root->add_child(subtree);
		p_state.ResumeTiming();
		root->take_child(subtree);
	}
	loop.set_scene_tree(IRef<SceneNode>());
}

// Named children made and joining one parent, which finds each name among
// its children by lookup: linear, so 10000/1000 stays near 10.
void children_join_parent(benchmark::State &p_state) {
	Sink sink;
	for (auto _ : p_state) {
		IRef<Node> parent = make_subtree(int(p_state.range(0)), &sink);
		benchmark::DoNotOptimize(parent.ptr());
	}
}

void fill_functions(std::vector<std::function<void(float)> > &r_functions, int p_count, Sink *p_sink) {
	for (int i = 0; i < p_count; i++)
		r_functions.push_back([p_sink](float p_step) { p_sink->add(Node::CALLBACK_FLAG_NORMAL, p_step); });
}

void function_fill(benchmark::State &p_state) {
	Sink sink;
	for (auto _ : p_state) {
		std::vector<std::function<void(float)> > functions;
		fill_functions(functions, int(p_state.range(0)), &sink);
		benchmark::DoNotOptimize(functions.data());
	}
}

// The peer of leaving: the slots are dropped from the end of a vector that
// also holds as many staying ones.
void function_empty(benchmark::State &p_state) {
	Sink sink;
	int count = int(p_state.range(0));
	std::vector<std::function<void(float)> > functions;
	fill_functions(functions, count, &sink);
	for (auto _ : p_state) {
		p_state.PauseTiming();
		fill_functions(functions, count, &sink);
		p_state.ResumeTiming();
		functions.resize(count);
		benchmark::DoNotOptimize(functions.data());
	}
}

const int REPETITIONS = 5;
BENCHMARK(phase_dispatch)->Arg(1000)->Repetitions(REPETITIONS);
BENCHMARK(function_dispatch)->Arg(1000)->Repetitions(REPETITIONS);
BENCHMARK(phase_dispatch)->Arg(10000)->Repetitions(REPETITIONS);
BENCHMARK(function_dispatch)->Arg(10000)->Repetitions(REPETITIONS);
BENCHMARK(subtree_enter)->Arg(1000)->Repetitions(REPETITIONS);
BENCHMARK(function_fill)->Arg(1000)->Repetitions(REPETITIONS);
BENCHMARK(subtree_enter)->Arg(10000)->Repetitions(REPETITIONS);
BENCHMARK(function_fill)->Arg(10000)->Repetitions(REPETITIONS);
BENCHMARK(heard_subtree_enter)->Arg(1000)->Repetitions(REPETITIONS);
BENCHMARK(heard_subtree_enter)->Arg(10000)->Repetitions(REPETITIONS);
BENCHMARK(children_join_parent)->Arg(1000)->Repetitions(REPETITIONS);
BENCHMARK(children_join_parent)->Arg(10000)->Repetitions(REPETITIONS);
BENCHMARK(subtree_leave)->Arg(1000)->Repetitions(REPETITIONS);
BENCHMARK(function_empty)->Arg(1000)->Repetitions(REPETITIONS);
BENCHMARK(subtree_leave)->Arg(10000)->Repetitions(REPETITIONS);
BENCHMARK(function_empty)->Arg(10000)->Repetitions(REPETITIONS);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(IAPI_Persist); // the owner of the nodes' references, for the whole run
	// CPU time: the timed entering pauses around each exit.
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);

	for (int nodes : { 1000, 10000 }) {
		std::string arg = "/" + std::to_string(nodes);
		reporter.print_ratio("frame phase/std::function (" + std::to_string(nodes) + " nodes, target 1.3)",
				"phase_dispatch" + arg, "function_dispatch" + arg);
	}
	for (int nodes : { 1000, 10000 }) {
		std::string arg = "/" + std::to_string(nodes);
		reporter.print_ratio("subtree enter/std::function fill (" + std::to_string(nodes) + " nodes, target 3)",
				"subtree_enter" + arg, "function_fill" + arg);
	}
	for (int nodes : { 1000, 10000 }) {
		std::string arg = "/" + std::to_string(nodes);
		reporter.print_ratio("heard subtree enter/std::function fill (" + std::to_string(nodes) + " nodes, no target)",
				"heard_subtree_enter" + arg, "function_fill" + arg);
	}
	for (int nodes : { 1000, 10000 }) {
		std::string arg = "/" + std::to_string(nodes);
		reporter.print_ratio("subtree leave/std::function drop (" + std::to_string(nodes) + " nodes, no target)",
				"subtree_leave" + arg, "function_empty" + arg);
	}
	// Linear entering and leaving keep these near 10.
	reporter.print_ratio("subtree enter 10000/1000 nodes", "subtree_enter/10000", "subtree_enter/1000");
	reporter.print_ratio("subtree leave 10000/1000 nodes", "subtree_leave/10000", "subtree_leave/1000");
	reporter.print_ratio("children joining one parent 10000/1000", "children_join_parent/10000", "children_join_parent/1000");
	return 0;
}
