// untitledhooks.h - the name of a new untitled window ("Untitled1",
// "Untitled2", ...), which the windows of a room above count for every kind
// of document; a new default patcher takes the next one as its title.
//
// The windows' room installs its table with untitledhooks_install at
// start-up; until then a new default patcher keeps its own title. Main thread.
#pragma once

#include "kro/kro_types.h"

// The function the windows install; null: none.
struct untitledhooks_table {
    // The next untitled name (a new number at each call).
    t_symbol *(*nextuntitled)(void);
};

// Installs the table (copied); null restores the default.
void untitledhooks_install(const untitledhooks_table *table);
