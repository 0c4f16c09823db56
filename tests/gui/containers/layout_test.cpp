#include <functional>

#include "gui/containers/box_container.h"
#include "gui/containers/center_container.h"
#include "gui/containers/fixed_container.h"
#include "gui/containers/grid_container.h"
#include "gui/containers/stack_container.h"
#include "gui/gui_tree_test_support.h"
#include "gui/widgets/label.h"

namespace {

using GUI::Point;
using GUI::Rect;
using GUI::Size;

class LayoutTest : public GuiTreeTest {
protected:
	Rect child_rect(GUI::Container *p_container, GUI::Frame *p_frame) {
		return Rect(p_container->get_child_pos(p_frame), p_container->get_child_size(p_frame));
	}
	Probe *probe(const Size &p_minimum) { return memnew(Probe("p", &log, p_minimum)); }
	// Font 0 again, of another height, with the fixture's 6-pixel letters.
	void make_font(int p_height, int p_ascent) {
		painter.erase_font(0);
		ASSERT_EQ(painter.create_font(p_height, p_ascent), 0);
		int glyphs = painter.add_bitmap(Size(6, p_height), GUI::Color(255));
		for (char c = 'a'; c <= 'z'; c++)
			painter.font_add_char(0, c, glyphs, rect(0, 0, 6, p_height), 0);
	}
};

// A probe that counts how often its minimum size is worked out.
class MeasuredProbe : public Probe {
public:
	int *measured;
	GUI::Size get_minimum_size_internal() override {
		++*measured;
		return GUI::Size();
	}
	MeasuredProbe(std::vector<std::string> *p_log, int *p_measured) :
			Probe("m", p_log), measured(p_measured) {}
};

// Filling a laid-out box one child at a time (as a menu or a list of many
// entries is filled) measures the children at the next layout, not at every
// addition, which would make the whole fill quadratic.
TEST_F(LayoutTest, AddingChildrenOneByOneMeasuresThemAtTheNextLayoutOnly) {
	GUI::VBoxContainer *outer = memnew(GUI::VBoxContainer);
	GUI::VBoxContainer *box = memnew(GUI::VBoxContainer);
	box->set_separation(2);
	set_content(root, outer, Size(40, 1000));
	outer->add_frame(box, 1);
	frame_pass();
	const int children = 50;
	int measured = 0;
	for (int i = 0; i < children; i++)
		box->add_frame(memnew(MeasuredProbe(&log, &measured)));
	EXPECT_EQ(measured, 0);
	frame_pass();
	EXPECT_GT(measured, 0);
	EXPECT_LE(measured, 4 * children) << "measured per layout, not per addition";
	// The box grew by the layout all the same.
	EXPECT_EQ(box->get_size_cache().y, 1000);
	EXPECT_EQ(box->get_minimum_size().y, children * 10 + (children - 1) * 2);
	expect_no_reports();
}

// A relayout of a tree nothing changed in reads no leaf's minimum size: the
// boxes kept them, and their own, from the last layout. A change below a
// box is measured again, and only there.
TEST_F(LayoutTest, RelayoutOfAnUnchangedTreeMeasuresOnlyWhereSomethingChanged) {
	GUI::VBoxContainer *outer = memnew(GUI::VBoxContainer);
	GUI::HBoxContainer *left = memnew(GUI::HBoxContainer);
	GUI::HBoxContainer *right = memnew(GUI::HBoxContainer);
	set_content(root, outer, Size(100, 100));
	outer->add_frame(left, 1);
	outer->add_frame(right, 1);
	int measured_left = 0, measured_right = 0;
	MeasuredProbe *changing = memnew(MeasuredProbe(&log, &measured_left));
	left->add_frame(changing, 1);
	left->add_frame(memnew(MeasuredProbe(&log, &measured_left)), 1);
	right->add_frame(memnew(MeasuredProbe(&log, &measured_right)), 1);
	frame_pass();
	root->set_tree_changed_from_top(); // the sizes given settle in the first layout
	frame_pass();
	Rect placed = child_rect(left, changing);

	measured_left = measured_right = 0;
	root->set_tree_changed_from_top();
	frame_pass();
	EXPECT_EQ(measured_left + measured_right, 0);
	EXPECT_TRUE(same_rect(child_rect(left, changing), placed));

	changing->set_minimum_size(Size(70, 10));
	root->set_tree_changed_from_top();
	frame_pass();
	EXPECT_GT(measured_left, 0);
	EXPECT_EQ(measured_right, 0);
	EXPECT_EQ(child_rect(left, changing).size.x, 70);
	expect_no_reports();
}

TEST_F(LayoutTest, HBoxSharesStretchAndGivesTheRemainderToTheEarliestChild) {
	GUI::HBoxContainer *box = memnew(GUI::HBoxContainer);
	box->set_separation(4);
	set_content(root, box, Size(100, 10));
	Probe *first = probe(Size(10, 10)), *second = probe(Size(10, 10)), *third = probe(Size(10, 10));
	box->add_frame(first, 1);
	box->add_frame(second, 2);
	box->add_frame(third, 0);
	frame_pass();
	EXPECT_TRUE(same_rect(child_rect(box, first), rect(0, 0, 28, 10)));
	EXPECT_TRUE(same_rect(child_rect(box, second), rect(32, 0, 54, 10)));
	EXPECT_TRUE(same_rect(child_rect(box, third), rect(90, 0, 10, 10)));
	EXPECT_TRUE(same_rect(Rect(Point(), third->get_size_cache()), rect(0, 0, 10, 10)));
	expect_no_reports();
}

TEST_F(LayoutTest, VBoxWithoutStretchLeavesTheFreeSpaceAtTheBottomAndCentresNonFillingChildren) {
	GUI::VBoxContainer *box = memnew(GUI::VBoxContainer);
	box->set_separation(0);
	set_content(root, box, Size(40, 100));
	Probe *top = probe(Size(10, 20)), *narrow = probe(Size(10, 20));
	narrow->set_fill_horizontal(false);
	box->add_frame(top);
	box->add_frame(narrow);
	frame_pass();
	EXPECT_TRUE(same_rect(child_rect(box, top), rect(0, 0, 40, 20)));
	EXPECT_TRUE(same_rect(child_rect(box, narrow), rect(15, 20, 10, 20)));

	GUI::HBoxContainer *row = memnew(GUI::HBoxContainer);
	row->set_separation(0);
	Probe *centred = probe(Size(10, 10));
	centred->set_fill_horizontal(false);
	box->add_frame(row, 1);
	row->add_frame(centred, 1);
	frame_pass();
	EXPECT_TRUE(same_rect(child_rect(row, centred), rect(15, 0, 10, 60)));
}

// A leaf that changes itself, or a sibling, the first time it is resized,
// without announcing it: the window's second resize of the same layout
// pass must place by what the first one changed.
class ChangingProbe : public Probe {
public:
	std::function<void()> on_first_resize;
	void resize(const GUI::Size &) override {
		if (!on_first_resize)
			return;
		std::function<void()> change = on_first_resize;
		on_first_resize = nullptr;
		change();
	}
	ChangingProbe(std::vector<std::string> *p_log) :
			Probe("c", p_log) {}
};

TEST_F(LayoutTest, SecondResizeOfALayoutPassPlacesByWhatTheFirstChanged) {
	struct Case {
		const char *change;
		// Sets up the change on the changing probe and the other child.
		std::function<void(ChangingProbe *, Probe *)> arrange;
		Rect changing, other;
	} cases[] = {
		{ "nothing", [](ChangingProbe *, Probe *) {}, rect(0, 0, 40, 10), rect(0, 10, 40, 90) },
		{ "own minimum", [](ChangingProbe *p_changing, Probe *) { p_changing->on_first_resize = [p_changing] { p_changing->set_minimum_size(Size(10, 30)); }; },
				rect(0, 0, 40, 30), rect(0, 30, 40, 70) },
		{ "sibling's fill", [](ChangingProbe *p_changing, Probe *p_other) { p_changing->on_first_resize = [p_other] { p_other->set_fill_horizontal(false); }; },
				rect(0, 0, 40, 10), rect(15, 10, 10, 90) },
		{ "centred sibling's minimum width", [](ChangingProbe *p_changing, Probe *p_other) {
			 p_other->set_fill_horizontal(false);
			 p_changing->on_first_resize = [p_other] { p_other->set_minimum_size(Size(20, 10)); };
		 },
				rect(0, 0, 40, 10), rect(10, 10, 20, 90) },
	};
	GUI::VBoxContainer *outer = memnew(GUI::VBoxContainer);
	set_content(root, outer, Size(40, 100));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.change);
		GUI::VBoxContainer *box = memnew(GUI::VBoxContainer);
		box->set_separation(0);
		ChangingProbe *changing = memnew(ChangingProbe(&log));
		Probe *other = probe(Size(10, 10));
		box->add_frame(changing);
		box->add_frame(other, 1);
		c.arrange(changing, other);
		outer->add_frame(box, 1);
		frame_pass();
		EXPECT_TRUE(same_rect(child_rect(box, changing), c.changing));
		EXPECT_TRUE(same_rect(child_rect(box, other), c.other));
		expect_no_reports();
		memdelete(box);
	}
}

