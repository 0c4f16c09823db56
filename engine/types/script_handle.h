#ifndef SCRIPT_HANDLE_H
#define SCRIPT_HANDLE_H

// A script's handle on an object that lives inside a container (a list's
// element). The handles on one object form a chain whose head the object
// keeps; the container ends them all when it removes the object, so a
// script that kept one reads null (an error to use) instead of freed
// memory. A handle leaves its chain when its holder lets go of it (Lua
// collecting the box it lives in), so the chain never points at freed
// handles. Handles cost their object one pointer and no allocation.
struct ScriptHandle {
	void **slot; // where the script reads the object; nulled when the handle ends
	ScriptHandle *next;
	ScriptHandle **link; // what points at this handle (the head or the previous next); null outside a chain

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
			*handle->slot = nullptr;
			handle->detach();
		}
	}
};

#endif
