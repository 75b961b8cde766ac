/*
 * undo.h - the single-level undo record of the classic plug-in interface: one
 * operation at a time, whose owner saves and restores its own state through a
 * callback, and the text of the Undo and Redo menu items. Successive
 * undo_undo calls alternate between undoing and redoing the operation.
 *
 * Main thread only.
 */
#ifndef KRO_UNDO_H
#define KRO_UNDO_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* Callback codes. */
enum {
    UNDO_SAVE = 0,        /* save the current state into this record */
    UNDO_RESTORE = 1,     /* restore the state saved in this record */
    UNDO_RESTORE_END = 2, /* finish a restore (the old record, after the swap) */
    UNDO_CAPTURE_END = 3, /* finish the capture (the new record) */
    UNDO_RELEASE = 4      /* release what this record holds */
};

struct _undo;
typedef void (*t_undo_callback)(void *owner, struct _undo *record, kro_int code);

typedef struct _undo {
    t_object u_ob;              /* object header */
    char u_name[40];            /* operation's name shown after "Undo "/"Redo "; zero-terminated */
    t_undo_callback u_callback; /* owner's save/restore function; null: nothing to undo */
    void *u_owner;              /* passed back to the callback; not owned */
    int16_t u_redo;             /* 0: the record undoes; 1: it redoes */
    int32_t u_data[12];         /* the callback's own storage for the saved state */
} t_undo;

KRO_EXTERN_C_END

#endif /* KRO_UNDO_H */
