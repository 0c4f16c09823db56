// Trees and popup menus from Lua: a Tree of 10,000 items built with
// create_item and set_text and walked with get_next_in_tree, and 100,000
// PopUpMenu add_item("t", 7) calls, which reach the seventh form after the
// five forms tried before it refuse them, each through the bindings against
// hand-written Lua C functions making the same engine calls without checks.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "drivers/posix/time_posix.h"
#include "gui/base/skin.h"
#include "gui/base/window.h"
#include "gui/gui_timer.h"
#include "gui/recording_painter.h"
#include "gui/widgets/popup_menu.h"
#include "gui/widgets/tree.h"
#include "gui/widgets/tree_item.h"
#include "lua/bindings/bindings.h"
#include "lua/lua_object_boxes.h"

namespace {

const int TREE_ITEMS = 10000;
const int MENU_ITEMS = 100000;

const char *const SCRIPT = R"(
function bound_tree(p_tree, p_count)
	local root = p_tree:create_item()
	root:set_text(0, "root")
	for i = 2, p_count do
		p_tree:create_item(root):set_text(0, "item")
	end
	local walked, item = 0, root
	while item do
		walked = walked + 1
		item = item:get_next_in_tree()
	end
	p_tree:clear()
	return walked
end
function raw_tree(p_tree, p_count)
	local root = raw_create_item(p_tree, nil)
	raw_set_text(root, 0, "root")
	for i = 2, p_count do
		raw_set_text(raw_create_item(p_tree, root), 0, "item")
	end
	local walked, item = 0, root
	while item do
		walked = walked + 1
		item = raw_next_in_tree(item)
	end
	raw_clear(p_tree)
	return walked
end
function bound_menu(p_menu, p_count)
	for i = 1, p_count do
		p_menu:add_item("t", 7)
	end
	p_menu:clear()
	return p_count
end
function raw_menu(p_menu, p_count)
	for i = 1, p_count do
		raw_add_item(p_menu, "t", 7)
	end
	raw_clear_menu(p_menu)
	return p_count
end
)";

// The hand-written peers: tolua's reads, the same engine calls, no checks.
template <class T>
T *self_of(lua_State *L, int p_index) {
	return static_cast<T *>(tolua_tousertype(L, p_index, nullptr));
}

int raw_create_item(lua_State *L) {
	GUI::TreeItem *item = self_of<GUI::Tree>(L, 1)->create_item(self_of<GUI::TreeItem>(L, 2));
	lua_push_object(L, item, "GUI::TreeItem");
	return 1;
}

int raw_set_text(lua_State *L) {
	self_of<GUI::TreeItem>(L, 1)->set_text((int)lua_tonumber(L, 2), String::from_utf8(lua_tostring(L, 3)));
	return 0;
}

int raw_next_in_tree(lua_State *L) {
	lua_push_object(L, self_of<GUI::TreeItem>(L, 1)->get_next_in_tree(), "GUI::TreeItem");
	return 1;
}

int raw_clear(lua_State *L) {
	self_of<GUI::Tree>(L, 1)->clear();
	return 0;
}

int raw_add_item(lua_State *L) {
	self_of<GUI::PopUpMenu>(L, 1)->add_item(String::from_utf8(lua_tostring(L, 2)), (int)lua_tonumber(L, 3), nullptr);
	return 0;
}

int raw_clear_menu(lua_State *L) {
	self_of<GUI::PopUpMenu>(L, 1)->clear();
	return 0;
}

// A root window on a recording painter, and a Lua state holding a tree and
// a popup menu of that window.
struct MenuTreeState {
	RecordingPainter painter;
	GUI::Skin skin;
	GUI_Timer *timer;
	GUI::Window *root;
	GUI::Tree *tree;
	GUI::PopUpMenu *menu;
	lua_State *L;

	MenuTreeState() {
		timer = memnew(GUI_Timer);
		root = memnew(GUI::Window(&painter, timer, &skin));
		tree = memnew(GUI::Tree);
		menu = memnew(GUI::PopUpMenu(root));
		L = luaL_newstate();
		luaL_openlibs(L);
		bindings_open(L);
		for (const luaL_Reg &peer : { luaL_Reg{ "raw_create_item", raw_create_item }, luaL_Reg{ "raw_set_text", raw_set_text },
					 luaL_Reg{ "raw_next_in_tree", raw_next_in_tree }, luaL_Reg{ "raw_clear", raw_clear },
					 luaL_Reg{ "raw_add_item", raw_add_item }, luaL_Reg{ "raw_clear_menu", raw_clear_menu } })
			lua_register(L, peer.name, peer.func);
		if (luaL_loadstring(L, SCRIPT) || lua_pcall(L, 0, 0, 0))
			fprintf(stderr, "menu and tree script: %s\n", lua_tostring(L, -1));
	}
	~MenuTreeState() {
		lua_close(L);
		memdelete(tree);
		memdelete(root);
		memdelete(timer);
	}

	// Calls the script function p_function with the object and the count;
	// its result is how many items it made.
	double call(const char *p_function, void *p_object, const char *p_type, int p_count) {
		lua_getglobal(L, p_function);
		lua_push_object(L, p_object, p_type);
		lua_pushnumber(L, p_count);
		lua_call(L, 2, 1);
		double made = lua_tonumber(L, -1);
		lua_pop(L, 1);
		return made;
	}
};

void run_tree(benchmark::State &p_state, const char *p_function) {
	MenuTreeState s;
	for (auto _ : p_state) {
		if (s.call(p_function, s.tree, "GUI::Tree", TREE_ITEMS) != TREE_ITEMS)
			p_state.SkipWithError("the walk missed items");
	}
}

void run_menu(benchmark::State &p_state, const char *p_function) {
	MenuTreeState s;
	for (auto _ : p_state)
		s.call(p_function, s.menu, "GUI::PopUpMenu", MENU_ITEMS);
}

void BM_Tree_Binding(benchmark::State &p_state) {
	run_tree(p_state, "bound_tree");
}

void BM_Tree_Raw(benchmark::State &p_state) {
	run_tree(p_state, "raw_tree");
}

void BM_Menu_Binding(benchmark::State &p_state) {
	run_menu(p_state, "bound_menu");
}

void BM_Menu_Raw(benchmark::State &p_state) {
	run_menu(p_state, "raw_menu");
}

BENCHMARK(BM_Tree_Binding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Menu_Binding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Menu_Raw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(TimePosix); // the GUI timer's clock
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("Tree of 10,000 items built and walked, bindings/hand-written C functions (target 1.5 or less)",
			"BM_Tree_Binding", "BM_Tree_Raw");
	reporter.print_ratio("100,000 PopUpMenu add_item(\"t\", 7) through the overload chain/hand-written C function (target 3.0 or less)",
			"BM_Menu_Binding", "BM_Menu_Raw");
	return 0;
}
