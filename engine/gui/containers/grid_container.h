#ifndef GRID_CONTAINER_H
#define GRID_CONTAINER_H

#include "gui/base/container.h"
#include "types/vector.h"

namespace GUI {

// Children in insertion order, row by row, in a fixed number of columns.
// Each row and column is as large as its largest child (plus the separation
// except for the last one); expanding rows and columns share what is left.
class GridContainer : public Container {
public:
	enum {
		VCACHE_RESIZE_EVERY = 4 // kept for scripts; the grid does not use it
	};

	class GridElement : public Element {
	public:
		bool expand_h = false;
		bool expand_v = false;
	};

private:
	struct Entry {
		int max = 0; // largest minimum size in it, plus separation
		bool expand = false;
		int size = 0;
	};
	Vector<Entry> row_table; // rows entries after each table pass
	Vector<Entry> column_table; // columns entries for the grid's life
	int columns;
	int rows = 0;
	int separation = 2;

	void table_pass();
	static void distribute(Vector<Entry> &p_table, int p_available);

public:
	Size get_minimum_size_internal() override;
	void resize_internal(const Size &p_size) override;
	Element *create_new_element() override;

	void add_frame(Frame *p_frame, bool p_expand_h = false, bool p_expand_v = false);
	void set_separation(int p_separation);
	int get_rows() const { return rows; }

	explicit GridContainer(int p_columns);
};

} // namespace GUI

#endif
