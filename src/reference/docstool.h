// docstool.h - the documentation tool: the program run with DOCSTOOL_SWITCH
// starts the kernel without windows and
//   refgen EDITS OUT   writes the page of every class a box can hold, and
//                      of every built-in name that makes no object,
//                      merged with the written texts of EDITS, into OUT;
//   db DOCS FILE       builds the documentation database FILE from DOCS.
// Used by the build (the database) and by writers (regenerating the pages).
// The entry point is the program's (app/docsmain.h).
#pragma once

#define DOCSTOOL_SWITCH "--docs-tool"

// The names whose pages are generated: the classes of the "box" name space
// once every built-in object has been made, sorted, then "jbox".
#include <string>
#include <vector>
std::vector<std::string> docstool_boxclasses();
// The names of the built-in registry that a box may be given but that make
// no object ("tcin": no time code is read): each has a page of its written
// text.
std::vector<std::string> docstool_objectless();
// Generates every page: 0, or -1 when a folder is missing.
int docstool_refgen(const char *edits, const char *out);
