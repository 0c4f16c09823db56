// trees: row geometry, drawing, mouse and keyboard input, in-place editing
#include "gui/widgets/tree.h"

#include "gui/base/life_watch.h"
#include "gui/base/painter.h"
#include "gui/base/range.h"
#include "gui/base/window.h"
#include "gui/containers/scroll_container.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/popup_menu.h"
#include "gui/widgets/slider.h"
#include "os/keyboard.h"

namespace GUI {

namespace {

// Measures and paints the rows, and turns mouse and key input into selection, collapsing and
// editing. Row positions are not stored: drawing and clicks each walk the items from the root and
// add up row_height, so a change to the geometry of one walk must be made in the other. A press
// runs through press_into and propagate_click to click_row, which selects first and then edits
// according to the cell's mode. Drawing also leaves the selected row's position in selected_y,
// from which the arrow keys work out how far to scroll.
const Color WHITE(255, 255, 255, 255);

// The option at the range's value in a comma-separated list, "" when the
// range is invalid or its value names no option.
String option_text(const String &p_options, const RangeBase *p_range) {
	double index = p_range->get();
	// Written as a negated range test so that NaN fails it too. For "a,b,c" the count is 3: a
	// value of 2.9 is cut to 2 and gives "c", while 3 gives an empty string.
	if (!p_range->is_valid() || !(index >= 0 && index < p_options.get_slice_count(",")))
		return String();
	return p_options.get_slice(",", int(index));
}

} // namespace

Tree::Metrics Tree::metrics(Painter *p_painter) {
	Metrics m;
	m.hspacing = constant(C_TREE_HSPACING);
	m.vspacing = constant(C_TREE_VSPACING);
	m.guide_width = constant(C_TREE_GUIDE_WIDTH);
	m.check_size = constant(C_TREE_CHECK_SIZE);
	m.guide_box_size = constant(C_TREE_GUIDE_BOX_SIZE);
	m.font = font(FONT_TREE);
	m.font_height = p_painter->get_font_height(m.font);
	m.font_ascent = p_painter->get_font_ascent(m.font);
	return m;
}

int Tree::state_bitmap(const TreeItem *p_item) const {
	return p_item->collapsed ? collapsed_bitmap : expanded_bitmap;
}

// The tallest part of the row decides, with the font height as the minimum. A bitmap counts only
// in CELL_MODE_BITMAP; an icon beside text does not make the row taller.
int Tree::content_height(Painter *p_painter, const Metrics &p_m, const TreeItem *p_item) const {
	if (p_item->hidden || (p_item == root && hide_root))
		return 0;
	int height = p_m.font_height;
	for (int i = 0; i < p_item->cell_count; i++) {
		const TreeItem::Cell &c = p_item->cells[i];
		if (c.mode == CELL_MODE_CHECK)
			height = MAX(height, p_m.check_size);
		else if (c.mode == CELL_MODE_BITMAP && c.bitmap != -1)
			height = MAX(height, p_painter->get_bitmap_size(c.bitmap).y);
	}
	return p_m.vspacing + height;
}

// Adds a second vspacing to the one in content_height: with spacing 2 and a tallest part of 16,
// the row takes 20. A root hidden by hide_root still yields one vspacing here, so both walks test
// for it before they move down.
int Tree::row_height(Painter *p_painter, const Metrics &p_m, const TreeItem *p_item) const {
	return p_item->hidden ? 0 : p_m.vspacing + content_height(p_painter, p_m, p_item);
}

// A collapsed item counts with its own row alone, and a hidden one with nothing, children
// included.
int Tree::subtree_height(Painter *p_painter, const Metrics &p_m, const TreeItem *p_item) const {
	int height = row_height(p_painter, p_m, p_item);
	if (p_item->collapsed || p_item->hidden)
		return height;
	for (const TreeItem *child = p_item->childs; child; child = child->next)
		height += subtree_height(p_painter, p_m, child);
	return height;
}

// Gives 0 without a painter, since fonts and bitmaps cannot be measured then.
int Tree::subtree_height(const TreeItem *p_item) {
	Painter *painter = get_painter();
	return painter ? subtree_height(painter, metrics(painter), p_item) : 0;
}

void Tree::draw(const Point &, const Size &p_size, const Rect &p_exposed) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	const StyleBox &normal = stylebox(SB_TREE_NORMAL);
	painter->draw_stylebox(normal, Point(), p_size, p_exposed);
	if (draw_focus && get_window() && get_window()->get_focused_child() == this)
		painter->draw_stylebox(stylebox(SB_TREE_FOCUS), Point(), p_size, p_exposed);
	Metrics m = metrics(painter);
	if (root)
		draw_item(painter, m, painter->get_stylebox_offset(stylebox(SB_TREE_FOCUS)), p_exposed, root);
	int x = 0;
	int top = p_exposed.pos.y + painter->get_stylebox_margin(normal, MARGIN_TOP);
	int height = p_exposed.size.y - painter->get_stylebox_min_size(normal, false).y;
	// Lines go between columns, so a single column gets none. With widths 100 and 50, a third
	// column and hspacing 4, they stand at x 102 and 152, on top of the rows drawn before.
	for (int k = 0; k < columns - 1; k++) {
		x += column_width[k];
		painter->draw_fill_rect(Point(x + m.hspacing / 2, top), Size(1, height), color(COLOR_TREE_GRID));
	}
}

