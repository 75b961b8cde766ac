// classsteps.cpp - the fixed order of the patcher library's set-up steps and
// the runner that follows it.
#include "kernel/classsteps.h"

#include <cstring>
#include <iterator>

namespace {

// The order in which the classes and services are set up.
const char *const s_order[] = {
    "jpatcher_syms_init",
    "jpatcher_api_initkeycodes",
    "jgraphics_init",
    "mgraphics_initclass",
    "jpatcher_initclass",
    "patcherview_initclass",
    "jwind_initclass",
    "hostwind_initclass",
    "jpatchline_initclass",
    "jpatchercontroller_initclass",
    "jundo_initclass",
    "jsonreader_initclass",
    "jsonwriter_initclass",
    "localize_init",
    "jnewobj_initclass",
    "textfield_initclass",
    "jinlet_initclass",
    "joutlet_initclass",
    "clipboard_initclass",
    "jkrowindow_initclass",
    "jweb_initclass",
    "qd_initclass",
    "jbpatcher_initclass",
    "jpatcherholder_initclass",
    "jgraphics_tester_initclass",
    "jdatatest_initclass",
    "indexmap_initclass",
    "jdataview_initclass",
    "jinspector_initclass",
    "jdrag_initclass",
    "wiretap_initclass",
    "jbogus_initclass",
    "jclue_initclass",
    "docwindow_initclass",
    "jed_initclass",
    "jpreset_initclass",
    "boxlayer_initclass",
    "objectpalette_definepreferences",
    "jpatcher_registerfileformats",
};

// Compares the characters, not the pointers: a name in s_order and the one KRO_CLASSSTEP makes are
// separate literals, whose addresses need not match.
bool same_name(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

// How many of the rooms' steps carry the name, and the last of them.
const t_classstep *find_step(std::initializer_list<const t_classsteps *> rooms, const char *name, int *found)
{
    const t_classstep *step = nullptr;
    *found = 0;
    // The walk goes on after a match so that found counts duplicates: a name given twice leaves
    // found at 2 and returns the later step, in the order of the rooms and their rows.
    for (const t_classsteps *room : rooms)
        for (size_t i = 0; i < room->count; i++)
            if (same_name(room->steps[i].name, name)) {
                step = &room->steps[i];
                ++*found;
            }
    return step;
}

}  // namespace

std::vector<std::string> classsteps_order(void) { return {std::begin(s_order), std::end(s_order)}; }

void classsteps_run(std::initializer_list<const t_classsteps *> rooms)
{
    // A pass of its own, before the steps: a step of the first room may already call through a
    // hook that the last room installs.
    for (const t_classsteps *room : rooms)
        if (room->hooks)
            room->hooks();
    // Driven by the names, not the rooms, so a step whose name is missing from s_order never runs.
    for (const char *name : s_order) {
        int found = 0;
        // The count is not looked at here: a name given twice runs once, with the step found last.
        if (const t_classstep *step = find_step(rooms, name, &found))
            step->run();
    }
}

// Calls no hook and no step. With only some of the rooms, each step they lack gives a line,
// although classsteps_run just skips it.
std::vector<std::string> classsteps_check(std::initializer_list<const t_classsteps *> rooms)
{
    std::vector<std::string> problems;
    for (const char *name : s_order) {
        int found = 0;
        find_step(rooms, name, &found);
        if (found == 0)
            problems.push_back(std::string("no room sets up ") + name);
        else if (found > 1)
            problems.push_back(std::string("two rooms set up ") + name);
    }
    // The opposite direction: the loop above looks up only names from s_order, so it cannot notice
    // a step with any other name.
    for (const t_classsteps *room : rooms)
        for (size_t i = 0; i < room->count; i++) {
            bool named = false;
            for (const char *name : s_order)
                named = named || same_name(name, room->steps[i].name);
            if (!named)
                problems.push_back(std::string("the order does not name ") + room->steps[i].name);
        }
    return problems;
}
