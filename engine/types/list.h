#ifndef LIST_H
#define LIST_H

#include "os/memory.h"
#include "types/error_macros.h"
#include "types/script_detach.h"
#include "types/script_handle.h"

// The engine's doubly linked list of values. It is one pointer wide and
// allocates nothing while empty: its Data record exists only while it holds
// elements, so lists embedded in records or filled through out-parameters
// cost nothing until used. Each element is its own allocation and serves as
// the iterator; it stays valid until it is removed or the list is cleared,
// assigned to or destroyed. A script's iterators hold handles on their
// elements (types/script_handle.h), which the list ends with the element.
// Once an element has been handed to a script as an object in any other way
// (a record inside it), the list detaches each element it removes from then
// on, so the script's later use of one is an error instead of a use of
// freed memory; other lists pay nothing for it.
template <class T>
class List {
	struct Data;

public:
	class Iterator {
		friend class List<T>;

		T value; // first, so an element and its value share an address
		Iterator *next_ptr;
		Iterator *prev_ptr;
		Data *owner;
		ScriptHandle *handles; // the scripts' handles on this element

	public:
		Iterator *next() { return next_ptr; }
		const Iterator *next() const { return next_ptr; }
		T &get() { return value; }
		const T &get() const { return value; }
		void set(const T &p_value) { value = p_value; }
		// Called before a script gets this element as an object; a
		// free-standing element (no list) is the script's own.
		void mark_script_visible() {
			if (owner)
				owner->script_visible = true;
		}
		// The chain of handles scripts hold on this element, which the list
		// ends when it removes it.
		ScriptHandle **script_handles() { return &handles; }

		Iterator() :
				value(), next_ptr(nullptr), prev_ptr(nullptr), owner(nullptr), handles(nullptr) {}
	};

private:
	struct Data {
		Iterator *first;
		Iterator *last;
		int size_cache;
		bool script_visible; // some element was handed to a script

		Data() :
				first(nullptr), last(nullptr), size_cache(0), script_visible(false) {}
	};

	Data *_data;

	// A new element holding p_value, linked to nothing yet; null when the
	// pool could not give the list what it needs (the pool has reported).
	Iterator *new_element(const T &p_value) {
		if (!_data) {
			_data = memnew(Data);
			if (!_data)
				return nullptr;
		}
		Iterator *e = memnew(Iterator);
		if (!e) {
			if (_data->size_cache == 0) {
				memdelete(_data);
				_data = nullptr;
			}
			return nullptr;
		}
		e->value = p_value;
		e->owner = _data;
		_data->size_cache++;
		return e;
	}

	// What indexing hands out for a position that holds no element. Script
	// indexes reach it unchecked, so it is a real T, safe to read and to
	// assign to, and reset on each use so nothing written to it lingers.
	static T &spare_element() {
		static T spare;
		spare = T();
		return spare;
	}

	Iterator *element_at(int p_index) const {
		Iterator *e = _data->first;
		for (int i = 0; e && i < p_index; i++)
			e = e->next_ptr;
		return e;
	}

	T &index(int p_index) const {
		T &aux = spare_element();
		ERR_FAIL_COND_V(p_index<0 || p_index>=size(), aux);
		Iterator *e = element_at(p_index);
		if (e)
			return e->value;
		// Only a count that disagrees with the chain gets here.
		ERR_PRINT("Method/Function Failed, returning: *((T*)0)");
		return aux;
	}

	void copy_from(const List &p_list) {
		for (const Iterator *e = p_list.begin(); e; e = e->next())
			push_back(e->get());
	}

public:
	Iterator *begin() { return _data ? _data->first : nullptr; }
	const Iterator *begin() const { return _data ? _data->first : nullptr; }
	Iterator *back() { return _data ? _data->last : nullptr; }
	const Iterator *back() const { return _data ? _data->last : nullptr; }

	int size() const { return _data ? _data->size_cache : 0; }
	bool empty() const { return !_data || _data->size_cache == 0; }

	void push_back(const T &p_value) {
		Iterator *e = new_element(p_value);
		if (!e)
			return;
		e->prev_ptr = _data->last;
		if (_data->last)
			_data->last->next_ptr = e;
		_data->last = e;
		if (!_data->first)
			_data->first = e;
	}

	void push_front(const T &p_value) {
		Iterator *e = new_element(p_value);
		if (!e)
			return;
		e->next_ptr = _data->first;
		if (_data->first)
			_data->first->prev_ptr = e;
		_data->first = e;
		if (!_data->last)
			_data->last = e;
	}

	void pop_front() {
		if (_data && _data->first)
			erase(_data->first);
	}

	// Removes p_element when it belongs to this list; a null element or one
	// of another list is left alone and answered with false.
	bool erase(const Iterator *p_element) {
		if (!_data)
			return false;
		bool removed = false;
		if (p_element && p_element->owner == _data) {
			Iterator *e = const_cast<Iterator *>(p_element);
			if (e == _data->first)
				_data->first = e->next_ptr;
			if (e == _data->last)
				_data->last = e->prev_ptr;
			if (e->prev_ptr)
				e->prev_ptr->next_ptr = e->next_ptr;
			if (e->next_ptr)
				e->next_ptr->prev_ptr = e->prev_ptr;
			ScriptHandle::end_all(&e->handles);
			if (_data->script_visible)
				script_detach(e);
			memdelete(e);
			_data->size_cache--;
			removed = true;
		}
		if (_data->size_cache == 0) {
			memdelete(_data);
			_data = nullptr;
		}
		return removed;
	}

	// Removes only the first element equal to p_value.
	bool erase(const T &p_value) { return erase(find(p_value)); }

	Iterator *find(const T &p_value) {
		for (Iterator *e = begin(); e; e = e->next()) {
			if (e->value == p_value)
				return e;
		}
		return nullptr;
	}

	void clear() {
		while (begin())
			erase(begin());
	}

	// Out of range is reported and answered with a spare default value.
	T &operator[](int p_index) { return index(p_index); }
	const T &operator[](int p_index) const { return index(p_index); }

	List &operator=(const List &p_list) {
		// Assigning a list to itself keeps its contents (clearing first would
		// leave nothing to copy).
		if (this == &p_list)
			return *this;
		clear();
		copy_from(p_list);
		return *this;
	}

	List() :
			_data(nullptr) {}

	List(const List &p_list) :
			_data(nullptr) {
		copy_from(p_list);
	}

	~List() { clear(); }
};

#endif
