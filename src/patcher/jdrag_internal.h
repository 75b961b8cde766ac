// jdrag_internal.h - the calls of kro/jdrag.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jdrag.h"

KRO_EXTERN_C_BEGIN

/* Registers the class "jdrag" once. */
void jdrag_initclass(void);

/* The drop actions offered now. */
kro_int jdrag_actioncount(t_object *drag);
const char *jdrag_actiondescription(t_object *drag, kro_int n);
void jdrag_clearactions(t_object *drag);
void jdrag_setsourcecomponent(t_object *drag, void *component);

void jdrag_setchooser(t_jdrag_chooser fn);

void jdrag_setaltfn(t_jdrag_altfn fn);

KRO_EXTERN_C_END
