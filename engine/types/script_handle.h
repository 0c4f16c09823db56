#ifndef SCRIPT_HANDLE_H
#define SCRIPT_HANDLE_H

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
// itself stays two words, as a walk makes one per element.
struct ScriptHandle {
	ScriptHandle *next;
	ScriptHandle **link; // what points at this handle (the head or the previous next); null outside a chain

	// Makes the handle read as ended; it has left its chain already.
	typedef void (*EndFunction)(ScriptHandle *p_handle);
	static inline EndFunction end_function = nullptr; // null while no holder has made a handle

	// Adds this handle, in no chain yet, to the chain at r_head.
	void attach(ScriptHandle **r_head) {
		next = *r_head;
		if (next)
			next->link = &next;
		link = r_head;
		*r_head = this;
	}

	// Leaves the chain this handle is in, if any.
	void detach() {
		if (!link)
			return;
		*link = next;
		if (next)
			next->link = link;
		next = nullptr;
		link = nullptr;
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
