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

/* Takes b's name away ("varname" becomes the empty symbol). */
void jpatcher_deleteboxname(struct _jpatcher *p, struct _jbox *b);
/* Takes name from the box that has it (if any), then gives it to b. */
void jpatcher_forceboxname(struct _jpatcher *p, struct _jbox *b, t_symbol *name);
/* Exported: a name no box of p has: name itself, else the first free of
 * "name[1]", "name[2]", ...; null when name is null or a form does not fit. */
t_symbol *jpatcher_uniqueboxname(struct _jpatcher *p, t_symbol *name);
/* The names of the table in a new array (*names, caller frees with
 * sysmem_freeptr; null when none) and their count. */
void jpatcher_getboxnames(struct _jpatcher *p, kro_int *count, t_symbol ***names);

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

/* ==== Sending ============================================================== */

/* The atoms as a message to x: a first integer sends "int" (one atom) or
 * "list", a float "float" or "list", a symbol is the selector; other atoms
 * send nothing. Internal. */
void jpatcher_sendmessage(t_object *x, kro_int ac, t_atom *av);
/* To the box itself / to its object (the box when it has none). */
void jpatcher_sendbox(struct _jpatcher *p, struct _jbox *b, kro_int ac, t_atom *av);
void jpatcher_sendobj(struct _jpatcher *p, struct _jbox *b, kro_int ac, t_atom *av);

/* ==== Monikers ============================================================= */

/* A new moniker (caller frees) for a box, a box's object or a cord of p;
 * null when an argument is null or no id is found. box may be null. */
struct _dictionary *jpatcher_monikerforobject(struct _jpatcher *p, struct _jbox *box, t_object *obj);
/* For a moniker dictionary: the box, the box's object or the cord it names
 * (null when its type is neither "jbox" nor "jpatchline" or nothing matches);
 * any other object is returned unchanged. */
t_object *jpatcher_objectformoniker(struct _jpatcher *p, t_object *moniker);

/* ==== Boxes by class ======================================================= */

/* [class name, n]: the n-th box (from 1, in box-list order) whose object has
 * that class name, else null. */
struct _jbox *jpatcher_nthintobox(struct _jpatcher *p, kro_int ac, const t_atom *av);
/* [class name, text atoms...]: the first box of that class whose text equals
 * all the atoms (class name included), else null. */
struct _jbox *jpatcher_classintobox(struct _jpatcher *p, kro_int ac, const t_atom *av);

/* ==== Log of new boxes ===================================================== */

/* Opens the log unless one is open -> 0. */
kro_int jpatcher_beginlognewobjects(struct _jpatcher *p);
/* The logged boxes in creation order as a new array of object atoms (*outv,
 * caller frees) -> 0; -1 when an argument is missing, no log is open, it is
 * empty or memory is short. */
kro_int jpatcher_getnewobjects(struct _jpatcher *p, kro_int *outc, t_atom **outv);
kro_int jpatcher_getnewobjectssize(struct _jpatcher *p);
/* Drops the log (not the boxes). */
void jpatcher_endlognewobjects(struct _jpatcher *p);

/* ==== Messages ============================================================= */

/* "disconnect" [source box object, outlet, destination box object, inlet]:
 * frees the first such cord of the cord list. -1 while the message debugger
 * steps through a message, else 0 (also when no cord matches). */
kro_int jpatcher_disconnect(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
/* True when ac >= n and the first n atoms have the types (1 integer, 2 float,
 * 3 symbol); further atoms are allowed. */
kro_int jpatcher_script_validate_args(kro_int ac, const t_atom *av, kro_int n, const kro_int *types);
/* "script" [subcommand, atoms...]: malformed messages are ignored. */
void jpatcher_script(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);

/* Registers the messages above with the class "jpatcher". Once, from its set-up. */
void jpatcher_script_addmethods(t_class *c);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHERSCRIPT_H */
