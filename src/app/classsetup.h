// classsetup.h - the start-up table of the classes that jpatcher_api_init
// registers (the patcher library's and those of the rooms above it), and the
// hooks it installs first.
//
// Main thread only; not part of the exported interface.
#pragma once

#include <string>
#include <vector>

// The names of jpatcher_api_init's set-up steps, in the order they run.
std::vector<std::string> jpatcher_api_stepnames(void);
// Installs the hooks through which the drawing layer and the patcher library
// reach the rooms above them (each table's own header says what it serves).
// jpatcher_api_init does it first; test programs may do it before any class
// is set up. Main thread; again: the same tables.
void classsetup_installhooks(void);
