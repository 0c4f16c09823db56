// the count that outdates every layout cache at once
#include "gui/base/layout_generation.h"

namespace GUI {

unsigned int LayoutGeneration::count = 0;

} // namespace GUI
