// swatches.h - the swatch bank: 56 colours shared by every colour picker,
// read lazily from "swatches.kroswatches" in the preferences folder (or
// "swatches.kropref" there when that cannot be read) and written back at
// quit when a swatch changed. Main thread only.
#pragma once

#include "kro/jgraphics.h"
#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

enum { SWATCHES_COUNT = 56 };

/* Reads the bank from the preferences folder (made when missing); nothing
 * when the folder cannot be had. */
void swatches_init(void);
/* Reads a swatch file into the bank: 0, or -1 when the file is no
 * dictionary, has no "swatches" or holds an empty array. At most the first
 * 56 entries are taken; an entry without four "color" numbers leaves its
 * swatch as it was. */
kro_int swatches_read(const char *name, int16_t path);
/* Writes the bank as a swatch file: 0 (a failed write is posted). */
kro_int swatches_write(const char *name, int16_t path);
/* At quit: writes the bank into the preferences folder when it changed. */
void swatches_shutdown(void);

KRO_EXTERN_C_END

// The bank in memory. swatches_get and swatches_set take an index 0..55;
// swatches_set marks the bank changed, as does swatches_markdirty.
t_jrgba swatches_get(int index);
void swatches_set(int index, const t_jrgba &colour);
void swatches_markdirty();
bool swatches_isdirty();
// Runs swatches_init on the first call only.
void swatches_loadonce();
// Back to the built-in colours, unread and unchanged (tests).
void swatches_reset();
