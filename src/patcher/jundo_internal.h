// jundo_internal.h - the calls of kro/jundo.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jundo.h"

KRO_EXTERN_C_BEGIN

/* Registers "jundo", "jundo_command" and "jundo_commandgroup" in "nobox" once. */
void jundo_initclass(void);

/* A new command; name (may be null) and the atoms are copied. Null when it
 * cannot be allocated. Caller owns it (object_free). Once made, the command
 * owns every object its object atoms name. */
t_jundo_command *jundo_command_new(const char *name, t_symbol *message, kro_int argc, const t_atom *argv);
/* Replaces the name copy (null leaves none). */
void jundo_command_setname(t_jundo_command *c, const char *name);
/* The name copy (the command's own; may be null) / the selector. */
const char *jundo_command_getname(t_jundo_command *c);
t_symbol *jundo_command_getmessage(t_jundo_command *c);
/* The command's own count and array (not a copy): 0, or -1 when any pointer is null. */
kro_int jundo_command_getargs(t_jundo_command *c, kro_int *argc, t_atom **argv);
/* Sends the message with the atoms to target (object_method_typed) -> its result; -1 for null pointers. */
kro_int jundo_command_execute(t_jundo_command *c, t_object *target);

/* A new empty group; name (may be null) is copied. Caller owns it. */
t_jundo_commandgroup *jundo_commandgroup_new(const char *name);
void jundo_commandgroup_setname(t_jundo_commandgroup *g, const char *name);
const char *jundo_commandgroup_getname(t_jundo_commandgroup *g);
/* Number of direct entries (nested groups count as one); 0 for null. */
kro_int jundo_commandgroup_numcommands(t_jundo_commandgroup *g);
kro_int jundo_commandgroup_getsize(t_jundo_commandgroup *g);
/* Inserts entry (a command or group; the group takes ownership) at the front -> 0; -1 for null pointers. */
kro_int jundo_commandgroup_push(t_jundo_commandgroup *g, t_object *entry);
/* Adds entry at the back (takes ownership) -> 0, -1 when refused. */
kro_int jundo_commandgroup_append(t_jundo_commandgroup *g, t_object *entry);
/* Removes the front entry without freeing it (caller owns it) -> 0; -1 and
 * *entry null when empty. */
kro_int jundo_commandgroup_pop(t_jundo_commandgroup *g, t_object **entry);
/* The entry at index (0 = front), still owned by the group -> 0, or -1. */
kro_int jundo_commandgroup_getindex(t_jundo_commandgroup *g, kro_int index, t_object **entry);
kro_int jundo_commandgroup_getcommand(t_jundo_commandgroup *g, kro_int index, t_object **entry);
/* The back entry (the first pushed): when it is a command with selector
 * message, its own count and array -> 0; 0 with the outs untouched when it
 * is not; -1 for a null group or message or an empty group. */
kro_int jundo_commandgroup_getargsiftopmatches(t_jundo_commandgroup *g, t_symbol *message, kro_int *argc,
                                               t_atom **argv);
/* Sends "execute" with target to every entry, front to back -> 0; -1 for a null group. */
kro_int jundo_commandgroup_execute(t_jundo_commandgroup *g, t_object *target);
/* Calls fn(command, arg) for each command front to back, walking nested
 * groups; stops at the first non-zero answer, at any depth -> 1 then, else 0.
 * fn is a kro_int (*)(t_jundo_command *, void *) cast to method. */
kro_int jundo_commandgroup_funall_break(t_jundo_commandgroup *g, method fn, void *arg);

/* A new undo object with empty stacks sending to target (not owned). Caller frees (object_free). */
t_jundo *jundo_new(t_object *target);
/* Frees both stacks with every step (the class's free function). */
void jundo_free(t_jundo *u);
/* Pushes group (takes ownership) on the stack of context -> 0; -1 for a
 * context other than 0 and 1 (the group stays the caller's). A push with
 * context 0 outside a redo first clears the redo stack. */
kro_int jundo_pushcommand(t_jundo *u, t_jundo_context context, t_jundo_commandgroup *group);
/* Pops the front step of that stack (caller owns it) -> 0; -1 when empty or no such stack. */
kro_int jundo_popcommand(t_jundo *u, t_jundo_context context, t_jundo_commandgroup **group);
/* Runs the top undo (redo) step; the target's recorded inverses become the
 * redo (undo) step of the same name -> 0; -1 when the stack is empty. */
kro_int jundo_undo(t_jundo *u);
kro_int jundo_redo(t_jundo *u);
/* 1 when u exists and the stack holds a step, else 0. */
kro_int jundo_canundo(t_jundo *u);
kro_int jundo_canredo(t_jundo *u);
/* The name of the front step of that stack (its own text), or null. */
const char *jundo_topname(t_jundo *u, t_jundo_context context);
kro_int jundo_insideundo(t_jundo *u);
kro_int jundo_insideredo(t_jundo *u);
t_jundo_context jundo_getcurrentcontext(t_jundo *u);
/* Writes "undo" {"undostack": ..., "redostack": ...} into d -> 0; -1 when either is null. */
kro_int jundo_appendtodictionary(t_jundo *u, struct _dictionary *d);

KRO_EXTERN_C_END