// A leaf that reacts to being resized: it counts the calls, and the call
// numbered change_at runs change.
class ResizeCountingProbe : public Probe {
public:
	int resized = 0;
	int change_at = 0;
	std::function<void()> change;
	void resize(const GUI::Size &) override {
		if (++resized == change_at && change)
			change();
	}
	ResizeCountingProbe(std::vector<std::string> *p_log) :
			Probe("r", p_log) {}
};

// Boxes whose children all ignore a resize to the size they already have
// skip visiting them again while nothing changed; a leaf that reacts to
// resizing is still resized at both walks of every relayout, and a plain
// leaf resized by hand, whenever it happens, gets its rectangle's size back
// at the next relayout.
TEST_F(LayoutTest, RepeatedRelayoutsResizeReactingChildrenEveryTimeAndRestoreSizesChangedByHand) {
	GUI::VBoxContainer *outer = memnew(GUI::VBoxContainer);
	outer->set_separation(0);
	set_content(root, outer, Size(40, 100));
	GUI::HBoxContainer *plain_row = memnew(GUI::HBoxContainer); // only plain leaves
	Probe *plain = probe(Size(10, 10));
	plain_row->add_frame(plain, 1);
	plain_row->add_frame(probe(Size(10, 10)), 1);
	GUI::HBoxContainer *mixed_row = memnew(GUI::HBoxContainer); // a reacting leaf among plain ones
	ResizeCountingProbe *counting = memnew(ResizeCountingProbe(&log));
	mixed_row->add_frame(probe(Size(10, 10)), 1);
	mixed_row->add_frame(counting, 1);
	// The newest child is walked first: the mixed row comes after the plain
	// one in each walk.
	outer->add_frame(mixed_row, 1);
	outer->add_frame(plain_row, 1);
	auto relayout = [this] {
		root->set_tree_changed_from_top();
		frame_pass();
	};
	relayout();
	for (int pass = 1; pass <= 3; pass++) {
		SCOPED_TRACE(pass);
		counting->resized = 0;
		relayout();
		EXPECT_EQ(counting->resized, 2); // the window resizes the tree twice
	}

	const Size placed_size = child_rect(plain_row, plain).size;
	struct Case {
		const char *when;
		std::function<void()> arrange; // before the next relayout
		bool after_last_walk; // of the plain row: the size comes back at the relayout after
	} cases[] = {
		{ "between relayouts", [plain] { plain->resize_tree(Size(3, 3)); }, false },
		{ "by another row during the first walk", [counting, plain] {
			 counting->resized = 0;
			 counting->change_at = 1;
			 counting->change = [plain] { plain->resize_tree(Size(3, 3)); };
		 },
				false },
		{ "by another row during the second walk", [counting, plain] {
			 counting->resized = 0;
			 counting->change_at = 2;
			 counting->change = [plain] { plain->resize_tree(Size(3, 3)); };
		 },
				true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.when);
		c.arrange();
		relayout();
		counting->change = nullptr;
		if (c.after_last_walk) {
			EXPECT_EQ(plain->get_size_cache(), Size(3, 3));
			relayout();
		}
		EXPECT_EQ(plain->get_size_cache(), placed_size);
		EXPECT_EQ(child_rect(plain_row, plain).size, placed_size);
	}
	expect_no_reports();
}

