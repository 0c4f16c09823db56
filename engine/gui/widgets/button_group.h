#ifndef BUTTON_GROUP_H
#define BUTTON_GROUP_H

#include "types/signals/signal_target.h"

namespace GUI {

// Stand-in: the GUI toolkit's button group.
// Buttons of which at most one is pressed. So far only the name of its
// button list, which its signals hand out by pointer.
class ButtonGroup : public SignalTarget {
public:
	class ButtonList;
};

} // namespace GUI

#endif
