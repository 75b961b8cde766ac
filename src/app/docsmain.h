// docsmain.h - the entry point of the documentation tool (reference/docstool.h):
// the program run with DOCSTOOL_SWITCH as its first argument.
#pragma once

#include "reference/docstool.h"

// Starts the kernel without windows and runs "refgen EDITS OUT" or
// "db DOCS FILE": 0 on success, 1 on failure (a line on stderr).
int docstool_main(int argc, char *argv[]);
