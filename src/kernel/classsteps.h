// classsteps.h - the set-up steps of the patcher library's classes, run in
// one fixed order by whichever program links them.
//
// Each room that sets up classes of the library lists its own steps by name
// (a t_classsteps, declared in "<room>/<room>classes.h"); the order in which
// all of them run is one list of names, here. The application runs the
// steps of every room (jpatcher_api_init); a program made of the lower rooms
// alone (the tests of a room) runs those of the rooms it has, in the same
// order, and skips the others.
//
// Main thread, start-up.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

struct t_classstep {
    const char *name;   // the set-up function's name, as in the order
    void (*run)(void);  // the set-up function
};

// A row of a room's steps: the function under its own name.
#define KRO_CLASSSTEP(fn) t_classstep{#fn, fn}

// A room's steps, and the hooks through which the rooms below it reach it,
// which are installed before any step of any room runs.
struct t_classsteps {
    void (*hooks)(void);  // null when the room installs none
    const t_classstep *steps;
    size_t count;
};

// The names of the steps, in the order they run.
std::vector<std::string> classsteps_order(void);

// Installs the hooks of the rooms given, then runs their steps in the fixed
// order. The rooms' steps may be given in any order; a step that no room
// gives is skipped.
void classsteps_run(std::initializer_list<const t_classsteps *> rooms);

// What is wrong with the steps the rooms give, one line each: a name of the
// order that none gives or that two give, and a step that the order does not
// name. Empty when the rooms give each step of the order once.
std::vector<std::string> classsteps_check(std::initializer_list<const t_classsteps *> rooms);