// The tree the relayout table changes: a column holding a row (a label and
// a stretching probe), a probe and a nested column with one probe.
struct ChangedTree {
	GUI::VBoxContainer *column;
	GUI::HBoxContainer *row;
	GUI::Label *label;
	Probe *stretching;
	Probe *lower;
	GUI::VBoxContainer *nested;
	Probe *nested_probe;
};

// Where every frame of the tree sits, in walk order, and whether it shows.
// A frame that does not show keeps the size it last had, which no layout
// reads.
struct Placed {
	Point global;
	Size size;
	bool shown;
};

void collect_placed(GUI::Frame *p_frame, bool p_parent_shown, std::vector<Placed> &r_placed) {
	bool shown = p_parent_shown && p_frame->is_visible();
	r_placed.push_back({ p_frame->get_global_pos(), p_frame->get_size_cache(), shown });
	GUI::Container *container = dynamic_cast<GUI::Container *>(p_frame);
	if (!container)
		return;
	for (GUI::Container::ChildIterator i = container->first_child(); i.frame; i = container->next_child(i))
		collect_placed(i.frame, shown, r_placed);
}

// What drawing the shown probes below p_frame logs, in drawing order, if
// each is drawn at its place in the tree.
void collect_probe_draws(GUI::Frame *p_frame, std::vector<std::string> &r_draws) {
	if (!p_frame->is_visible())
		return;
	if (Probe *probe = dynamic_cast<Probe *>(p_frame))
		r_draws.push_back(probe->name + ":draw" + Probe::at(p_frame->get_global_pos()));
	GUI::Container *container = dynamic_cast<GUI::Container *>(p_frame);
	if (!container)
		return;
	for (GUI::Container::ChildIterator i = container->first_child(); i.frame; i = container->next_child(i))
		collect_probe_draws(i.frame, r_draws);
}

// Shown frames sit at the same places with the same sizes in both walks.
void expect_same_placement(const std::vector<Placed> &p_walked, const std::vector<Placed> &p_expected) {
	ASSERT_EQ(p_walked.size(), p_expected.size());
	for (size_t i = 0; i < p_walked.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(p_walked[i].shown, p_expected[i].shown);
		if (p_walked[i].shown) {
			EXPECT_TRUE(same_rect(Rect(p_walked[i].global, p_walked[i].size), Rect(p_expected[i].global, p_expected[i].size)));
		}
	}
}

