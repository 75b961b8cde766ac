// dragdrop_internal.h - what the drag image and the start of a toolkit drag
// (dragimage.cpp) read of a drag beside the public functions of kro/jdrag.h.
#pragma once

#include "kro/jdrag.h"

// The component the drag starts from (jdrag_setsourcecomponent), or null.
void *jdrag_getsourcecomponent(t_object *drag);
// Item n's function giving its component, or null.
t_jdrag_componentfn jdrag_getitemcomponentfn(t_object *drag, kro_int n);
