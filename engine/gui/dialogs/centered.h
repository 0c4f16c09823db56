// one frame centred at its minimum size, as dialogs place their buttons
#ifndef CENTERED_H
#define CENTERED_H

namespace GUI {

class CenterContainer;
class Frame;

// A new centring container (both expansions off) holding p_frame.
CenterContainer *centered(Frame *p_frame);

} // namespace GUI

#endif
