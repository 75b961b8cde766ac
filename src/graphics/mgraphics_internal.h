// mgraphics_internal.h - the calls of kro/mgraphics.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/mgraphics.h"

KRO_EXTERN_C_BEGIN

/* Makes and registers the class "mgraphics" with its messages. */
void mgraphics_initclass(void);
/* An instance (class made if needed); av[0], an object atom, is the owner. */
void *mgraphics_new(t_symbol *name, kro_int ac, t_atom *av);
void mgraphics_free(t_mgraphics *x);
/* Appends a drawing message to the table and to class c. argcount: the
 * numbers the operation needs (0..6); autofill 1: fill after it when the
 * object's autofill is on. */
void mgraphics_add_jgraphics_method(t_class *c, t_mgraphics_drawfn fn, t_mgraphics_convertfn converter,
                                    t_mgraphics_handlerfn handler, const char *name, kro_int argcount,
                                    kro_int autofill);
/* Runs a drawing message; errors go to the console. */
void mgraphics_call_jgraphics_method(t_mgraphics *x, t_symbol *s, kro_int ac, t_atom *av);

KRO_EXTERN_C_END
