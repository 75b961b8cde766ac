/*
 * fontmap.h - the font map: font names found in old patcher files and the
 * names to use instead, set by the "kro" object's "fontmap" messages.
 *
 * Two maps: the load map, consulted when old patchers are read (one entry
 * per name; a new mapping replaces the old one), and the save map, kept for
 * the interface and read by nothing that writes files.
 *
 * Main thread only; no lock.
 */
#ifndef KRO_FONTMAP_H
#define KRO_FONTMAP_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* The name the load map gives (*mapped 1), or name itself (*mapped 0).
 * Exported. */
t_symbol *fontmap_getmapping(t_symbol *name, char *mapped);

KRO_EXTERN_C_END

#endif /* KRO_FONTMAP_H */
