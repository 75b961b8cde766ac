// legacy_internal.h - the calls of kro/legacy.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/legacy.h"

KRO_EXTERN_C_BEGIN

/* Post the bug line "<name>: need to implement"; called by nothing. */
void ed_open(void);
void ed_openfile(void *editor);
void ed_binbuf(void *editor);
/* Nonzero for a carriage return (13), the line end of the editor's text. */
kro_int ed_isreturnchar(kro_int c);

void *off_new(void *owner);
void off_free(void *off);
void off_copy(void *off);
void off_copyrect(void *off, void *from, void *to);

void off_maxrect(void *off, void *rect);
void off_size(void *off, void *rect);

/* Moves key to the head, or puts a new record there; when the key is new and
 * the list already holds max records, the oldest is removed and freed. A max
 * below 1 counts as 1. Null head is ignored. */
void symlist_insert(t_symlist **head, kro_word key, kro_int max);
/* The key of the n-th record (0 the head), or 0 when the list is shorter. */
kro_word symlist_get(t_symlist *head, kro_int n);
/* Frees every record and empties the list. */
void symlist_free(t_symlist **head);

/* The same with 32-bit values. */
void *lpatchbox(void *x, method fn, int16_t argc, t_atom *argv, kro_int defaultvalue);
/* The same for an atom list whose first atom is a symbol with a bound
 * patcher: fn gets that patcher, left and top (atoms 2 and 3), value (atom
 * 4) and the atoms after the fourth. Else the error "getpatbox: bad patcher"
 * and null. */
void *getpatbox(method fn, int16_t argc, t_atom *argv, int16_t defaultvalue);
/* Appends the line "#P" ["hidden"] classname left top width value to b, width
 * = right - left. ignored is not read. Null classname, b or r is ignored. */
void general_save(t_symbol *classname, const struct _qdrect *r, struct binbuf *b, kro_int hidden, void *ignored,
                  kro_int value);

KRO_EXTERN_C_END