// Whatever layout state the first walk kept (minimum sizes, placements,
// where content starts inside a background), a tree changed after it is
// laid out and drawn as the same tree laid out from scratch.
TEST_F(LayoutTest, RelayoutAfterAChangeMatchesALayoutFromScratch) {
	using Change = std::function<void(ChangedTree &, GUI::Window *, GUI::Skin &, std::vector<std::string> *)>;
	struct Case {
		const char *change;
		Change apply;
	} cases[] = {
		{ "nothing", [](ChangedTree &, GUI::Window *, GUI::Skin &, std::vector<std::string> *) {} },
		{ "theme separation", [](ChangedTree &, GUI::Window *p_window, GUI::Skin &p_skin, std::vector<std::string> *) {
			 p_skin.set_constant(GUI::C_BOX_CONTAINER_DEFAULT_SEPARATION, 9);
			 p_window->skin_changed();
		 } },
		{ "child added", [](ChangedTree &p_tree, GUI::Window *, GUI::Skin &, std::vector<std::string> *p_log) { p_tree.row->add_frame(memnew(Probe("added", p_log, Size(30, 25))), 2); } },
		{ "child removed", [](ChangedTree &p_tree, GUI::Window *, GUI::Skin &, std::vector<std::string> *) { memdelete(p_tree.lower); } },
		{ "child hidden", [](ChangedTree &p_tree, GUI::Window *, GUI::Skin &, std::vector<std::string> *) { p_tree.stretching->hide(); } },
		{ "nested child hidden", [](ChangedTree &p_tree, GUI::Window *, GUI::Skin &, std::vector<std::string> *) { p_tree.nested_probe->hide(); } },
		{ "text changed", [](ChangedTree &p_tree, GUI::Window *, GUI::Skin &, std::vector<std::string> *) { p_tree.label->set_text("a much longer text\nin two lines"); } },
		{ "minimum raised", [](ChangedTree &p_tree, GUI::Window *, GUI::Skin &, std::vector<std::string> *) {
			 p_tree.lower->set_minimum_size(Size(50, 40));
			 p_tree.lower->check_minimum_size();
		 } },
		{ "window resized", [](ChangedTree &, GUI::Window *p_window, GUI::Skin &, std::vector<std::string> *) { p_window->set_size(Size(260, 190)); } },
		// Changes that ask for no layout themselves, laid out by the next
		// full relayout, whatever minimum sizes were kept from the last one.
		{ "minimum set by a script", [](ChangedTree &p_tree, GUI::Window *p_window, GUI::Skin &, std::vector<std::string> *) {
			 p_tree.nested_probe->set_minimum_size(Size(70, 45));
			 p_window->set_tree_changed_from_top();
		 } },
		{ "fill rule changed", [](ChangedTree &p_tree, GUI::Window *p_window, GUI::Skin &, std::vector<std::string> *) {
			 p_tree.stretching->set_fill_vertical(false);
			 p_tree.lower->set_fill_horizontal(false);
			 p_window->set_tree_changed_from_top();
		 } },
		{ "skin value changed without notice", [](ChangedTree &, GUI::Window *p_window, GUI::Skin &p_skin, std::vector<std::string> *) {
			 p_skin.set_constant(GUI::C_LABEL_MARGIN, 7);
			 p_window->set_tree_changed_from_top();
		 } },
		{ "override added", [](ChangedTree &p_tree, GUI::Window *p_window, GUI::Skin &, std::vector<std::string> *) {
			 p_tree.row->add_constant_override(GUI::C_BOX_CONTAINER_DEFAULT_SEPARATION, GUI::C_TABBOX_SEPARATION);
			 p_window->set_tree_changed_from_top();
		 } },
		{ "background margins changed", [](ChangedTree &p_tree, GUI::Window *p_window, GUI::Skin &, std::vector<std::string> *) {
			 GUI::StyleBox framed;
			 framed.mode = GUI::StyleBox::MODE_FLAT;
			 for (int &margin : framed.margins)
				 margin = 6;
			 p_tree.nested->set_stylebox_override(framed);
			 p_window->set_tree_changed_from_top();
		 } },
		{ "skin background margins changed", [](ChangedTree &, GUI::Window *p_window, GUI::Skin &p_skin, std::vector<std::string> *) {
			 GUI::StyleBox framed;
			 framed.mode = GUI::StyleBox::MODE_FLAT;
			 framed.margins[GUI::MARGIN_LEFT] = 4;
			 framed.margins[GUI::MARGIN_TOP] = 3;
			 p_skin.set_stylebox(GUI::SB_CONTAINER, framed);
			 p_window->set_tree_changed_from_top();
		 } },
		{ "background key overridden", [](ChangedTree &p_tree, GUI::Window *p_window, GUI::Skin &p_skin, std::vector<std::string> *) {
			 GUI::StyleBox framed;
			 framed.mode = GUI::StyleBox::MODE_FLAT;
			 framed.margins[GUI::MARGIN_LEFT] = 5;
			 p_skin.set_stylebox(GUI::SB_TOOLTIP_BG, framed);
			 p_tree.row->add_stylebox_override(GUI::SB_CONTAINER, GUI::SB_TOOLTIP_BG);
			 p_window->set_tree_changed_from_top();
		 } },
		{ "separation set", [](ChangedTree &p_tree, GUI::Window *p_window, GUI::Skin &, std::vector<std::string> *) {
			 p_tree.column->set_separation(12);
			 p_window->set_tree_changed_from_top();
		 } },
		{ "font metrics changed", [this](ChangedTree &, GUI::Window *p_window, GUI::Skin &, std::vector<std::string> *) {
			 make_font(17, 13);
			 p_window->set_tree_changed_from_top();
		 } },
		{ "hidden child shown again", [](ChangedTree &p_tree, GUI::Window *p_window, GUI::Skin &, std::vector<std::string> *) {
			 p_tree.lower->hide();
			 p_window->check_for_updates();
			 p_tree.lower->show();
		 } },
	};
	auto build = [this]() {
		ChangedTree tree;
		tree.column = memnew(GUI::VBoxContainer);
		tree.row = memnew(GUI::HBoxContainer);
		tree.label = memnew(GUI::Label("label"));
		tree.stretching = probe(Size(10, 10));
		tree.lower = probe(Size(20, 15));
		tree.nested = memnew(GUI::VBoxContainer);
		tree.nested_probe = probe(Size(15, 5));
		set_content(root, tree.column, Size(200, 150));
		tree.row->add_frame(tree.label);
		tree.row->add_frame(tree.stretching, 1);
		tree.column->add_frame(tree.row);
		tree.column->add_frame(tree.lower, 1);
		tree.nested->add_frame(tree.nested_probe);
		tree.column->add_frame(tree.nested, 2);
		return tree;
	};
	auto new_root = [this]() {
		memdelete(root);
		root = memnew(GUI::Window(&painter, timer, &skin));
	};
	// A repaint of the whole window draws every shown probe where the tree
	// places it, also once relayouts left the boxes settled with what they
	// keep between passes; the backgrounds' fills are returned.
	auto expect_drawn_where_placed = [this](GUI::Frame *p_top) {
		for (int pass = 0; pass < 3; pass++) {
			root->set_tree_changed_from_top();
			frame_pass();
		}
		take_log();
		painter.primitives.clear();
		root->update(Rect(Point(), root->get_size()));
		frame_pass();
		std::vector<std::string> placed;
		collect_probe_draws(p_top, placed);
		EXPECT_EQ(take_log(), placed);
		std::vector<std::string> fills;
		for (const RecordingPainter::Primitive &fill : painter.fills())
			fills.push_back(describe(fill.rect));
		return fills;
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.change);
		skin.set_stylebox(GUI::SB_CONTAINER, GUI::StyleBox());
		skin.set_constant(GUI::C_BOX_CONTAINER_DEFAULT_SEPARATION, 3);
		skin.set_constant(GUI::C_TABBOX_SEPARATION, 11);
		skin.set_constant(GUI::C_LABEL_MARGIN, 1);
		make_font(10, 8);
		ChangedTree changed = build();
		frame_pass();
		c.apply(changed, root, skin, &log);
		frame_pass();
		std::vector<Placed> after_change;
		collect_placed(changed.column, true, after_change);
		std::vector<std::string> filled_after_change = expect_drawn_where_placed(changed.column);
		new_root();

		ChangedTree fresh = build();
		c.apply(fresh, root, skin, &log);
		frame_pass();
		std::vector<Placed> from_scratch;
		collect_placed(fresh.column, true, from_scratch);
		std::vector<std::string> filled_from_scratch = expect_drawn_where_placed(fresh.column);
		new_root();

		expect_same_placement(after_change, from_scratch);
		EXPECT_EQ(filled_after_change, filled_from_scratch);
		expect_no_reports();
	}
}

