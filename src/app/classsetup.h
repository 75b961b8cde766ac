// classsetup.h - the class set-up that jpatcher_api_init runs: the steps of
// the patcher library's rooms and of the rooms above it, in one fixed order
// (kernel/classsteps.h).
//
// Main thread only; not part of the exported interface.
#pragma once

#include <string>
#include <vector>

// The names of jpatcher_api_init's set-up steps, in the order they run.
std::vector<std::string> jpatcher_api_stepnames(void);
// What is wrong with the rooms' steps against the order, one line each
// (classsteps_check); empty when each step is set up by one room.
std::vector<std::string> classsetup_check(void);
