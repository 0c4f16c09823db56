#ifndef BUTTON_GROUP_H
#define BUTTON_GROUP_H

#include "types/script_detach.h"
#include "types/signals/signals.h"

namespace GUI {

class BaseButton;

// Toggle buttons of which exactly the last pressed one is checked. The
// entries form a singly linked list in the order the buttons were added
// (the same button may appear twice); each entry belongs to the group and
// stands for a button it does not own. An entry disappears with its button,
// so the list never points at a freed button.
class ButtonGroup : public SignalTarget {
public:
	class ButtonList : public SignalTarget {
		ButtonGroup *group; // the owner, told when the button dies

		void button_deleted();

	public:
		ButtonList *next = nullptr;
		BaseButton *button;
		Signal<Method1<ButtonList *> > activated_signal;

		void activated() { activated_signal.call(this); }
		// The group that made the entry and keeps it in its list; null for
		// an entry a script made.
		ButtonGroup *get_group() const { return group; }

		ButtonList(ButtonGroup *p_group, BaseButton *p_button);
		ButtonList() :
				group(nullptr), button(nullptr) {}
		~ButtonList() { script_detach(this); }
	};

private:
	ButtonList *buttons = nullptr;
	bool updating = false; // set while the group itself changes the buttons

	void button_activated(ButtonList *p_entry);
	void unlink(ButtonList *p_entry);

public:
	Signal<Method1<int> > current_button_changed_signal;

	BaseButton *add_button(BaseButton *p_button);
	void remove(BaseButton *p_button);
	void clear();
	// Checks the button at p_index and unchecks the others; an index outside
	// the list unchecks all. The signal comes even when nothing changed.
	void set_current(int p_index);
	// The first checked button's position, -1 when none is.
	int get_current() const;

	ButtonGroup() {}
	~ButtonGroup();
};

} // namespace GUI

#endif