// A column that answers style boxes itself, as a script class may: its
// answer can change at any call, without notice.
class AnsweringColumn : public GUI::VBoxContainer {
public:
	GUI::StyleBox box;
	const GUI::StyleBox &stylebox(int) override { return box; }
};

// What a container keeps of its background between passes is not used to
// draw one answering style boxes itself: its latest answer is drawn, with
// the children where the tree places them.
TEST_F(LayoutTest, AContainerAnsweringStyleBoxesItselfIsDrawnByItsLatestAnswer) {
	AnsweringColumn *column = memnew(AnsweringColumn);
	Probe *inside = probe(Size(20, 10));
	column->add_frame(inside);
	set_content(root, column, Size(200, 150));
	for (int pass = 0; pass < 3; pass++) {
		root->set_tree_changed_from_top();
		frame_pass();
	}
	column->box.mode = GUI::StyleBox::MODE_FLAT;
	column->box.margins[GUI::MARGIN_LEFT] = 7;
	column->box.margins[GUI::MARGIN_TOP] = 5;
	take_log();
	painter.primitives.clear();
	root->update(Rect(Point(), root->get_size()));
	frame_pass();
	EXPECT_EQ(take_log(), std::vector<std::string>{ "p:draw(7,5)" });
	EXPECT_FALSE(painter.fills().empty()); // the flat background
	expect_no_reports();
}

// Three levels of boxes over plain leaves: every box settles, and an
// unchanged relayout visits nothing below the top one.
struct SettledTree {
	GUI::VBoxContainer *column;
	GUI::HBoxContainer *row;
	GUI::VBoxContainer *inner;
	Probe *first;
	Probe *second;
	Probe *beside;
};

