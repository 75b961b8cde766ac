/*
 * jclue.h - clues: short texts about what is under the mouse. The clue
 * window never opens in this edition; the last clue is kept so that code and
 * tests can read it. Main thread only.
 */
#ifndef KRO_JCLUE_H
#define KRO_JCLUE_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Set-up of the clue table: nothing to make in this edition. */
void jclue_initclass(void);
/* Keeps copies of headline and text (null: empty) as the last clue; user
 * marks a user text, a negative value keeps the previous mark. */
void jclue_writetext(kro_int user, const char *headline, const char *text);
/* The clue stored under category and name becomes the last clue. The clue
 * table is not read in this edition: the headline is "category name" and the
 * text empty. */
void jclue_writemessage(t_symbol *category, t_symbol *name);
/* Looks that clue up without showing it: *headline and *text are the
 * jclue_writemessage texts (kept until the next call). 0. */
kro_int jclue_getmessage(t_symbol *category, t_symbol *name, const char **headline, const char **text);
/* Clears the last clue. */
void jclue_clear(void);
/* The last clue's headline and text, and its user mark. */
void jclue_getlast(const char **headline, const char **text, kro_int *user);

KRO_EXTERN_C_END

#endif /* KRO_JCLUE_H */
