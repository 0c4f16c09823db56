#ifndef SCRIPT_HANDLE_H
#define SCRIPT_HANDLE_H

#include <cstdint>

// A script's handle on an object that lives inside a container (a list's
// element). The handles on one object form a chain whose head the object
// keeps; the container ends them all when it removes the object, so a
// script that kept one reads null (an error to use) instead of freed
// memory. A handle leaves its chain when its holder lets go of it (Lua
// collecting the box it lives in), so the chain never points at freed
// handles. Handles cost their object one pointer and no allocation.
//
// How a handle reads as ended is its holder's business (the script layer
// owns the word a script reads the object from), so the holder installs
// the function that ends one before it makes the first handle: the handle
// itself stays one word, as a walk makes one per element.
//
// The chain is a ring through the head: each handle's word leads to the
// next one, the last one's to the head, marked by its lowest bit (a head is
// a pointer, so that bit is free). Leaving finds the head, then the word
// that leads to the handle; an object's chain holds a handle or two.
struct ScriptHandle {
	uintptr_t next; // the next handle, or the head | HEAD_MARK for the last one; 0 outside a chain

	static constexpr uintptr_t HEAD_MARK = 1;

	// Makes the handle read as ended; it has left its chain already.
	typedef void (*EndFunction)(ScriptHandle *p_handle);
	static inline EndFunction end_function = nullptr; // null while no holder has made a handle

	// The handle after this one in its chain, null for the last.
	ScriptHandle *following() const { return next & HEAD_MARK ? nullptr : reinterpret_cast<ScriptHandle *>(next); }

	// Adds this handle, in no chain yet, to the chain at r_head.
	void attach(ScriptHandle **r_head) {
		next = *r_head ? reinterpret_cast<uintptr_t>(*r_head) : reinterpret_cast<uintptr_t>(r_head) | HEAD_MARK;
		*r_head = this;
	}

	// Leaves the chain this handle is in, if any.
	void detach() {
		if (!next)
			return;
		uintptr_t last = next;
		while (!(last & HEAD_MARK))
			last = reinterpret_cast<ScriptHandle *>(last)->next;
		ScriptHandle **head = reinterpret_cast<ScriptHandle **>(last & ~HEAD_MARK);
		if (*head == this)
			*head = following();
		else {
			ScriptHandle *before = *head;
			while (before->following() != this)
				before = before->following();
			before->next = next;
		}
		next = 0;
	}

	// Ends every handle of the chain at r_head, which is empty afterwards.
	static void end_all(ScriptHandle **r_head) {
		while (ScriptHandle *handle = *r_head) {
			handle->detach();
			end_function(handle);
		}
	}
};

#endif
