// a centred bitmap
#include "gui/widgets/icon.h"

#include "gui/base/painter.h"

namespace GUI {

// Shows one bitmap at its own size; shown_bitmap picks the id for both measuring and drawing, so
// the two agree.
int Icon::shown_bitmap() {
	return bitmap_id < 0 ? bitmap(BITMAP_ICON_DEFAULT) : bitmap_id;
}

Size Icon::get_minimum_size_internal() {
	Painter *painter = get_painter();
	int id = shown_bitmap();
	// The id can still be negative when the skin has no default icon; the widget then asks for no
	// room.
	if (!painter || id < 0)
		return Size();
	return painter->get_bitmap_size(id);
}

void Icon::draw(const Point &, const Size &p_size, const Rect &) {
	Painter *painter = get_painter();
	int id = shown_bitmap();
	if (!painter || id < 0)
		return;
	Size bitmap_size = painter->get_bitmap_size(id);
	// A 16 wide bitmap in a 100 wide widget starts at 42.
	painter->draw_bitmap(id, Point((p_size.x - bitmap_size.x) / 2, (p_size.y - bitmap_size.y) / 2), Color(255, 255, 255, 255));
}

String Icon::get_type() {
	return "Icon";
}

void Icon::set_bitmap(int p_bitmap) {
	bitmap_id = p_bitmap;
	check_minimum_size();
	update();
}

Icon::Icon(int p_bitmap) :
		bitmap_id(p_bitmap) {
}

} // namespace GUI
