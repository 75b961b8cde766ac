// console_internal.h - the calls of kro/console.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/console.h"

KRO_EXTERN_C_BEGIN

/* A warning line (kind 2) with no object. */
void warn(const char *fmt, ...) KRO_PRINTF(1, 2);
/* A bug line (kind 3) with no object. */
void bug(const char *fmt, ...) KRO_PRINTF(1, 2);

/* An error that x's patcher shows conspicuously when x sits in a patcher (through
 * the hook the patcher room installs); otherwise a plain object_error of x. */
void object_error_obtrusive(t_object *x, const char *fmt, ...) KRO_PRINTF(2, 3);

/* Posts the number in decimal. */
void postlong(kro_int n);
/* Posts the number with "%f". */
void postfloat(double f);

/* postatom of each of the count atoms: one line each. */
void postatoms(kro_int count, const t_atom *atoms);

/* Start-up step of the console: nothing to do (the queue needs no set-up). */
void post_init(void);
/* Shows the console window (once the shell has installed it; nothing before). */
void post_shownew(void);
/* The same as post_shownew. */
void post_show(void);
/* Shows the console window when g_kro_startupwind is set. */
void post_mayshow(void);

/* Writes the text and a newline to standard error, the debugger output; for
 * faults so low that the console cannot be used. Null writes nothing. */
void hate(const char *text);

/* The name the console shows for a posting object: the empty symbol for null;
 * else the object's answer to "postname" (a symbol pointer preset to null),
 * or its class name when it gives none. Any thread. */
t_symbol *postrow_refname(t_object *x);

/* Hands an error text to the error-listening objects (prefixed by x's name when
 * x is given). Does nothing while no error-listening object exists. */
void error_dispatch(t_object *x, const char *text);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
#include <string>

// A name to post in a line with others bytes besides it: the name as it is
// when the whole line fits a console line (KRO_POST_MAXTEXT bytes), else its
// beginning and its end around "..." (whole UTF-8 characters), so that the
// rest of the line, its reason, still shows. Null is "". Any thread.
std::string post_fitname(const char *name, size_t others);
#endif
