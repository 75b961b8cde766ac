/*
 * jundo.h - undo stacks of patcher editing: the "nobox" classes
 * "jundo_command" (one recorded message), "jundo_commandgroup" (an ordered,
 * named list of commands and nested groups run as one step) and "jundo" (an
 * undo stack and a redo stack of groups).
 *
 * Order rules everything relies on: push inserts at the front (index 0),
 * append at the back, pop takes the front entry without freeing it, and
 * execution runs front to back, so entries pushed X, Y, Z run Z, Y, X.
 * A group owns its entries; a command owns its name, its atoms and every
 * object its object atoms name. Undoing a step runs its commands on the
 * target, whose own recorded inverses become the redo step (and back).
 *
 * Threads: main thread only; no lock of its own.
 */
#ifndef KRO_JUNDO_H
#define KRO_JUNDO_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"

KRO_EXTERN_C_BEGIN

struct _linklist;
struct _dictionary;

/* One recorded message. */
typedef struct _jundo_command {
    t_object c_ob;     /* object header */
    char *name;        /* descriptive name, owned (sysmem); or null */
    t_symbol *message; /* selector sent when the command executes */
    kro_int argc;      /* number of atoms */
    t_atom *argv;      /* owned copy of the atoms (sysmem); null when argc is 0 */
} t_jundo_command;

/* An ordered, named list of commands and nested groups. */
typedef struct _jundo_commandgroup {
    t_object g_ob;             /* object header */
    char *name;                /* the step's name shown in Undo/Redo, owned (sysmem); or null */
    struct _linklist *entries; /* commands and groups, front = index 0; owns them */
} t_jundo_commandgroup;

/* Which stack new steps go to: 0 the undo stack, 1 the redo stack. */
typedef kro_int t_jundo_context;

/* An undo stack and a redo stack of command groups. */
typedef struct _jundo {
    t_object u_ob;                    /* object header */
    t_object *target;                 /* receiver of executed commands; not owned */
    t_jundo_commandgroup *undostack;  /* "undostack": steps, top at the front; owned */
    t_jundo_commandgroup *redostack;  /* "redostack": steps, top at the front; owned */
    t_jundo_context currentcontext;   /* 0 normally, 1 while an undo executes */
    kro_int insideredo;               /* 1 while a redo executes */
    kro_int insideundo;               /* 1 while an undo executes */
} t_jundo;

KRO_EXTERN_C_END

#endif /* KRO_JUNDO_H */