// Children of a row are indented by one guide width below it; a hidden
// root gives its place to its children.
int Tree::draw_item(Painter *p_painter, const Metrics &p_m, Point p_pos, const Rect &p_exposed, TreeItem *p_item) {
	// Rows only go downwards, so once one starts below the exposed area the rest do too; -1 ends
	// the whole walk. Otherwise the result is the height used, by which the caller moves on to the
	// next sibling.
	if (p_pos.y > p_exposed.pos.y + p_exposed.size.y)
		return -1;
	int h = row_height(p_painter, p_m, p_item);
	int count = 0;
	if (!p_item->hidden && !(p_item == root && hide_root)) {
		// A row that ends above the exposed area is not painted, but its height still counts, or
		// the rows after it would move up.
		if (p_pos.y + h > p_exposed.pos.y)
			draw_row(p_painter, p_m, p_pos, h, p_item);
		p_pos += Point(p_m.guide_width, h);
		count = h;
	}
	if (p_item->collapsed || p_item->hidden)
		return count;
	for (TreeItem *child = p_item->childs; child; child = child->next) {
		int used = draw_item(p_painter, p_m, p_pos, p_exposed, child);
		if (used == -1)
			return -1;
		p_pos.y += used;
		count += used;
	}
	return count;
}

void Tree::draw_row(Painter *p_painter, const Metrics &p_m, const Point &p_pos, int p_h, TreeItem *p_item) {
	int x = p_pos.x;
	if (p_item->show_collapsed && has_bitmap_boxes())
		x += p_painter->get_bitmap_size(state_bitmap(p_item)).x / 2;
	x += p_m.guide_width;
	int cursor = x;
	// The indentation is taken out of column 0 alone, so the other columns line up at any depth.
	// With column 0 at 100 wide, a cursor of 30 and hspacing 4, the first cell spans 34 to 100,
	// and column 1 starts from 100 whatever the depth.
	for (int i = 0; i < p_item->cell_count; i++) {
		const TreeItem::Cell &c = p_item->cells[i];
		int w = column_width[i];
		if (i == 0) {
			// In row mode the flag of cell 0 stands for the whole row, and the highlight runs
			// across the full width of the widget.
			if (c.selected && select_mode == SELECT_ROW) {
				p_painter->draw_stylebox(stylebox(SB_TREE_SELECTED), Point(0, p_pos.y), Size(get_size_cache().x, p_h));
				selected_y = p_pos.y;
			}
			w -= cursor;
			// The indentation has used up the column: the cell is left out, but the cursor still
			// moves to where column 1 begins.
			if (w <= 0) {
				cursor = column_width[0];
				continue;
			}
		}
		cursor += p_m.hspacing;
		Rect cell_rect(Point(cursor, p_pos.y), Size(w - p_m.hspacing, p_h));
		if (c.selected && select_mode != SELECT_ROW) {
			p_painter->draw_stylebox(stylebox(SB_TREE_SELECTED), cell_rect.pos, cell_rect.size);
			selected_y = p_pos.y;
		}
		Color text_color = c.custom_color ? c.color : color(c.selected ? COLOR_TREE_FONT_SELECTED : COLOR_TREE_FONT);
		// Keeps long text and wide bitmaps out of the next column. The pop stays in this method
		// because draw_cell can return early.
		p_painter->push_clip_rect(cell_rect);
		draw_cell(p_painter, p_m, cell_rect, p_item, i, text_color);
		p_painter->pop_clip_rect();
		cursor = i == 0 ? column_width[0] : cursor + w - p_m.hspacing;
	}
	if (p_item->show_collapsed)
		draw_collapse_box(p_painter, p_m, x, p_pos.x, p_pos.y, p_h, p_item);
}

