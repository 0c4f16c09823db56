// radio groups of toggle buttons
#include "gui/widgets/button_group.h"

#include "gui/widgets/base_button.h"
#include "os/memory.h"
#include "types/script_detach.h"

namespace GUI {

// Keeps one button of a group checked by listening to all of them. A press travels from the
// button's pressed_signal to its entry, through activated_signal to button_activated, and on to
// set_current, which updates the buttons and announces the index. When a button dies, its entry
// unlinks itself before freeing itself, and must not be touched afterwards.
void ButtonGroup::ButtonList::button_deleted() {
	group->unlink(this);
	memdelete(this);
}

ButtonGroup::ButtonList::ButtonList(ButtonGroup *p_group, BaseButton *p_button) :
		group(p_group), button(p_button) {
	Method on_pressed;
	on_pressed.set(this, &ButtonList::activated);
	button->pressed_signal.connect(on_pressed);
	Method on_deleted;
	on_deleted.set(this, &ButtonList::button_deleted);
	button->deleted_signal.connect(on_deleted);
}

void ButtonGroup::unlink(ButtonList *p_entry) {
	for (ButtonList **link = &buttons; *link; link = &(*link)->next) {
		if (*link == p_entry) {
			*link = p_entry->next;
			return;
		}
	}
}

// Turns the entry into its list position, 2 for the third one; an entry that is not in the list
// gives -1, which unchecks all.
void ButtonGroup::button_activated(ButtonList *p_entry) {
	if (updating)
		return;
	int index = 0;
	ButtonList *e = buttons;
	for (; e && e != p_entry; e = e->next)
		index++;
	set_current(e ? index : -1);
}

BaseButton *ButtonGroup::add_button(BaseButton *p_button) {
	ButtonList *entry = memnew(ButtonList(this, p_button));
	ButtonList **link = &buttons;
	while (*link)
		link = &(*link)->next;
	*link = entry;
	Method1<ButtonList *> on_activated;
	on_activated.set(this, &ButtonGroup::button_activated);
	entry->activated_signal.connect(on_activated);
	p_button->set_toggle_mode(true);
	// True only for the head of the list, so the first button added to an empty group starts out
	// checked.
	if (entry == buttons)
		p_button->set_pressed(true);
	return p_button;
}

void ButtonGroup::remove(BaseButton *p_button) {
	ButtonList **link = &buttons;
	while (*link) {
		ButtonList *entry = *link;
		if (entry->button != p_button) {
			link = &entry->next;
			// link moves on only past entries that stay, so adjacent entries for the same button
			// are all removed.
			continue;
		}
		*link = entry->next;
		memdelete(entry);
	}
}

void ButtonGroup::clear() {
	while (buttons) {
		ButtonList *entry = buttons;
		buttons = entry->next;
		memdelete(entry);
	}
}

void ButtonGroup::set_current(int p_index) {
	if (updating)
		return;
	updating = true;
	int position = 0;
	for (ButtonList *e = buttons; e; e = e->next, position++) {
		if (e->button->is_toggle_mode())
			e->button->set_pressed(position == p_index);
	}
	// updating is still set here, so a set_current call made by a handler of this signal has no
	// effect.
	current_button_changed_signal.call(p_index);
	updating = false;
}

int ButtonGroup::get_current() const {
	int position = 0;
	for (ButtonList *e = buttons; e; e = e->next, position++) {
		if (e->button->is_pressed())
			return position;
	}
	return -1;
}

ButtonGroup::~ButtonGroup() {
	clear();
	script_detach(this);
}

} // namespace GUI
