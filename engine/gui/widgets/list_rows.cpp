// chunked row storage of lists
#include "gui/widgets/list_rows.h"

#include <cstring>

#include "os/memory.h"

namespace GUI {

// Keeps the rows as pointers spread over a sequence of chunks, and finds a row by walking the
// chunks and subtracting their counts from the index. Lookup and removal share that walk, while
// insertion has its own because it must also accept the place after the last row. A full chunk is
// halved before a row goes in, and one emptied by a removal is dropped, since the sorted search
// reads each chunk's last row.
int ListRows::locate(int p_index, int &r_offset) const {
	if (p_index < 0 || p_index >= count)
		return -1;
	for (int c = 0; c < chunks.size(); c++) {
		int in_chunk = chunks[c]->count;
		if (p_index < in_chunk) {
			r_offset = p_index;
			return c;
		}
		p_index -= in_chunk;
	}
	return -1;
}

ListRows::Row *ListRows::get(int p_index) const {
	int offset = 0;
	int c = locate(p_index, offset);
	return c < 0 ? nullptr : chunks[c]->rows[offset];
}

// Moves pointers only, so Row addresses stay valid: 256 rows become 128 here and 128 in a new
// chunk right after. On failure the chunk is still full, which is how insert notices.
void ListRows::split(int p_chunk) {
	Chunk *full = chunks[p_chunk];
	Chunk *upper = memnew(Chunk);
	if (!upper)
		return;
	int keep = full->count / 2;
	upper->count = full->count - keep;
	memcpy(upper->rows, full->rows + keep, sizeof(Row *) * upper->count);
	full->count = keep;
	if (chunks.insert(p_chunk + 1, upper) != OK) {
		memcpy(full->rows + keep, upper->rows, sizeof(Row *) * upper->count); // undone
		full->count += upper->count;
		memdelete(upper);
	}
}

bool ListRows::insert(int p_index, const String &p_text) {
	if (p_index < 0 || p_index > count)
		p_index = count;
	int c = 0, offset = p_index;
	// An offset equal to the count stops here, so appending fills the last chunk first. With
	// chunks of 100 and 50 rows, index 100 ends the first chunk and 120 becomes offset 20 in the
	// second.
	while (c < chunks.size() && offset > chunks[c]->count) {
		offset -= chunks[c]->count;
		c++;
	}
	if (c == chunks.size()) {
		Chunk *fresh = memnew(Chunk);
		if (!fresh || chunks.push_back(fresh)) {
			if (fresh)
				memdelete(fresh);
			return false;
		}
	}
	if (chunks[c]->count == CHUNK_SIZE) {
		split(c);
		if (chunks[c]->count == CHUNK_SIZE)
			return false; // the split found no memory
		// After a split into 128 and 128, offset 200 becomes 72 in the upper half; offset 128
		// still appends to the lower.
		if (offset > chunks[c]->count) {
			offset -= chunks[c]->count;
			c++;
		}
	}
	Row *row = memnew(Row);
	if (!row)
		return false;
	row->text = p_text;
	Chunk *chunk = chunks[c];
	memmove(chunk->rows + offset + 1, chunk->rows + offset, sizeof(Row *) * (chunk->count - offset));
	chunk->rows[offset] = row;
	chunk->count++;
	count++;
	return true;
}

void ListRows::drop_chunk(int p_chunk) {
	memdelete(chunks[p_chunk]);
	chunks.remove(p_chunk);
}

void ListRows::remove(int p_index) {
	int offset = 0;
	int c = locate(p_index, offset);
	if (c < 0)
		return;
	Chunk *chunk = chunks[c];
	memdelete(chunk->rows[offset]);
	memmove(chunk->rows + offset, chunk->rows + offset + 1, sizeof(Row *) * (chunk->count - offset - 1));
	chunk->count--;
	count--;
	if (chunk->count == 0)
		drop_chunk(c);
}

void ListRows::clear() {
	for (int c = 0; c < chunks.size(); c++) {
		for (int i = 0; i < chunks[c]->count; i++)
			memdelete(chunks[c]->rows[i]);
		memdelete(chunks[c]);
	}
	chunks.clear();
	count = 0;
}

int ListRows::upper_bound_nocase(const String &p_text) const {
	int before = 0, c = 0;
	// The first chunk whose last row sorts after the text holds the place.
	while (c < chunks.size()) {
		const Chunk *chunk = chunks[c];
		if (p_text.compare_nocase(chunk->rows[chunk->count - 1]->text) < 0)
			break;
		before += chunk->count;
		c++;
	}
	if (c == chunks.size())
		return count;
	const Chunk *chunk = chunks[c];
	int low = 0, high = chunk->count;
	// Equal rows send the search right, so among a, B, b, c the text "b" gets 3. The rows must
	// already be in this order.
	while (low < high) {
		int middle = (low + high) / 2;
		if (p_text.compare_nocase(chunk->rows[middle]->text) < 0)
			high = middle;
		else
			low = middle + 1;
	}
	return before + low;
}

} // namespace GUI