void Tree::draw_collapse_box(Painter *p_painter, const Metrics &p_m, int p_x, int p_x0, int p_y0, int p_h, TreeItem *p_item) {
	if (has_bitmap_boxes()) {
		int id = state_bitmap(p_item);
		Size size = p_painter->get_bitmap_size(id);
		// draw_row added half the bitmap's width and a guide width to p_x; taking both off again
		// puts the bitmap at the row's left edge.
		p_painter->draw_bitmap(id, Point(p_x - size.x / 2 - p_m.guide_width, p_y0 + size.y / 3), WHITE);
		return;
	}
	int s = p_m.guide_box_size;
	Point at(p_x0 + (p_m.guide_width - s) / 2, p_y0 + (p_h - s) / 2);
	p_painter->draw_arrow(at, Size(s, s), p_item->collapsed ? RIGHT : DOWN, color(COLOR_TREE_GUIDES), true);
}

// The rectangle is a copy, narrowed from the left by the bitmap and from the right by the arrow,
// so the text gets what remains.
void Tree::draw_text_block(Painter *p_painter, const Metrics &p_m, Rect p_rect, const String &p_text, const Color &p_color, int p_bitmap, bool p_arrow_room) {
	if (p_bitmap != -1) {
		Size size = p_painter->get_bitmap_size(p_bitmap);
		p_painter->draw_bitmap(p_bitmap, Point(p_rect.pos.x, p_rect.pos.y + (p_rect.size.y - size.y) / 2), WHITE);
		p_rect.pos.x += p_m.hspacing + size.x;
		p_rect.size.x -= p_m.hspacing + size.x;
	}
	if (p_arrow_room)
		p_rect.size.x -= p_rect.size.y / 2;
	// The text is placed by its baseline: in a row 20 high, a font of height 14 and ascent 11 goes
	// 3 + 11 = 14 below the top.
	Point at(p_rect.pos.x, p_rect.pos.y + (p_rect.size.y - p_m.font_height) / 2 + p_m.font_ascent);
	p_painter->draw_text(p_m.font, at, p_text, p_color, p_rect.size.x);
}