// A change deep in a settled tree, however it reaches the tree, is laid out
// as the changed tree laid out from scratch: each change moves the stamp
// the settled boxes above it were left with.
TEST_F(LayoutTest, SettledBoxesAreLaidOutAgainAfterAnyChangeBelowThem) {
	struct Case {
		const char *change;
		std::function<void(SettledTree &, GUI::Window *, GUI::Skin &)> apply;
	} cases[] = {
		{ "window resized", [](SettledTree &, GUI::Window *p_window, GUI::Skin &) { p_window->set_size(Size(230, 170)); } },
		{ "leaf hidden", [](SettledTree &p_tree, GUI::Window *, GUI::Skin &) { p_tree.first->hide(); } },
		{ "leaf shown again", [](SettledTree &p_tree, GUI::Window *, GUI::Skin &) {
			 p_tree.first->hide();
			 p_tree.first->show();
		 } },
		{ "child added", [](SettledTree &p_tree, GUI::Window *, GUI::Skin &) { p_tree.inner->add_frame(memnew(Probe("added", nullptr, Size(12, 33))), 1); } },
		{ "child removed", [](SettledTree &p_tree, GUI::Window *, GUI::Skin &) { memdelete(p_tree.second); } },
		{ "children reordered", [](SettledTree &p_tree, GUI::Window *, GUI::Skin &) {
			 p_tree.inner->remove(p_tree.first);
			 p_tree.inner->add_frame(p_tree.first, 3);
		 } },
		{ "minimum raised", [](SettledTree &p_tree, GUI::Window *p_window, GUI::Skin &) {
			 p_tree.second->set_minimum_size(Size(150, 120));
			 p_window->set_tree_changed_from_top();
		 } },
		{ "fill rule changed", [](SettledTree &p_tree, GUI::Window *p_window, GUI::Skin &) {
			 p_tree.first->set_fill_horizontal(false);
			 p_window->set_tree_changed_from_top();
		 } },
		{ "separation set", [](SettledTree &p_tree, GUI::Window *p_window, GUI::Skin &) {
			 p_tree.inner->set_separation(7);
			 p_window->set_tree_changed_from_top();
		 } },
		{ "theme separation", [](SettledTree &, GUI::Window *p_window, GUI::Skin &p_skin) {
			 p_skin.set_constant(GUI::C_BOX_CONTAINER_DEFAULT_SEPARATION, 9);
			 p_window->skin_changed();
		 } },
		{ "leaf resized by hand", [](SettledTree &p_tree, GUI::Window *p_window, GUI::Skin &) {
			 p_tree.beside->resize_tree(Size(3, 3));
			 p_window->set_tree_changed_from_top();
		 } },
	};
	auto build = [this]() {
		SettledTree tree;
		tree.column = memnew(GUI::VBoxContainer);
		tree.row = memnew(GUI::HBoxContainer);
		tree.inner = memnew(GUI::VBoxContainer);
		tree.first = probe(Size(20, 10));
		tree.second = probe(Size(15, 25));
		tree.beside = probe(Size(30, 5));
		tree.inner->add_frame(tree.first, 1);
		tree.inner->add_frame(tree.second, 2);
		tree.row->add_frame(tree.inner, 1);
		tree.row->add_frame(tree.beside, 1);
		tree.column->add_frame(tree.row, 1);
		tree.column->add_frame(probe(Size(10, 10)));
		return tree;
	};
	auto laid_out = [this](SettledTree &p_tree) {
		std::vector<Placed> placed;
		collect_placed(p_tree.column, true, placed);
		memdelete(root);
		root = memnew(GUI::Window(&painter, timer, &skin));
		return placed;
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.change);
		skin.set_constant(GUI::C_BOX_CONTAINER_DEFAULT_SEPARATION, 3);
		SettledTree settled = build();
		set_content(root, settled.column, Size(200, 150));
		for (int pass = 0; pass < 3; pass++) {
			root->set_tree_changed_from_top();
			frame_pass();
		}
		c.apply(settled, root, skin);
		frame_pass();
		std::vector<Placed> after_change = laid_out(settled);

		// Changed before the window has it: its one layout starts from
		// boxes that never placed anything.
		SettledTree fresh = build();
		c.apply(fresh, root, skin);
		if (root->get_size() == Size())
			root->set_size(Size(200, 150));
		root->set_root_frame(fresh.column);
		frame_pass();
		std::vector<Placed> from_scratch = laid_out(fresh);

		expect_same_placement(after_change, from_scratch);
		expect_no_reports();
	}
}

// Boxes that override a step of resizing (as a script class's wrapper
// overrides them all) are resized at both walks of every relayout, also
// deep in a tree of settled boxes, and so is everything above them.
template <class Base>
class CountingBox : public Base {
public:
	int *counted;
	explicit CountingBox(int *p_counted) :
			counted(p_counted) {}
};

class BoxCountingResize : public CountingBox<GUI::VBoxContainer> {
public:
	using CountingBox::CountingBox;
	void resize(const Size &) override { ++*counted; }
};

class BoxCountingResizeTree : public CountingBox<GUI::VBoxContainer> {
public:
	using CountingBox::CountingBox;
	void resize_tree(const Size &p_size) override {
		++*counted;
		GUI::VBoxContainer::resize_tree(p_size);
	}
};

class BoxCountingResizeInternal : public CountingBox<GUI::VBoxContainer> {
public:
	using CountingBox::CountingBox;
	void resize_internal(const Size &p_size) override {
		++*counted;
		GUI::VBoxContainer::resize_internal(p_size);
	}
};

TEST_F(LayoutTest, BoxesOverridingAResizeStepAreResizedAtEveryRelayout) {
	struct Case {
		const char *overrides;
		std::function<GUI::Container *(int *)> make;
	} cases[] = {
		{ "resize", [](int *p_counted) { return memnew(BoxCountingResize(p_counted)); } },
		{ "resize_tree", [](int *p_counted) { return memnew(BoxCountingResizeTree(p_counted)); } },
		{ "resize_internal", [](int *p_counted) { return memnew(BoxCountingResizeInternal(p_counted)); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.overrides);
		int counted = 0;
		GUI::VBoxContainer *column = memnew(GUI::VBoxContainer);
		GUI::HBoxContainer *row = memnew(GUI::HBoxContainer);
		GUI::Container *counting = c.make(&counted);
		static_cast<GUI::BoxContainer *>(counting)->add_frame(probe(Size(10, 10)), 1);
		row->add_frame(counting, 1);
		row->add_frame(probe(Size(10, 10)), 1);
		column->add_frame(row, 1);
		column->add_frame(probe(Size(10, 10)), 1);
		set_content(root, column, Size(100, 100));
		frame_pass();
		for (int pass = 1; pass <= 3; pass++) {
			SCOPED_TRACE(pass);
			counted = 0;
			root->set_tree_changed_from_top();
			frame_pass();
			EXPECT_EQ(counted, 2); // the window resizes the tree twice
		}
		memdelete(root);
		root = memnew(GUI::Window(&painter, timer, &skin));
		expect_no_reports();
	}
}

TEST_F(LayoutTest, BoxTooSmallPlacesNothingAndReportsOnlyWhenStretchingChildrenDropOut) {
	struct Case {
		int width;
		const char *report;
	} cases[] = { { 25, "Negative stretchable space" }, { 15, nullptr } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.width);
		GUI::HBoxContainer box;
		box.set_separation(0);
		Probe *stretching = probe(Size(10, 10)), *fixed = probe(Size(20, 10));
		box.add_frame(stretching, 1);
		box.add_frame(fixed, 0);
		box.resize_internal(Size(50, 10));
		box.resize_internal(Size(c.width, 10));
		EXPECT_TRUE(same_rect(child_rect(&box, stretching), rect(0, 0, 30, 10)));
		EXPECT_TRUE(same_rect(child_rect(&box, fixed), rect(30, 0, 20, 10)));
		std::vector<std::string> messages = report_messages();
		if (c.report) {
			ASSERT_EQ(messages.size(), 1u);
			EXPECT_NE(messages[0].find(c.report), std::string::npos) << messages[0];
		} else {
			EXPECT_TRUE(messages.empty());
		}
		take_reports();
	}
}

