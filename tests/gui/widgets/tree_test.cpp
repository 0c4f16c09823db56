#include <memory>
#include <utility>

#include "gui/base/range.h"
#include "gui/containers/fixed_container.h"
#include "gui/menu_test_support.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/popup_menu.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/tree.h"
#include "os/file_test_support.h"

namespace {

using GUI::Point;
using GUI::Size;
using GUI::TreeItem;

// Logs one item's signals as "<name>:<signal>:<column>".
class ItemLog : public SignalTarget {
public:
	std::string name;
	std::vector<std::string> *log;

	void note(const char *p_what, int p_column) { log->push_back(name + ":" + p_what + ":" + std::to_string(p_column)); }
	void selected(int p_column) { note("sel", p_column); }
	void deselected(int p_column) { note("desel", p_column); }
	void changed(int p_column) { note("changed", p_column); }
	void edited(int p_column) { note("edited", p_column); }
	void double_click(int p_column) { note("double", p_column); }

	ItemLog(const std::string &p_name, std::vector<std::string> *p_log, TreeItem *p_item) :
			name(p_name), log(p_log) {
		Method1<int> m;
		m.set(this, &ItemLog::selected);
		p_item->selected_signal.connect(m);
		m.set(this, &ItemLog::deselected);
		p_item->deselected_signal.connect(m);
		m.set(this, &ItemLog::changed);
		p_item->changed_signal.connect(m);
		m.set(this, &ItemLog::edited);
		p_item->edited_signal.connect(m);
		m.set(this, &ItemLog::double_click);
		p_item->double_click_signal.connect(m);
	}
};

// Rows are 14 pixels high (font 10 plus twice 2 of spacing) and indented
// by 12 per level; cells start 4 pixels into their column. The tree sits
// at (10, 10), 200 wide, with two columns of 100.
class GuiTree : public GuiMenuTest {
protected:
	static constexpr int ROW = 14;
	static constexpr int GUIDE = 12;
	static constexpr int SPACING = 4;
	std::vector<std::unique_ptr<ItemLog> > logs;