void Tree::draw_cell(Painter *p_painter, const Metrics &p_m, const Rect &p_rect, TreeItem *p_item, int p_column, const Color &p_color) {
	const TreeItem::Cell &c = p_item->cells[p_column];
	const Point &r = p_rect.pos;
	const Size &size = p_rect.size;
	// Arrows are half a row wide, and click_range and click_row divide the cell by the same
	// measure. A change here has to be made there too.
	int s = size.y / 2;
	Point text_at(r.x, r.y + (size.y - p_m.font_height) / 2 + p_m.font_ascent);
	Color guides = color(COLOR_TREE_GUIDES);
	if (c.mode == CELL_MODE_STRING) {
		draw_text_block(p_painter, p_m, p_rect, c.text, p_color, c.bitmap, false);
	} else if (c.mode == CELL_MODE_CHECK) {
		int cs = p_m.check_size;
		Point box(r.x, r.y + (size.y - cs) / 2);
		p_painter->draw_rect(box, Size(cs, cs), guides);
		if (c.checked)
			p_painter->draw_fill_rect(box + Point(2, 2), Size(cs - 4, cs - 4), guides);
		p_painter->draw_text(p_m.font, Point(r.x + cs + p_m.hspacing, text_at.y), c.text, p_color, size.x - cs - p_m.hspacing);
	} else if (c.mode == CELL_MODE_RANGE && c.range && c.text.empty()) {
		// Two arrow widths are kept free on the right: the outer one holds the up and down steps,
		// the inner one opens the slider.
		p_painter->draw_text(p_m.font, text_at, c.range->get_as_text(), p_color, size.x - 2 * s);
		if (!c.editable)
			return;
		p_painter->draw_arrow(Point(r.x + size.x - s, r.y), Size(s, s), UP, guides, true);
		p_painter->draw_arrow(Point(r.x + size.x - s, r.y + s), Size(s, s), DOWN, guides, true);
		p_painter->draw_arrow(Point(r.x + size.x - 2 * s, r.y), Size(s, size.y), DOWN, guides, true);
	} else if (c.mode == CELL_MODE_RANGE && c.range && c.editable) {
		// Text that is not empty makes the range's value an index into it, so the option's name is
		// shown in place of the number.
		p_painter->draw_text(p_m.font, text_at, option_text(c.text, c.range), p_color, size.x - s);
		p_painter->draw_arrow(Point(r.x + size.x - s, r.y), Size(s, size.y), DOWN, guides, true);
	} else if (c.mode == CELL_MODE_BITMAP && c.bitmap != -1) {
		Size bitmap_size = p_painter->get_bitmap_size(c.bitmap);
		p_painter->draw_bitmap(c.bitmap, Point(r.x + (size.x - bitmap_size.x) / 2, r.y + (size.y - bitmap_size.y) / 2), p_color);
	} else if (c.mode == CELL_MODE_CUSTOM) {
		draw_text_block(p_painter, p_m, p_rect, c.text, p_color, c.bitmap, c.editable);
		if (c.editable)
			p_painter->draw_arrow(Point(r.x + size.x - s, r.y), Size(s, size.y), DOWN, guides, true);
	}
}

void Tree::mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) {
	// Everything happens on the press; a release is just kept from going further.
	if (!p_pressed) {
		if (get_window())
			get_window()->stop_event();
		return;
	}
	Painter *painter = get_painter();
	if (!root || !painter)
		return;
	Click click;
	click.button = p_button;
	click.modifier_mask = p_modifier_mask;
	// The rows start at the focus box's offset, but clicks are taken from
	// the normal box's: both boxes have the same margins in a sane skin.
	press_into(root, p_pos - painter->get_stylebox_offset(stylebox(SB_TREE_NORMAL)), click);
}

void Tree::mouse_doubleclick(const Point &p_pos, int p_modifier_mask) {
	Painter *painter = get_painter();
	if (!root || !painter)
		return;
	Click click;
	click.double_click = true;
	click.button = BUTTON_LEFT;
	click.modifier_mask = p_modifier_mask;
	press_into(root, p_pos - painter->get_stylebox_offset(stylebox(SB_TREE_NORMAL)), click);
}

// The walk can start at any item, with p_pos relative to that item's row. The Enter key uses this
// to press the selected item without knowing where it is drawn.
void Tree::press_into(TreeItem *p_item, const Point &p_pos, const Click &p_click) {
	Painter *painter = get_painter();
	if (painter)
		propagate_click(painter, metrics(painter), p_pos, 0, 0, p_click, p_item);
}

// p_pos is kept relative to the current row while the offsets grow by the same amounts, so their
// sum stays the position in the tree. With rows of 20, a click at y 50 passes the root (30 left)
// and its first child (10 left), and hits the second child at y offset 40. The result is the
// height passed, or -1 once a row took the click.
int Tree::propagate_click(Painter *p_painter, const Metrics &p_m, Point p_pos, int p_x_ofs, int p_y_ofs, const Click &p_click, TreeItem *p_item) {
	int h = row_height(p_painter, p_m, p_item);
	if (p_item->hidden)
		return 0;
	if (!(p_item == root && hide_root)) {
		if (p_pos.y < h)
			return click_row(p_m, p_pos, p_x_ofs, p_y_ofs, h, p_click, p_item);
		p_x_ofs += p_m.guide_width;
		p_pos.x -= p_m.guide_width;
		p_pos.y -= h;
		p_y_ofs += h;
	}
	int total = h;
	if (p_item->collapsed)
		return total;
	for (TreeItem *child = p_item->childs; child; child = child->next) {
		int used = propagate_click(p_painter, p_m, p_pos, p_x_ofs, p_y_ofs, p_click, child);
		// The loop must end here without reading child->next, as a slot run by the click may have
		// deleted the child.
		if (used == -1)
			return -1;
		p_pos.y -= used;
		p_y_ofs += used;
		total += used;
	}
	return total;
}

