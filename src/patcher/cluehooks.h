// cluehooks.h - what the clue record (kro/jclue.h) asks of the clue window,
// which lives in a room above it: set up its class and preferences, and
// follow each new last clue.
//
// The window's room installs its table with cluehooks_install before the
// classes are set up; until then a clue is only recorded. Main thread.
#pragma once

#include "kro/kro_types.h"

// The functions the clue window installs; a null member does nothing.
struct cluehooks_table {
    // From jclue_initclass, after the clue table is read: the window's class
    // and its preferences of the "kro" object.
    void (*initclass)(void);
    // A new last clue was written: its kind (0 system, 1 user) and texts.
    void (*write)(kro_int kind, const char *headline, const char *text);
};

// Installs the table (copied); null restores the defaults.
void cluehooks_install(const cluehooks_table *table);
