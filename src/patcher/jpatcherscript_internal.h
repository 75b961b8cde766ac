// jpatcherscript_internal.h - the calls of kro/jpatcherscript.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jpatcherscript.h"

KRO_EXTERN_C_BEGIN

/* Takes b's name away ("varname" becomes the empty symbol). */
void jpatcher_deleteboxname(struct _jpatcher *p, struct _jbox *b);
/* Takes name from the box that has it (if any), then gives it to b. */
void jpatcher_forceboxname(struct _jpatcher *p, struct _jbox *b, t_symbol *name);

/* The names of the table in a new array (*names, caller frees with
 * sysmem_freeptr; null when none) and their count. */
void jpatcher_getboxnames(struct _jpatcher *p, kro_int *count, t_symbol ***names);

/* The atoms as a message to x: a first integer sends "int" (one atom) or
 * "list", a float "float" or "list", a symbol is the selector; other atoms
 * send nothing. Internal. */
void jpatcher_sendmessage(t_object *x, kro_int ac, t_atom *av);
/* To the box itself / to its object (the box when it has none). */
void jpatcher_sendbox(struct _jpatcher *p, struct _jbox *b, kro_int ac, t_atom *av);
void jpatcher_sendobj(struct _jpatcher *p, struct _jbox *b, kro_int ac, t_atom *av);

/* A new moniker (caller frees) for a box, a box's object or a cord of p;
 * null when an argument is null or no id is found. box may be null. */
struct _dictionary *jpatcher_monikerforobject(struct _jpatcher *p, struct _jbox *box, t_object *obj);
/* For a moniker dictionary: the box, the box's object or the cord it names
 * (null when its type is neither "jbox" nor "jpatchline" or nothing matches);
 * any other object is returned unchanged. */
t_object *jpatcher_objectformoniker(struct _jpatcher *p, t_object *moniker);

/* [class name, n]: the n-th box (from 1, in box-list order) whose object has
 * that class name, else null. */
struct _jbox *jpatcher_nthintobox(struct _jpatcher *p, kro_int ac, const t_atom *av);
/* [class name, text atoms...]: the first box of that class whose text equals
 * all the atoms (class name included), else null. */
struct _jbox *jpatcher_classintobox(struct _jpatcher *p, kro_int ac, const t_atom *av);

/* Opens the log unless one is open -> 0. */
kro_int jpatcher_beginlognewobjects(struct _jpatcher *p);
/* The logged boxes in creation order as a new array of object atoms (*outv,
 * caller frees) -> 0; -1 when an argument is missing, no log is open, it is
 * empty or memory is short. */
kro_int jpatcher_getnewobjects(struct _jpatcher *p, kro_int *outc, t_atom **outv);
kro_int jpatcher_getnewobjectssize(struct _jpatcher *p);
/* Drops the log (not the boxes). */
void jpatcher_endlognewobjects(struct _jpatcher *p);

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