// Always -1: the click was on this row. Signals emitted on the way may
// delete the item or the tree; nothing is touched after that.
int Tree::click_row(const Metrics &p_m, const Point &p_pos, int p_x_ofs, int p_y_ofs, int p_h, const Click &p_click, TreeItem *p_item) {
	int guide = has_bitmap_boxes() ? get_painter()->get_bitmap_size(state_bitmap(p_item)).x : p_m.guide_width;
	bool left = p_click.button == BUTTON_LEFT;
	// The strip at the left belongs to the collapse box, so a left press there neither selects nor
	// edits, even when the item shows no box.
	if (p_pos.x >= 0 && p_pos.x < guide && left) {
		if (p_item->show_collapsed)
			p_item->set_collapsed(!p_item->collapsed);
		return -1;
	}
	int x = p_pos.x + p_x_ofs;
	int column = 0;
	int cs = 0;
	// Finds the column and leaves in x the distance into it: with widths 100 and 50, x 120 gives
	// column 1, x 20 and cs 100. A position beyond the last column takes no further action.
	while (column < p_item->cell_count && x > column_width[column]) {
		x -= column_width[column];
		cs += column_width[column];
		column++;
	}
	if (column >= p_item->cell_count)
		return -1;
	int cx = column == 0 ? p_pos.x - p_m.guide_width - p_m.hspacing : x;
	int cw = column_width[column];
	TreeItem::Cell *c = &p_item->cells[column];
	// Read before the selection changes, because text editing starts only with a press on a cell
	// that was selected already.
	bool was_selected = c->selected;
	LifeWatch self(this);
	LifeWatch item(p_item);
	if (left && p_click.double_click) {
		p_item->double_click_signal.call(column);
		return -1;
	}
	// With Ctrl only this cell is toggled and the others keep their state; a plain press in this
	// mode goes to select_single below.
	if (left && select_mode == SELECT_MULTI && (p_click.modifier_mask & KEY_MASK_CTRL)) {
		if (c->selectable) {
			c->selected = !c->selected;
			if (c->selected)
				p_item->emit_selected(column);
			else
				p_item->emit_deselected(column);
			if (self.alive())
				update();
		}
	} else if (left && c->selectable) {
		select_single(p_item, column, root);
	}
	// The selection slots may have deleted the tree or the item, and c points into the item's
	// cells, so c is read last.
	if (!self.alive() || !item.alive() || !c->editable)
		return -1;
	bool second = c->selected && was_selected;
	if (c->mode == CELL_MODE_CHECK && left) {
		// Only a press on the box toggles the flag; one on the text beside it just selects.
		int d = cx - p_m.hspacing;
		if (d >= 0 && d <= p_m.check_size) {
			c->checked = !c->checked;
			update();
			p_item->edited_signal.call(column);
		}
	} else if (c->mode == CELL_MODE_RANGE) {
		if (!c->range)
			return -1;
		// A left press opens the option list, but other buttons go on to click_range, so the wheel
		// can step through the options as well.
		if (!c->text.empty() && left)
			open_options(cs, cw, p_y_ofs, p_h, p_item, column);
		else if (!click_range(p_pos, cx, cs, cw, p_y_ofs, p_h, second, p_click, p_item, column))
			return -1;
	} else if (c->mode == CELL_MODE_BITMAP) {
		return -1;
	} else if (c->mode == CELL_MODE_CUSTOM) {
		if (!left)
			return -1;
		Point g = get_global_pos();
		// The rightmost half row height is the arrow. The rectangle sent lies directly below the
		// cell, in global coordinates, for the listener to place its popup.
		if (cx >= cw - p_h / 2)
			p_item->custom_popup_signal.call(column, Rect(Point(g.x + cs, g.y + p_y_ofs + p_h), Size(cw, p_h)));
		else if (was_selected)
			p_item->edited_signal.call(column);
	} else if (!(second && left)) {
		return -1;
	} else {
		open_text_editor(c->text, cs, cw, p_y_ofs, p_h, p_item, column);
	}
	// Reached only when the cell made use of the press; the earlier returns leave the event to
	// others. The slots called above may have deleted the tree, hence the check.
	if (self.alive() && get_window())
		get_window()->stop_event();
	return -1;
}

