// Objects the engine borrows from scripts.
#include "types/script_borrowing.h"

ScriptBorrowedBase *ScriptBorrowedBase::live_head = nullptr;

ScriptBorrowedBase::ScriptBorrowedBase() :
		live_next(live_head) {
	if (live_head)
		live_head->live_prev = this;
	live_head = this;
}

ScriptBorrowedBase::~ScriptBorrowedBase() {
	// Ends the loan and the kept reference before the holder leaves the list.
	let_go();
	(live_prev ? live_prev->live_next : live_head) = live_next;
	if (live_next)
		live_next->live_prev = live_prev;
}

// Expects an empty holder, as set ensures; otherwise the earlier loan would never end.
void ScriptBorrowedBase::hold(const void *p_address, const void *p_lending_address) {
	address = p_address;
	lending_address = p_lending_address;
	script_lend(lending_address);
	if (script_keep_hook)
		script_keep_hook(address, true);
}

void ScriptBorrowedBase::let_go() {
	if (!address)
		return;
	const void *gone = address;
	// Cleared before the calls below, so a nested let_go on this holder returns at once.
	address = nullptr;
	script_end_lending(lending_address);
	lending_address = nullptr;
	if (script_keep_hook)
		script_keep_hook(gone, false);
}

void ScriptBorrowedBase::forget(const void *p_object) {
	// let_go leaves the holder in the list, so the walk can go on to further holders of the same
	// object.
	for (ScriptBorrowedBase *holder = live_head; holder; holder = holder->live_next) {
		if (holder->address == p_object)
			holder->let_go();
	}
}
