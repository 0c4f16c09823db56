// the empty menu bar scripts can name
#ifndef MENU_BAR_H
#define MENU_BAR_H

namespace GUI {

// A placeholder with no data and no behaviour: scripts may create and free
// one, and nothing else.
class MenuBar {};

} // namespace GUI

#endif
