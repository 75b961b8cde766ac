/*
 * jpatcherscript.h - scripting names and name resolution of a patcher: the
 * table of box names, name paths through nested patchers ("synth::filter",
 * "::mix::gain", "voice.3::amp"), sending to a named box, monikers that name a
 * box or cord by ids, finding boxes by class and text, the log of boxes made
 * since logging began, and the message "script" that makes, names, wires,
 * sends to and deletes boxes by name.
 *
 * Invariants: a name is in the patcher's table exactly while a box carries it
 * (kept by the box notifications); a moniker is a read-only dictionary owned
 * by whoever asked for it. Every lookup answers null rather than failing.
 * Names, path components (at most 255 of at most 511 characters) and
 * "%s[%d]" forms are bounded: what does not fit gives null, never an
 * overflow. Main thread only.
 */
#ifndef KRO_JPATCHERSCRIPT_H
#define KRO_JPATCHERSCRIPT_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher;
struct _jbox;
struct _dictionary;

/* ==== Scripting names ====================================================== */

/* Exported: a name no box of p has: name itself, else the first free of
 * "name[1]", "name[2]", ...; null when name is null or a form does not fit. */
t_symbol *jpatcher_uniqueboxname(struct _jpatcher *p, t_symbol *name);

/* ==== Name paths (exported) ================================================ */

/* The box the path names, or null; *attr (may be null) gets the attribute
 * name when the last component names an attribute of a box's object. */
struct _jbox *jpatcher_resolvebox(struct _jpatcher *p, t_symbol *path, t_symbol **attr);
/* As above, *where (may be null) also gets the patcher the box was found in. */
struct _jbox *jpatcher_resolvebox_ex(struct _jpatcher *p, t_symbol *path, t_symbol **attr,
                                     struct _jpatcher **where);
/* The object of the box found, or null. */
t_object *jpatcher_resolveobj(struct _jpatcher *p, t_symbol *path, t_symbol **attr);
/* The patcher of the box named name: the instance patcher of an instance
 * suffix ("voice.3"), else the box's subpatcher; null when none. */
struct _jpatcher *jpatcher_resolvepatcher(struct _jpatcher *p, t_symbol *name);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHERSCRIPT_H */
