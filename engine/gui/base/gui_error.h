#ifndef GUI_ERROR_H
#define GUI_ERROR_H

namespace GUI {

// The GUI's one report: "GUI: <file>:<line> - <message>" handed to the
// engine's error hook. The caller then returns without effect or with its
// failure value.
void print_error(const char *p_file, int p_line, const char *p_message);

} // namespace GUI

#define GUI_PRINT_ERROR(m_message) GUI::print_error(__FILE__, __LINE__, m_message)

#endif