// A stretching child whose share falls below its minimum keeps its minimum;
// the one needing the most per stretch unit decides whether any drops out,
// which is not always the one with the largest minimum.
TEST_F(LayoutTest, StretchingChildrenBelowTheirMinimumKeepIt) {
	struct Case {
		int width;
		Rect first, second; // first added, then second
	} cases[] = {
		{ 60, rect(0, 0, 45, 10), rect(45, 0, 15, 10) }, // 45 and 15: both just covered
		{ 56, rect(0, 0, 41, 10), rect(41, 0, 15, 10) }, // the second's 14 is short
		{ 100, rect(0, 0, 75, 10), rect(75, 0, 25, 10) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.width);
		GUI::HBoxContainer box;
		box.set_separation(0);
		Probe *first = probe(Size(30, 10)), *second = probe(Size(15, 10));
		box.add_frame(first, 3);
		box.add_frame(second, 1);
		box.resize_internal(Size(c.width, 10));
		EXPECT_TRUE(same_rect(child_rect(&box, first), c.first));
		EXPECT_TRUE(same_rect(child_rect(&box, second), c.second));
	}
	expect_no_reports();
}

// A box placed again with nothing changed among its children reuses what it
// read of them; the stretching children dropped by one placement must take
// part again in the next, wherever the widths go.
TEST_F(LayoutTest, ChildrenDroppedFromSharingTakePartAgainInTheNextPlacement) {
	GUI::HBoxContainer box;
	box.set_separation(0);
	Probe *wide = probe(Size(30, 10)), *narrow = probe(Size(0, 10));
	box.add_frame(wide, 1);
	box.add_frame(narrow, 1);
	for (int width : { 40, 40, 40, 100, 100, 40, 100, 35, 35, 80 }) {
		SCOPED_TRACE(width);
		box.resize_internal(Size(width, 10));
		GUI::HBoxContainer fresh;
		fresh.set_separation(0);
		Probe *fresh_wide = probe(Size(30, 10)), *fresh_narrow = probe(Size(0, 10));
		fresh.add_frame(fresh_wide, 1);
		fresh.add_frame(fresh_narrow, 1);
		fresh.resize_internal(Size(width, 10));
		EXPECT_TRUE(same_rect(child_rect(&box, wide), child_rect(&fresh, fresh_wide)));
		EXPECT_TRUE(same_rect(child_rect(&box, narrow), child_rect(&fresh, fresh_narrow)));
	}
	EXPECT_TRUE(same_rect(child_rect(&box, wide), rect(0, 0, 40, 10))); // 80 shared evenly
	expect_no_reports();
}

TEST_F(LayoutTest, CenterContainerCentresOrExpandsItsOneChild) {
	GUI::CenterContainer *center = memnew(GUI::CenterContainer);
	set_content(root, center, Size(100, 50));
	Probe *only = probe(Size(20, 10)), *second = probe(Size(5, 5));
	center->set_frame(only);
	center->set_frame(second);
	ASSERT_EQ(report_messages().size(), 1u);
	EXPECT_NE(report_messages()[0].find("Only ONE child allowed into CenterContainers..."), std::string::npos);
	take_reports();
	EXPECT_EQ(second->get_parent(), nullptr);
	memdelete(second);
	frame_pass();
	EXPECT_TRUE(same_rect(child_rect(center, only), rect(40, 20, 20, 10)));
	center->set_expand_h(true);
	frame_pass();
	EXPECT_TRUE(same_rect(child_rect(center, only), rect(0, 20, 100, 10)));
}