	void SetUp() override {
		GuiMenuTest::SetUp();
		for (int key : { GUI::SB_TREE_NORMAL, GUI::SB_TREE_FOCUS, GUI::SB_TREE_SELECTED, GUI::SB_LIST_EDITOR_BG })
			skin.set_stylebox(key, GUI::StyleBox());
		skin.set_constant(GUI::C_TREE_HSPACING, SPACING);
		skin.set_constant(GUI::C_TREE_VSPACING, 2);
		skin.set_constant(GUI::C_TREE_GUIDE_WIDTH, GUIDE);
		skin.set_constant(GUI::C_TREE_CHECK_SIZE, 8);
		skin.set_constant(GUI::C_TREE_GUIDE_BOX_SIZE, 6);
	}
	GUI::Tree *tree(int p_columns = 2) {
		GUI::Tree *made = memnew(GUI::Tree(p_columns));
		for (int i = 0; i < p_columns; i++)
			made->set_column_min_width(i, 10);
		return place(made, Point(10, 10), Size(200, 150));
	}
	TreeItem *item(GUI::Tree *p_tree, const std::string &p_name, TreeItem *p_parent = nullptr) {
		TreeItem *made = p_tree->create_item(p_parent);
		made->set_text(0, p_name.c_str());
		logs.emplace_back(new ItemLog(p_name, &log, made));
		return made;
	}
	// A click on row p_row (counted on screen) at x p_x of the tree.
	void click_row(int p_row, int p_x, int p_button = GUI::BUTTON_LEFT, int p_y = ROW / 2) {
		frame_pass();
		click(Point(10 + p_x, 10 + p_row * ROW + p_y), p_button);
	}
	bool glyph_at(const Point &p_pos) {
		for (const RecordingPainter::Primitive &p : painter.primitives) {
			if (p.kind == RecordingPainter::Primitive::BITMAP && p.rect.pos == p_pos && p.rect.size == Size(6, 10))
				return true;
		}
		return false;
	}
	bool reported(const std::string &p_message) {
		for (const std::string &m : report_messages()) {
			if (m.rfind("GUI: gui/widgets/tree", 0) == 0 && m.find(p_message) != std::string::npos)
				return true;
		}
		return false;
	}
};

TEST_F(GuiTree, ColumnsAreClampedAndShareTheSpace) {
	GUI::Tree none(0), many(300);
	EXPECT_EQ(none.get_columns(), 1);
	EXPECT_EQ(many.get_columns(), 255);
	EXPECT_EQ(many.get_column_width(255), -1);
	EXPECT_EQ(many.get_column_width(-1), -1);

	GUI::Tree three(3);
	three.set_column_min_width(0, 10);
	three.set_column_min_width(1, 20);
	three.set_column_min_width(2, 30);
	three.set_column_min_width(2, 0); // ignored
	three.set_column_expand(1, false);
	three.resize(Size(161, 50)); // 101 left: 50 for each expanding column
	EXPECT_EQ(three.get_column_width(0), 60);
	EXPECT_EQ(three.get_column_width(1), 20);
	EXPECT_EQ(three.get_column_width(2), 80);
	EXPECT_EQ(three.get_minimum_size_internal(), Size(60, 0));
	expect_no_reports();

	three.resize(Size(59, 50));
	EXPECT_TRUE(reported("aviable space less than needed"));
	EXPECT_EQ(three.get_column_width(2), 80); // unchanged
}

TEST_F(GuiTree, ItemsFormAHierarchyWalkedInPreOrder) {
	GUI::Tree *t = tree();
	TreeItem *first = item(t, "first");
	TreeItem *top = item(t, "top"); // becomes the root over the first
	EXPECT_EQ(t->get_root_item(), top);
	EXPECT_EQ(first->get_parent(), top);
	EXPECT_FALSE(top->get_show_collapsed());
	TreeItem *second = item(t, "second", top);
	TreeItem *leaf = item(t, "leaf", first);
	EXPECT_TRUE(first->get_show_collapsed());

	std::vector<TreeItem *> order;
	for (TreeItem *i = top; i; i = i->get_next_in_tree())
		order.push_back(i);
	EXPECT_EQ(order, (std::vector<TreeItem *>{ top, first, leaf, second }));
	leaf->set_hiden(true);
	EXPECT_EQ(first->get_next_in_tree(true), second);
	t->unhide_all();
	EXPECT_FALSE(leaf->is_hiden());
	EXPECT_EQ(t->get_minimum_size_internal().y, 4 * ROW);

	top->remove_child(leaf); // a grandchild: refused
	EXPECT_TRUE(reported("Unable to delete child (unexistent)"));
	EXPECT_EQ(leaf->get_parent(), first);
}

// Children keep their creation order whichever child left before: the
// last one removed, deleted, or the first one, and under a new root.
TEST_F(GuiTree, NewChildrenGoLastAfterAnyChildLeaves) {
	GUI::Tree *t = tree();
	TreeItem *top = item(t, "top");
	auto children = [this](TreeItem *p_parent) {
		std::string names;
		for (TreeItem *c = p_parent->get_childs(); c; c = c->get_next())
			names += (names.empty() ? "" : " ") + ascii(c->get_text(0));
		return names;
	};
	item(t, "a", top);
	item(t, "b", top);
	TreeItem *c = item(t, "c", top);
	top->remove_child(c);
	item(t, "d", top);
	EXPECT_EQ(children(top), "a b d");
	memdelete(c);
	memdelete(top->get_childs()->get_next()->get_next()); // d, the last one
	item(t, "e", top);
	EXPECT_EQ(children(top), "a b e");
	TreeItem *a = top->get_childs();
	top->remove_child(a);
	memdelete(a);
	item(t, "f", top);
	EXPECT_EQ(children(top), "b e f");
	TreeItem *over = item(t, "over"); // a new root over top: top is its only child
	item(t, "g", over);
	EXPECT_EQ(children(over), "top g");
	EXPECT_EQ(t->get_minimum_size_internal().y, 6 * ROW);
}

TEST_F(GuiTree, RemovedItemsLeaveTheirTree) {
	GUI::Tree *t = tree();
	TreeItem *top = item(t, "top");
	TreeItem *branch = item(t, "branch", top);
	TreeItem *leaf = item(t, "leaf", branch);
	leaf->set_editable(0, true);
	click_row(2, 50);
	click_row(2, 50); // edits the leaf
	ASSERT_EQ(t->get_edited_item(), leaf);
	log.clear();

	top->remove_child(branch);
	EXPECT_EQ(branch->get_parent(), nullptr);
	EXPECT_EQ(branch->get_tree(), nullptr);
	EXPECT_EQ(leaf->get_tree(), nullptr);
	EXPECT_EQ(t->get_edited_item(), nullptr);
	EXPECT_EQ(t->get_minimum_size_internal().y, ROW);
	branch->set_text(0, "still usable");
	content->remove(t);
	memdelete(t); // the detached items outlive the tree
	memdelete(branch);
}

TEST_F(GuiTree, CellModesKeepTheirValues) {
	GUI::Tree *t = tree();
	TreeItem *i = item(t, "i");
	log.clear();
	i->set_cell_mode(1, GUI::CELL_MODE_RANGE);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "i:changed:1" }));
	GUI::RangeBase *own = i->get_range(1);
	ASSERT_TRUE(own);
	i->set_cell_mode(1, GUI::CELL_MODE_RANGE); // the same mode: nothing
	EXPECT_TRUE(log.empty());
	i->set_range(1, own, true); // held again: kept, not deleted
	own->set(5);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "i:changed:1", "i:edited:1" }));
	EXPECT_TRUE(i->is_checked(1)); // a range reads as set

	i->set_checked(0, true); // a string cell: no change, no signal
	EXPECT_TRUE(log.empty());
	EXPECT_TRUE(i->is_checked(0)); // bitmap -1 reads as checked
	i->set_bitmap(0, 0);
	EXPECT_FALSE(i->is_checked(0));
	i->set_cell_mode(0, GUI::CELL_MODE_CHECK);
	i->set_checked(0, true);
	EXPECT_TRUE(i->is_checked(0));
	EXPECT_EQ(i->get_bitmap(0), -1);

	struct OutOfRange {
		int column;
	} columns[] = { { -1 }, { 2 }, { 1000 } };
	for (const OutOfRange &c : columns) {
		i->set_text(c.column, "x");
		EXPECT_EQ(i->get_cell_mode(c.column), 0);
		EXPECT_TRUE(i->get_text(c.column).empty());
		EXPECT_EQ(i->get_range(c.column), nullptr);
		EXPECT_FALSE(i->is_selected(c.column));
	}
	i->set_cell_mode(1, GUI::CELL_MODE_STRING); // deletes the own range
	EXPECT_EQ(i->get_range(1), nullptr);
}

