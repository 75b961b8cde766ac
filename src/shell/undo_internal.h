// undo_internal.h - the calls of kro/undo.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/undo.h"

KRO_EXTERN_C_BEGIN

/* A record for owner with every field at its initial value; freed with object_free. */
t_undo *undo_new(void *owner);
/* Clears an operation held, stores callback and name (null: empty; at most 39
 * characters), redo 0, and calls the callback with UNDO_SAVE. */
void undo_set(t_undo *x, const char *name, t_undo_callback callback);
/* Calls the callback with UNDO_RELEASE, then clears callback, redo and name. */
void undo_clear(t_undo *x);
/* Undoes (or redoes) the operation; nothing without a callback. */
void undo_undo(t_undo *x);
/* The record's "free": calls the callback with UNDO_RELEASE when there is one. */
void undo_free(t_undo *x);
/* Writes "Undo <name>" (which 0, record undoing) or "Redo <name>" (which 1,
 * record redoing) into out (64 bytes); otherwise out is left as it was. */
void undo_setitem(t_undo *x, char *out, kro_int which);
/* Does nothing. */
void noundo(void);

KRO_EXTERN_C_END
