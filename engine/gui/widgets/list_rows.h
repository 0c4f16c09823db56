#ifndef LIST_ROWS_H
#define LIST_ROWS_H

#include "types/string/ustring.h"
#include "types/vector.h"

namespace GUI {

// The rows of a List in display order: texts with a selected flag, kept in
// chunks of at most CHUNK_SIZE rows so that inserting or removing one row
// moves at most one chunk's pointers. Invariants: no chunk is empty; the
// chunks and rows are owned here and come from the static pool; count is
// the sum of the chunks' counts.
class ListRows {
public:
	struct Row {
		String text;
		bool selected = false;
	};

private:
	enum { CHUNK_SIZE = 256 };
	struct Chunk {
		Row *rows[CHUNK_SIZE];
		int count = 0;
	};
	Vector<Chunk *> chunks;
	int count = 0;

	// The chunk holding p_index, and the index inside it; -1 outside.
	int locate(int p_index, int &r_offset) const;
	void split(int p_chunk);
	void drop_chunk(int p_chunk);

	ListRows(const ListRows &) = delete;
	ListRows &operator=(const ListRows &) = delete;

public:
	int size() const { return count; }
	// Null outside the list.
	Row *get(int p_index) const;
	// Before row p_index; at the end when p_index is past it. False when no
	// memory was left.
	bool insert(int p_index, const String &p_text);
	void remove(int p_index);
	void clear();
	// The index of the first row whose text sorts after p_text ignoring the
	// case of letters (compare_nocase), found by binary search.
	int upper_bound_nocase(const String &p_text) const;

	ListRows() {}
	~ListRows() { clear(); }
};

} // namespace GUI

#endif