TEST_F(GuiTree, SingleSelectionDeselectsEveryOtherCell) {
	GUI::Tree *t = tree();
	TreeItem *top = item(t, "top");
	item(t, "a", top);
	TreeItem *b = item(t, "b", top);
	log.clear();
	click_row(2, 150); // b, column 1
	std::vector<std::string> expected = { "top:desel:1", "top:desel:1", "a:desel:1", "a:desel:1", "b:desel:1", "b:sel:1" };
	EXPECT_EQ(take_log(), expected);
	EXPECT_TRUE(b->is_selected(1));
	TreeItem *selected = nullptr;
	int column = 0;
	ASSERT_TRUE(t->get_selected(selected, column));
	EXPECT_EQ(selected, b);
	EXPECT_EQ(column, 1);
	EXPECT_FALSE(t->get_selected(selected, column));

	t->set_select_mode(GUI::Tree::SELECT_MULTI);
	click_row(0, 50); // without Ctrl: no change
	EXPECT_TRUE(log.empty());
	frame_pass();
	move_to(Point(60, 10 + ROW / 2));
	root->mouse_button(mouse, GUI::BUTTON_LEFT, true, KEY_MASK_CTRL);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "top:sel:0" }));
	EXPECT_TRUE(b->is_selected(1));
}

// Deletes what it is given the first time a signal reaches it: an item, or
// a tree taken out of its container first.
class Deleter : public SignalTarget {
public:
	TreeItem *item = nullptr;
	GUI::Tree *tree = nullptr;
	GUI::Container *container = nullptr;

	void go(int) {
		if (item)
			memdelete(std::exchange(item, nullptr));
		if (tree) {
			container->remove(tree);
			memdelete(std::exchange(tree, nullptr));
		}
	}
	void on(Signal<Method1<int> > &p_signal) {
		Method1<int> m;
		m.set(this, &Deleter::go);
		p_signal.connect(m);
	}
};