// False when the click leaves the event to others.
bool Tree::click_range(const Point &p_pos, int p_cx, int p_cs, int p_cw, int p_y_ofs, int p_h, bool p_second, const Click &p_click, TreeItem *p_item, int p_column) {
	RangeBase *range = p_item->cells[p_column].range;
	int s = p_h / 2;
	bool left = p_click.button == BUTTON_LEFT;
	// In a cell 100 wide and 20 high s is 10: from 90 on the press steps the value, from 80 to 89
	// a left press opens the slider, and further left a second press opens the text editor.
	if (p_cx >= p_cw - s) {
		bool up = p_pos.y < s;
		if (left || p_click.button == BUTTON_WHEEL_UP || p_click.button == BUTTON_WHEEL_DOWN) {
			// A left press steps by the half it hits, the wheel by its own direction. A right
			// press jumps to the maximum in the upper half and to the minimum in the lower.
			bool increase = left ? up : p_click.button == BUTTON_WHEEL_UP;
			range->set(range->get() + (increase ? range->get_step() : -range->get_step()));
		} else if (p_click.button == BUTTON_RIGHT) {
			range->set(up ? range->get_max() : range->get_min());
		}
		p_item->edited_signal.call(p_column);
		return true;
	}
	if (p_cx >= p_cw - 2 * s && left) {
		open_slider(range, p_cs, p_cw, p_y_ofs, p_h);
		return true;
	}
	if (!(p_second && left))
		return false;
	open_text_editor(range->get_as_text(), p_cs, p_cw, p_y_ofs, p_h, p_item, p_column);
	return true;
}

void Tree::open_options(int p_cs, int p_cw, int p_y_ofs, int p_h, TreeItem *p_item, int p_column) {
	if (!options_popup)
		return;
	const String &options = p_item->cells[p_column].text;
	options_popup->clear();
	int count = options.get_slice_count(",");
	// Each entry's id is its place in the list, the same number that option_text looks up from the
	// range.
	for (int i = 0; i < count; i++)
		options_popup->add_item(options.get_slice(",", i), i, nullptr);
	options_popup->set_size(Size(p_cw, 0));
	// option_chosen receives just an id, so the cell it applies to is noted before the menu opens.
	edited_item = p_item;
	edited_column = p_column;
	Point g = get_global_pos();
	options_popup->popup(Point(g.x + p_cs, g.y + p_y_ofs + p_h));
}

// The slider gets the cell's range itself, so dragging changes the value directly and edited_item
// is left as it was. The window goes below the row, keeping the number in view.
void Tree::open_slider(RangeBase *p_range, int p_cs, int p_cw, int p_y_ofs, int p_h) {
	if (!editor_window || !editor_slider || !editor_line_edit)
		return;
	editor_slider->set_range(p_range, false);
	editor_line_edit->hide();
	editor_slider->show();
	Point g = get_global_pos();
	editor_window->set_pos(Point(g.x + p_cs, g.y + p_y_ofs + p_h));
	editor_window->set_size(Size(p_cw, 0));
	editor_window->show();
}

// Lays the line edit exactly over the cell. It shares its window with the slider, so each of the
// two openers hides the other's widget.
void Tree::open_text_editor(const String &p_text, int p_cs, int p_cw, int p_y_ofs, int p_h, TreeItem *p_item, int p_column) {
	if (!editor_window || !editor_slider || !editor_line_edit)
		return;
	edited_item = p_item;
	edited_column = p_column;
	Point g = get_global_pos();
	editor_window->set_pos(Point(g.x + p_cs, g.y + p_y_ofs));
	editor_window->set_size(Size(p_cw, p_h));
	editor_line_edit->clear();
	editor_line_edit->set_text(p_text);
	editor_slider->hide();
	editor_line_edit->show();
	editor_window->show();
}

TreeItem *Tree::next_visible(TreeItem *p_item) const {
	return p_item->get_next_in_tree(true);
}

// Starts after the root, so Home and the Up key do not select the root itself.
TreeItem *Tree::first_visible() const {
	return root ? next_visible(root) : nullptr;
}

