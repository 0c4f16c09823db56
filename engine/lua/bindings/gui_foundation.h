#ifndef BINDINGS_GUI_FOUNDATION_H
#define BINDINGS_GUI_FOUNDATION_H

#include <lua.hpp>

#include "gui/base/gui_types.h"
#include "gui/base/style_box.h"

// Hand-written entries of the GUI foundation package (gui_foundation.pkg).

// Scripts know the style box's drawing method by the type name
// "Method2<const Rect&,GUI::Painter*>", which the generated code also uses
// as its C++ spelling.
typedef GUI::Rect Rect;

namespace GUI {

// __print_error(file, line, message): the GUI's report; nil texts print as
// empty text.
void gui_print_error(const char *p_file, int p_line, const char *p_message);

} // namespace GUI

// Point .mul(self, n): each coordinate times n in 64 bits, the low 32 bits
// kept (no signed overflow). Point .div(self, n): integer division toward
// zero; a divisor of 0, and INT_MIN divided by -1, raise a Lua error.
int gui_point_mul(lua_State *L);
int gui_point_div(lua_State *L);

#endif
