/*
 * krowindow.h - showing objects to the user: revealing the patcher that holds
 * an object, highlighting objects in their view and opening the inspector on
 * them. Main thread only.
 */
#ifndef KRO_KROWINDOW_H
#define KRO_KROWINDOW_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* The view that shows the object's patcher (for a box, its object's), or
 * null; with open set, the patcher's window is shown first. */
t_object *object_reveal(t_object *o, kro_int open);
/* Reveals the first object (opening its window) and highlights them all (at
 * most 259). */
void object_show(kro_int count, t_object **objects);
/* Reveals the first object's patcher (opening its window) and opens the
 * inspector on the boxes of the objects that have one. */
void object_inspect(kro_int count, t_object **objects);

KRO_EXTERN_C_END

#endif /* KRO_KROWINDOW_H */