// A slot may delete the item the selection walk stands on, the next one or
// the whole tree: the walk ends or goes on without touching freed items
// (the sanitizer build catches a read of one).
TEST_F(GuiTree, SlotsDeletingItemsOrTheTreeEndTheSelectionWalk) {
	GUI::Tree *t = tree();
	TreeItem *top = item(t, "top");
	TreeItem *a = item(t, "a", top);
	TreeItem *b = item(t, "b", top);
	item(t, "c", top);
	Deleter next_sibling;
	next_sibling.item = b;
	next_sibling.on(a->deselected_signal);
	log.clear();
	top->select(1);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "top:desel:1", "top:sel:1", "a:desel:1", "a:desel:1", "c:desel:1", "c:desel:1" }));
	ASSERT_NE(a->get_next(), nullptr);
	EXPECT_EQ(str(a->get_next()->get_text(0)), "c");

	Deleter itself;
	itself.item = a;
	itself.on(a->deselected_signal);
	top->select(0);
	EXPECT_EQ(str(top->get_childs()->get_text(0)), "c"); // a went in its own slot
	EXPECT_TRUE(top->is_selected(0));

	Deleter whole;
	whole.tree = t;
	whole.container = content;
	whole.on(top->deselected_signal);
	EXPECT_TRUE(t->key(0, KEY_DOWN, true, false, 0)); // the tree went during its own key
	EXPECT_EQ(whole.tree, nullptr);
}

TEST_F(GuiTree, ASecondClickOpensTheEditorOverTheCell) {
	GUI::Tree *t = tree();
	TreeItem *top = item(t, "top");
	TreeItem *name = item(t, "name", top);
	name->set_editable(1, true);
	name->set_text(1, "old");
	click_row(1, 150);
	EXPECT_FALSE(t->get_editor_window()->is_visible()); // the first click selects
	click_row(1, 150);
	GUI::Window *editor = t->get_editor_window();
	ASSERT_TRUE(editor->is_visible());
	EXPECT_EQ(editor->get_pos(), Point(10 + 100, 10 + ROW));
	EXPECT_EQ(editor->get_size().x, 100);
	EXPECT_EQ(ascii(t->get_editor_line_edit()->get_text()), "old");
	log.clear();
	t->get_editor_line_edit()->set_text("new");
	editor->set_focus(t->get_editor_line_edit());
	press_key(KEY_RETURN);
	EXPECT_FALSE(editor->is_visible());
	EXPECT_EQ(ascii(name->get_text(1)), "new");
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "name:changed:1", "name:edited:1" }));
}

TEST_F(GuiTree, RangeAndCheckCellsReactToTheirArrowsAndBoxes) {
	GUI::Tree *t = tree();
	TreeItem *top = item(t, "top");
	top->set_cell_mode(1, GUI::CELL_MODE_RANGE);
	top->set_editable(1, true);
	GUI::RangeBase *range = top->get_range(1);
	range->config(0, 10, 4, 1);
	top->set_cell_mode(0, GUI::CELL_MODE_CHECK);
	top->set_editable(0, true);
	log.clear();
	struct Case {
		int button;
		int y;
		double value;
	} cases[] = {
		{ GUI::BUTTON_RIGHT, 2, 10 }, // upper arrow: the maximum
		{ GUI::BUTTON_RIGHT, 10, 0 }, // lower arrow: the minimum
		{ GUI::BUTTON_LEFT, 2, 1 },
		{ GUI::BUTTON_WHEEL_DOWN, 2, 0 },
	};
	for (const Case &c : cases) {
		click_row(0, 199, c.button, c.y); // the right edge of column 1
		EXPECT_EQ(range->get(), c.value) << c.button << "," << c.y;
		std::vector<std::string> got = take_log();
		ASSERT_FALSE(got.empty());
		EXPECT_EQ(got.back(), "top:edited:1");
	}
	click_row(0, GUIDE + SPACING + SPACING + 2); // inside the check box
	EXPECT_TRUE(top->is_checked(0));
	EXPECT_EQ(take_log().back(), "top:edited:0");

	top->set_text(1, "low,mid,high"); // an option cell opens its menu
	click_row(0, 120);
	ASSERT_TRUE(t->get_options_popup()->is_visible());
	EXPECT_EQ(ascii(t->get_options_popup()->get_item_text(2)), "high");
	t->get_options_popup()->selected_id_signal.call(2);
	EXPECT_EQ(range->get(), 2);
}