RangeBase *Tree::scroll_range() {
	Frame *parent = get_parent();
	// The type name is what makes the cast below valid. With any other parent the result is null,
	// and the keys then select without scrolling.
	if (!parent || parent->get_type() != "ScrollContainer")
		return nullptr;
	return static_cast<ScrollContainer *>(parent)->get_v_range();
}

// The item above the selected one, the last one without a selection;
// null when the selected item cannot be reached from the first one.
TreeItem *Tree::visible_item_above(TreeItem *p_first, TreeItem *p_selected) const {
	TreeItem *item = p_first;
	if (!p_selected) {
		while (next_visible(item))
			item = next_visible(item);
		return item;
	}
	if (p_selected == p_first)
		return p_first;
	// Items have no link backwards, so the one above is found by walking from the first. If the
	// selection is the root, the walk runs off the end and gives null.
	while (item && next_visible(item) != p_selected)
		item = next_visible(item);
	return item;
}

// Returns true even when nothing moves, so the key counts as used at either end of the list.
bool Tree::key_up() {
	TreeItem *first = first_visible();
	TreeItem *target = first ? visible_item_above(first, get_selected()) : nullptr;
	if (!target)
		return true;
	if (!select_single(target, 0, root))
		return true;
	RangeBase *r = scroll_range();
	if (!r)
		return true;
	double y = selected_y - subtree_height(target) / 2;
	// Centres the row unless it is in view and within the last half page. With y 190 and a page of
	// 100 the range is set to 140.
	if (r->get() > y || r->get() + r->get_page() < y || r->get_max() - r->get_page() * 0.5 > y)
		r->set(y - r->get_page() * 0.5);
	return true;
}

bool Tree::key_down() {
	TreeItem *selected = get_selected();
	TreeItem *target = selected ? next_visible(selected) : nullptr;
	if (!target)
		return true;
	// Measured before select_single runs its slots; the old item is not read after that.
	int previous_height = subtree_height(selected);
	if (!select_single(target, 0, root))
		return true;
	RangeBase *r = scroll_range();
	if (!r)
		return true;
	double y = selected_y + previous_height + subtree_height(target) / 2;
	// Mirror of key_up: rows in the first half page need no scrolling while they are in view. With
	// y 230 and a page of 100 the range is set to 180.
	if (r->get() > y || r->get() + r->get_page() < y || r->get_page() * 0.5 < y)
		r->set(y - r->get_page() * 0.5);
	return true;
}

// Goes to an end of the range rather than to the row, so it does not depend on selected_y.
void Tree::select_and_scroll(TreeItem *p_item, bool p_to_end) {
	if (!select_single(p_item, 0, root))
		return;
	RangeBase *r = scroll_range();
	if (r)
		r->set(p_to_end ? r->get_max() : 0);
}

bool Tree::key(unsigned int, unsigned int p_scan_code, bool p_pressed, bool, int) {
	if (!p_pressed)
		return false;
	if (p_scan_code == KEY_RETURN || p_scan_code == KEY_KP_ENTER) {
		TreeItem *selected = get_selected();
		Click click;
		click.double_click = true;
		click.button = BUTTON_LEFT;
		// Enter acts as a double click on the selected row. The x of one guide width lies just
		// past the strip that click_row keeps for a drawn collapse arrow.
		if (selected)
			press_into(selected, Point(constant(C_TREE_GUIDE_WIDTH), 0), click);
		return true;
	}
	if (p_scan_code == KEY_UP)
		return key_up();
	if (p_scan_code == KEY_DOWN)
		return key_down();
	if (p_scan_code == KEY_HOME) {
		TreeItem *first = first_visible();
		if (first)
			select_and_scroll(first, false);
	} else if (p_scan_code == KEY_END) {
		// The walk starts at the selected item, so End does nothing without a selection.
		TreeItem *last = get_selected();
		while (last && next_visible(last))
			last = next_visible(last);
		if (last)
			select_and_scroll(last, true);
	} else if (p_scan_code == KEY_PAGEUP || p_scan_code == KEY_PAGEDOWN) {
		// The page keys scroll by one page and leave the selection alone.
		RangeBase *r = scroll_range();
		if (r)
			r->set(r->get() + (p_scan_code == KEY_PAGEUP ? -r->get_page() : r->get_page()));
	}
	return false; // the window may still use these keys
}

} // namespace GUI
