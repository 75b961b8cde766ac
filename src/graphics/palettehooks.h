// palettehooks.h - the colour palette and the box colour table, which the
// application keeps in a room above the drawing layer (read from and saved
// to the preferences), as the colour conversions of kro/jgraphics.h read them.
//
// The room that keeps them installs its table with palettehooks_install at
// start-up; until then every palette entry reads as black and no colour is
// found in the box colour table. Main thread.
#pragma once

#include "kro/jgraphics.h"

// The functions the keeper installs; a null member keeps the default.
struct palettehooks_table {
    // Palette entry index (out of range: entry 0) into out.
    void (*getcolor)(kro_int index, t_rgbcolor *out);
    // The first box colour table entry equal to c, or -1.
    kro_int (*rgb2index)(const t_rgbcolor *c);
};

// Installs the table (copied); null restores the defaults.
void palettehooks_install(const palettehooks_table *table);
