#ifndef COLLADA_XML_H
#define COLLADA_XML_H

#include <libxml/tree.h>

#include "types/vector.h"
#include "types/string/ustring.h"

// Small readers of the libxml2 tree that the COLLADA document layer walks:
// element lookup by name, attributes and number lists. Nothing here
// allocates more than the text it reads can fill.
namespace ColladaXML {

// The first child element named p_name, or null.
xmlNode *child(const xmlNode *p_node, const char *p_name);
// The next sibling element named p_name after p_node, or null.
xmlNode *next(const xmlNode *p_node, const char *p_name);
// The first element child whatever its name, and the next element sibling.
xmlNode *first_element(const xmlNode *p_node);
xmlNode *next_element(const xmlNode *p_node);
bool is(const xmlNode *p_node, const char *p_name);

// The attribute as UTF-8 text; empty when absent.
String attribute(const xmlNode *p_node, const char *p_name);
bool has_attribute(const xmlNode *p_node, const char *p_name);
// The element's text content.
String text(const xmlNode *p_node);

// Parses whitespace-separated numbers. False, with a report, on text that is
// not a number or a value that is not finite; r_values holds what was read.
bool parse_reals(const xmlNode *p_node, Vector<double> &r_values);
// As parse_reals for integers; values outside the int range are refused.
bool parse_ints(const xmlNode *p_node, Vector<int> &r_values);
// Whitespace-separated words (Name_array, IDREF_array).
void parse_words(const xmlNode *p_node, Vector<String> &r_words);

} // namespace ColladaXML

#endif
