/*
 * postsym.h - posting a symbol's text as an object's console line from any
 * thread: at once, or from the low-priority queue when called at interrupt
 * level (defer_medium).
 */
#ifndef KRO_POSTSYM_H
#define KRO_POSTSYM_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* An error line (object_error) / a normal line (object_post) of x holding
 * the text of s. x is not owned; null s posts nothing. */
void error_sym(t_object *x, t_symbol *s);
void post_sym(t_object *x, t_symbol *s);

KRO_EXTERN_C_END

#endif /* KRO_POSTSYM_H */
