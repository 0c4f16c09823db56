// one frame centred at its minimum size, as dialogs place their buttons
#include "gui/dialogs/centered.h"

#include "gui/containers/center_container.h"
#include "os/memory.h"

namespace GUI {

CenterContainer *centered(Frame *p_frame) {
	CenterContainer *center = memnew(CenterContainer);
	center->set_expand_h(false);
	center->set_expand_v(false);
	center->set_frame(p_frame);
	return center;
}

} // namespace GUI
