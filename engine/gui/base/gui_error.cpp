// the GUI's error report
#include "gui/base/gui_error.h"

#include "types/error_macros.h"
#include "types/string/ustring.h"

namespace GUI {

// The report is joined as an engine String first, then passed to the error macro as UTF-8 bytes.
void print_error(const char *p_file, int p_line, const char *p_message) {
	String text = String("GUI: ") + String(p_file) + ":" + String::num(p_line) + " - " + String(p_message);
	ERR_PRINT(text.utf8().get_data());
}

} // namespace GUI