TEST_F(GuiTree, KeysMoveTheSelectionAlongVisibleRows) {
	GUI::Tree *t = tree();
	TreeItem *top = item(t, "top");
	TreeItem *a = item(t, "a", top);
	TreeItem *a1 = item(t, "a1", a);
	TreeItem *b = item(t, "b", top);
	a->set_collapsed(true);
	EXPECT_FALSE(t->key(0, KEY_HOME, true, false, 0)); // handled, yet not consumed
	EXPECT_EQ(t->get_selected(), a);
	EXPECT_TRUE(t->key(0, KEY_DOWN, true, false, 0)); // collapsed items are entered
	EXPECT_EQ(t->get_selected(), a1);
	EXPECT_FALSE(a->is_collapsed());
	EXPECT_FALSE(t->key(0, KEY_END, true, false, 0));
	EXPECT_EQ(t->get_selected(), b);
	EXPECT_TRUE(t->key(0, KEY_DOWN, true, false, 0)); // nothing below
	EXPECT_EQ(t->get_selected(), b);
	EXPECT_TRUE(t->key(0, KEY_UP, true, false, 0));
	EXPECT_EQ(t->get_selected(), a1);

	top->select(0); // unreachable from the first visible item
	EXPECT_TRUE(t->key(0, KEY_UP, true, false, 0));
	EXPECT_EQ(t->get_selected(), top);
	log.clear();
	EXPECT_TRUE(t->key(0, KEY_RETURN, true, false, 0));
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "top:double:0" }));
}

TEST_F(GuiTree, DrawsRowsIndentedWithCollapseArrows) {
	GUI::Tree *t = tree();
	TreeItem *top = item(t, "top");
	item(t, "kid", top);
	GUI::Color guides = t->color(GUI::COLOR_TREE_GUIDES);
	GUI::Rect top_guide(Point(10, 10), Size(GUIDE, ROW));
	redraw();
	// Cell text starts one spacing into the cell, a level further in per
	// generation; letters are 6 x 10 glyphs.
	EXPECT_TRUE(glyph_at(Point(10 + GUIDE + SPACING, 10 + 2)));
	EXPECT_TRUE(glyph_at(Point(10 + 2 * GUIDE + SPACING, 10 + ROW + 2)));
	GUI::Rect expanded = drawn_fills_within(top_guide, guides);
	EXPECT_FALSE(expanded.has_no_area()); // the arrow points down

	top->set_collapsed(true);
	redraw();
	EXPECT_FALSE(glyph_at(Point(10 + 2 * GUIDE + SPACING, 10 + ROW + 2)));
	GUI::Rect collapsed = drawn_fills_within(top_guide, guides);
	EXPECT_FALSE(collapsed.size == expanded.size); // and now to the right
}

TEST_F(GuiTree, EditorWindowsFollowTheTreeBetweenWindows) {
	GUI::Tree *t = tree();
	TreeItem *top = item(t, "top");
	top->set_cell_mode(1, GUI::CELL_MODE_RANGE);
	top->set_editable(1, true);
	GUI::Window *other = memnew(GUI::Window(root, GUI::Window::MODE_NORMAL, GUI::Window::SIZE_NORMAL));
	GUI::FixedContainer *other_content = memnew(GUI::FixedContainer);
	set_content(other, other_content, Size(300, 200));
	click_row(0, 150);
	click_row(0, 188); // the drop arrow, left of the step arrows: the slider
	ASSERT_TRUE(t->get_editor_window()->is_visible());
	EXPECT_EQ(t->get_editor_slider()->get_range(), top->get_range(1));
	top->set_cell_mode(1, GUI::CELL_MODE_STRING); // the slider lets go of the deleted range
	EXPECT_EQ(t->get_editor_slider()->get_range(), nullptr);
	content->remove(t);
	EXPECT_EQ(t->get_editor_window(), nullptr);
	EXPECT_EQ(t->get_options_popup(), nullptr);
	other_content->add_frame(t, Point(0, 0), Size(200, 100));
	ASSERT_TRUE(t->get_editor_window());
	EXPECT_EQ(t->get_editor_window()->get_parent(), other);
	memdelete(other); // the tree with it
	frame_pass();
}

} // namespace
