// Hand-written parts of the widgets package.
#include "lua/bindings/gui_widgets.h"

#include <tolua++.h>

#include "gui/widgets/button_group.h"
#include "lua/bindings/gui_frames.h"
#include "lua/bindings/opaque_collectors.h"
#include "types/error_macros.h"
#include "types/string/ustring.h"

bool lua_ownership_taken(const GUI::RangeOwner *p_owner, const GUI::RangeBase *p_range) {
	return p_range && p_owner->get_range() == p_range && p_owner->owns_range();
}

void gui_list_set_string(GUI::List *p_self, const String &p_text, int p_index) {
	p_self->set_string(p_index, p_text);
}

namespace {

// The setter of a link of a button group entry: refused while a group holds
// the entry.
int set_entry_link(lua_State *L) {
	const GUI::ButtonGroup::ButtonList *entry = (const GUI::ButtonGroup::ButtonList *)tolua_tousertype(L, 1, nullptr);
	bool held_by_a_group = entry && entry->get_group();
	ERR_FAIL_COND_V(held_by_a_group, 0);
	return call_generated_setter(L);
}

} // namespace

void gui_widgets_finish_registration(lua_State *L) {
	set_collector(L, "String::CharType", collect_opaque<CharType>);
	guard_variable_setters(L, "GUI::ButtonGroup::ButtonList", { "next", "button" }, set_entry_link);
}
