// jed.h - text editor windows, as far as they are built: an editor object
// that keeps the text it is given, without a window yet.
//
// An editor ("jed", in "nobox") lives until it is freed, as a window would
// until closed; every open editor stays reachable from this module.
//
// Main thread only; no lock.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* A new empty editor (unused and flags are kept for the interface: null, 0).
 * It answers "inserttext" (const char *text, t_symbol *encoding: "utf-8"),
 * which appends the text, "settext" (const char *text, kro_int length), which
 * replaces it, "gettext" (-> const char *, valid until the next
 * change) and the attribute "title". Owned by this module until freed with
 * freeobject. Null when memory runs out. */
t_object *jed_new(void *unused, kro_int flags);
/* The editor made last that is still open, or null. */
t_object *jed_latest(void);

KRO_EXTERN_C_END