// Centring and stacking containers keep their minimum sizes from one
// layout to the next too: after each change, a relayout places as a layout
// of the changed tree from scratch does.
TEST_F(LayoutTest, CentredStackRelayoutMatchesALayoutFromScratch) {
	struct Tree {
		GUI::CenterContainer *center;
		GUI::StackContainer *stack;
		Probe *front, *back;
	};
	struct Case {
		const char *change;
		std::function<void(Tree &, GUI::Window *)> apply;
	} cases[] = {
		{ "nothing", [](Tree &, GUI::Window *) {} },
		{ "shown child's minimum set", [](Tree &p_tree, GUI::Window *p_window) {
			 p_tree.front->set_minimum_size(Size(30, 25));
			 p_window->set_tree_changed_from_top();
		 } },
		{ "hidden child's minimum set", [](Tree &p_tree, GUI::Window *p_window) {
			 p_tree.back->set_minimum_size(Size(60, 5));
			 p_window->set_tree_changed_from_top();
		 } },
		{ "other child raised", [](Tree &p_tree, GUI::Window *) { p_tree.stack->raise_frame(p_tree.back); } },
		{ "child added raised", [this](Tree &p_tree, GUI::Window *) { p_tree.stack->add_frame(probe(Size(44, 33)), true); } },
		{ "shown child hidden", [](Tree &p_tree, GUI::Window *) { p_tree.front->hide(); } },
		{ "shown child deleted", [](Tree &p_tree, GUI::Window *) { memdelete(p_tree.front); } },
		{ "window resized", [](Tree &, GUI::Window *p_window) { p_window->set_size(Size(150, 120)); } },
	};
	auto build = [this]() {
		Tree tree;
		tree.center = memnew(GUI::CenterContainer);
		tree.stack = memnew(GUI::StackContainer);
		tree.front = probe(Size(20, 10));
		tree.back = probe(Size(40, 16));
		set_content(root, tree.center, Size(100, 80));
		tree.center->set_frame(tree.stack);
		tree.stack->add_frame(tree.back, true);
		tree.stack->add_frame(tree.front, true);
		return tree;
	};
	auto placed = [this](Tree &p_tree) {
		std::vector<std::string> out = { describe(child_rect(p_tree.center, p_tree.stack)), describe(Rect(Point(), root->get_size())) };
		for (GUI::Container::ChildIterator i = p_tree.stack->first_child(); i.frame; i = p_tree.stack->next_child(i))
			out.push_back(i.frame->is_visible() ? describe(child_rect(p_tree.stack, i.frame)) : "hidden");
		memdelete(root);
		root = memnew(GUI::Window(&painter, timer, &skin));
		return out;
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.change);
		Tree changed = build();
		frame_pass();
		c.apply(changed, root);
		frame_pass();
		std::vector<std::string> after_change = placed(changed);

		Tree fresh = build();
		c.apply(fresh, root);
		frame_pass();
		EXPECT_EQ(after_change, placed(fresh));
		expect_no_reports();
	}
}

TEST_F(LayoutTest, GridFillsRowsInInsertionOrderAndSharesExtraSpaceOverExpandingColumns) {
	GUI::GridContainer *grid = memnew(GUI::GridContainer(3));
	grid->set_separation(2);
	set_content(root, grid, Size(10, 10));
	std::vector<Probe *> children;
	for (int i = 0; i < 7; i++) {
		children.push_back(probe(Size(10, 10)));
		grid->add_frame(children.back(), true, false);
	}
	grid->check_minimum_size();
	EXPECT_TRUE(same_rect(Rect(Point(), grid->get_minimum_size()), rect(0, 0, 34, 34)));
	EXPECT_EQ(grid->get_rows(), 3);
	root->set_size(Size(44, 34));
	frame_pass();
	// 10 extra pixels over 3 expanding columns: 3 each, 1 left over.
	EXPECT_TRUE(same_rect(child_rect(grid, children[0]), rect(0, 0, 13, 10)));
	EXPECT_TRUE(same_rect(child_rect(grid, children[1]), rect(15, 0, 13, 10)));
	EXPECT_TRUE(same_rect(child_rect(grid, children[2]), rect(30, 0, 13, 10)));
	EXPECT_TRUE(same_rect(child_rect(grid, children[6]), rect(0, 24, 13, 10)));
}

TEST_F(LayoutTest, FixedContainerMinimumCoversHiddenChildrenAndStoredSizes) {
	GUI::FixedContainer *fixed = memnew(GUI::FixedContainer);
	set_content(root, fixed, Size(10, 10));
	Probe *small = probe(Size(10, 10)), *hidden = probe(Size(5, 5));
	fixed->add_frame(small, Point(5, 5), Size(30, 2));
	fixed->add_frame(hidden, Point(50, 60));
	hidden->hide();
	EXPECT_TRUE(same_rect(Rect(Point(), fixed->get_minimum_size()), rect(0, 0, 55, 65)));
	frame_pass();
	EXPECT_TRUE(same_rect(child_rect(fixed, small), rect(5, 5, 30, 10)));
	EXPECT_TRUE(same_rect(Rect(fixed->get_child_pos(hidden), fixed->get_child_size(hidden)), rect(50, 60, 0, 0)));
}

class RaiseRecorder : public SignalTarget {
public:
	std::vector<int> raised;
	void child_raised(int p_index) { raised.push_back(p_index); }
};

TEST_F(LayoutTest, StackShowsOneChildByInsertionIndex) {
	GUI::StackContainer *stack = memnew(GUI::StackContainer);
	set_content(root, stack, Size(30, 30));
	RaiseRecorder recorder;
	Method1<int> slot;
	slot.set(&recorder, &RaiseRecorder::child_raised);
	stack->child_raised_signal.connect(slot);
	Probe *a = probe(Size(10, 10)), *b = probe(Size(10, 10)), *c = probe(Size(10, 10));
	stack->add_frame(a);
	stack->add_frame(b);
	EXPECT_TRUE(a->is_visible());
	EXPECT_FALSE(b->is_visible());
	stack->add_frame(c, true); // becomes index 0, the only one shown
	EXPECT_TRUE(c->is_visible());
	EXPECT_FALSE(a->is_visible());
	stack->raise(2);
	EXPECT_TRUE(b->is_visible());
	EXPECT_FALSE(c->is_visible());
	stack->raise(7);
	Probe outsider("o", &log);
	stack->raise_frame(a);
	stack->raise_frame(&outsider);
	EXPECT_FALSE(a->is_visible() || b->is_visible() || c->is_visible());
	EXPECT_EQ(recorder.raised, (std::vector<int>{ 2, 1, -1 }));
}

} // namespace
